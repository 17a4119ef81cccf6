/*
 * Prepares OpenSSL for HTTPS connections: it sets the rules a context enforces during the
 * handshake and points the process at the system's CA certificates. The certificate half works
 * through the environment variables SSL_CERT_FILE and SSL_CERT_DIR:
 * prepare_certificate_variables_once fills in what is missing, and certificate_locations reads the
 * outcome, so the first must run before the second. configure_tls_context works on a context the
 * caller owns and reports failures with the text of OpenSSL's error queue.
 */
#include "quillpost/net/tls.hpp"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <mutex>

namespace quillpost::net {

namespace {

// The usual homes of the system's CA bundle and hashed certificate directory.
constexpr std::array<const char*, 9> system_certificate_files{
    "/etc/ssl/certs/ca-certificates.crt",                 // Debian, Ubuntu, Arch, Gentoo
    "/etc/pki/tls/certs/ca-bundle.crt",                   // Fedora, RHEL, CentOS
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",  // RHEL 7 and later
    "/etc/ssl/ca-bundle.pem",                             // openSUSE
    "/etc/ssl/cert.pem",                                  // Alpine, macOS, OpenBSD
    "/etc/pki/tls/cacert.pem",                            // OpenELEC
    "/usr/local/share/certs/ca-root-nss.crt",             // FreeBSD
    "/usr/local/etc/openssl/cert.pem",                    // Homebrew
    "/usr/lib/ssl/cert.pem",                              // OpenSSL's own default
};
// Order matters in both lists, as the first existing entry wins.
constexpr std::array<const char*, 5> system_certificate_dirs{
    "/etc/ssl/certs",      // most Linux systems
    "/etc/pki/tls/certs",  // Fedora, RHEL
    "/usr/lib/ssl/certs",  // OpenSSL's own default on Debian
    "/usr/local/ssl/certs", "/etc/openssl/certs",
};

bool is_set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

bool exists_as(const char* path, mode_t type) {
  // stat follows symbolic links, so a link to a bundle counts as a regular file.
  struct stat status {};
  return ::stat(path, &status) == 0 && (status.st_mode & S_IFMT) == type;
}

void set_first_existing(const char* name, std::span<const char* const> candidates, mode_t type) {
  // A variable set to the empty text counts as unset and is overwritten below. When no candidate
  // exists, the variable stays as it was.
  if (is_set(name)) return;
  for (const char* candidate : candidates) {
    if (exists_as(candidate, type)) {
      ::setenv(name, candidate, 1);
      return;
    }
  }
}

bool is_ip_address(std::string_view host) {
  const std::string copy(host);
  std::array<unsigned char, 16> bytes{};
  return inet_pton(AF_INET, copy.c_str(), bytes.data()) == 1 ||
         inet_pton(AF_INET6, copy.c_str(), bytes.data()) == 1;
}

}  // namespace

std::string openssl_error_text() {
  std::string text;
  // ERR_get_error removes the oldest entry and returns 0 once the queue is empty, which ends the
  // loop.
  while (const unsigned long code = ERR_get_error()) {
    std::array<char, 256> buffer{};
    ERR_error_string_n(code, buffer.data(), buffer.size());
    if (!text.empty()) text += "; ";
    text += buffer.data();
  }
  return text.empty() ? "unknown TLS error" : text;
}

std::expected<void, std::string> configure_tls_context(SSL_CTX* context,
                                                       std::optional<std::string_view> peer_host) {
  // The queue belongs to the thread and may still hold errors from earlier calls; clearing it ties
  // the failure text to this set-up.
  ERR_clear_error();
  if (SSL_CTX_set_cipher_list(context, std::string(tls_cipher_list).c_str()) != 1 ||
      SSL_CTX_set_min_proto_version(context, TLS1_VERSION) != 1) {
    return std::unexpected(openssl_error_text());
  }
  // For a client, SSL_VERIFY_PEER ends the handshake when the certificate chain does not verify.
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  // curl checks the name as well; this check, in the handshake itself, is the
  // one that refuses partial wildcards such as "f*.example.com".
  X509_VERIFY_PARAM* param = SSL_CTX_get0_param(context);
  // The context keeps ownership of param. Connections made from the context later inherit these
  // settings, so they must be in place first.
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  if (peer_host) {
    const std::string host(*peer_host);
    // An IP address is compared with the certificate's address entries, not its DNS names, so it
    // needs its own call. IPv6 must come without brackets, as bare_host gives it. Length 0 lets
    // OpenSSL measure the name.
    const int done = is_ip_address(host) ? X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str())
                                         : X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0);
    if (done != 1) return std::unexpected(openssl_error_text());
  }
  return {};
}

void set_unset_certificate_variables(std::span<const char* const> file_candidates,
                                     std::span<const char* const> dir_candidates) {
  set_first_existing("SSL_CERT_FILE", file_candidates, S_IFREG);
  set_first_existing("SSL_CERT_DIR", dir_candidates, S_IFDIR);
}

void prepare_certificate_variables_once() {
  static std::once_flag once;
  // Concurrent callers wait until the first has finished, so they all return with the search done.
  std::call_once(once, [] {
    set_unset_certificate_variables(system_certificate_files, system_certificate_dirs);
  });
}

CertificateLocations certificate_locations() {
  CertificateLocations locations;
  if (is_set("SSL_CERT_FILE")) locations.file = std::getenv("SSL_CERT_FILE");
  if (is_set("SSL_CERT_DIR")) locations.dir = std::getenv("SSL_CERT_DIR");
  return locations;
}

}  // namespace quillpost::net
