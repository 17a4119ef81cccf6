// The TLS set-up under every HTTPS connection, on curl's OpenSSL context, and
// where the CA certificates come from.
#pragma once

#include <openssl/ssl.h>

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillpost::net {

// The cipher list of every connection.
inline constexpr std::string_view tls_cipher_list =
    "DEFAULT:!aNULL:!eNULL:!MD5:!3DES:!DES:!RC4:!IDEA:!SEED:!aDSS:!SRP:!PSK";

// The text of OpenSSL's error queue, which it empties: the entries joined with
// "; ", or "unknown TLS error" when it holds none.
[[nodiscard]] std::string openssl_error_text();

// Sets up a client context: the cipher list, TLS 1.0 at least (OpenSSL's
// security level is left as it is), peer verification, and, when a peer host is
// given, verification of its name or IP address without partial wildcards.
// Fails with OpenSSL's error text.
[[nodiscard]] std::expected<void, std::string> configure_tls_context(
    SSL_CTX* context, std::optional<std::string_view> peer_host);

// Each of the two variables that is unset is set to the first of its candidates
// that exists (a regular file for the file, a directory for the directory); one
// that is set is kept.
void set_unset_certificate_variables(std::span<const char* const> file_candidates,
                                     std::span<const char* const> dir_candidates);

// set_unset_certificate_variables with the usual system locations, done once
// per process, before the first client is made.
void prepare_certificate_variables_once();

// SSL_CERT_FILE and SSL_CERT_DIR as they are now; none for an unset or empty one.
struct CertificateLocations {
  std::optional<std::string> file{};
  std::optional<std::string> dir{};
};
[[nodiscard]] CertificateLocations certificate_locations();

}  // namespace quillpost::net
