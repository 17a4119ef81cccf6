// OAuth 1.0a request signing (RFC 5849) with HMAC-SHA1, and the percent-encoding
// that the signature and the query share.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "quillpost/twitter/tweet.hpp"

namespace quillpost::twitter {

// One request parameter, as a name and a value before encoding.
struct Parameter {
  std::string name;
  std::string value;
};

// Every byte other than ASCII letters, digits, "-", ".", "_" and "~" as "%XX",
// with upper-case hexadecimal digits.
[[nodiscard]] std::string percent_encode(std::string_view text);

// The parameters as "name=value" pairs, each part percent-encoded, joined with
// "&" in the order given.
[[nodiscard]] std::string encode_query(const std::vector<Parameter>& parameters);

// The signature base string of RFC 5849 section 3.4.1: the method, the base URL
// (the request URL without its query, scheme and host in lower case, no default
// port) and all parameters, encoded, sorted and joined.
[[nodiscard]] std::string signature_base_string(std::string_view method, std::string_view base_url,
                                                const std::vector<Parameter>& parameters);

// The Base64 form of the HMAC-SHA1 digest of base_string under the key
// "<encoded consumer secret>&<encoded token secret>". Fails with OpenSSL's text.
[[nodiscard]] std::expected<std::string, std::string> hmac_sha1_signature(
    std::string_view base_string, std::string_view consumer_secret, std::string_view token_secret);

// 32 characters drawn uniformly from A-Z, a-z and 0-9 with OpenSSL's
// cryptographic random source. Fails with OpenSSL's text when it cannot draw.
[[nodiscard]] std::expected<std::string, std::string> make_nonce();

// The seconds since the Unix epoch, in decimal.
[[nodiscard]] std::string unix_timestamp();

// The Authorization header value of a request signed with the credentials:
// "OAuth " and the items name="value" of oauth_consumer_key, oauth_nonce,
// oauth_signature, oauth_signature_method, oauth_timestamp, oauth_token and
// oauth_version, values percent-encoded, joined with ", " in byte order of the
// names. parameters are the request's query (or form) parameters. Fails only
// when the digest cannot be computed (OpenSSL's text).
[[nodiscard]] std::expected<std::string, std::string> authorization_header(
    std::string_view method, std::string_view base_url, const std::vector<Parameter>& parameters,
    const TwitterCredentials& credentials, std::string_view nonce, std::string_view timestamp);

}  // namespace quillpost::twitter
