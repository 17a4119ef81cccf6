/*
 * Builds the Authorization header of an OAuth 1.0a request. authorization_header joins the
 * request's parameters with the OAuth ones, feeds them through signature_base_string and
 * hmac_sha1_signature, and lists the OAuth items together with the resulting signature. The nonce
 * and timestamp come in as arguments, so equal inputs give an equal header. The parameters signed
 * must be the ones the request sends; encode_query writes them with the same percent_encode that
 * the signature uses.
 */
#include "quillpost/twitter/oauth.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <string_view>

#include "quillpost/ascii.hpp"
#include "quillpost/net/percent_encode.hpp"
#include "quillpost/net/tls.hpp"

namespace quillpost::twitter {

namespace {

bool is_unreserved(unsigned char c) {
  return is_ascii_alnum(static_cast<char>(c)) || c == '-' || c == '.' || c == '_' || c == '~';
}

std::string base64(const unsigned char* data, std::size_t size) {
  // Four characters for each started group of three bytes, plus one for the NUL that
  // EVP_EncodeBlock appends. The 20 bytes of a SHA-1 digest need 4 * 7 + 1 = 29; the returned
  // count of 28 leaves the NUL out, and resize drops it.
  std::string out(4 * ((size + 2) / 3) + 1, '\0');
  const int written =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

constexpr std::string_view nonce_alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t nonce_length = 32;

}  // namespace

std::string percent_encode(std::string_view text) {
  return net::percent_encode_if(text, [](unsigned char c) { return !is_unreserved(c); });
}

std::string encode_query(const std::vector<Parameter>& parameters) {
  std::string out;
  for (const auto& parameter : parameters) {
    if (!out.empty()) out += '&';
    out += percent_encode(parameter.name);
    out += '=';
    out += percent_encode(parameter.value);
  }
  return out;
}

std::string signature_base_string(std::string_view method, std::string_view base_url,
                                  const std::vector<Parameter>& parameters) {
  std::vector<std::pair<std::string, std::string>> encoded;
  encoded.reserve(parameters.size());
  // Encoding comes before sorting because it can change the order: "[" is above "A" as a byte, but
  // its encoded form "%5B" sorts before "A".
  for (const auto& parameter : parameters) {
    encoded.emplace_back(percent_encode(parameter.name), percent_encode(parameter.value));
  }
  // Sorted by encoded name, then by encoded value, comparing bytes.
  std::sort(encoded.begin(), encoded.end());
  std::string normalized;
  for (const auto& [name, value] : encoded) {
    if (!normalized.empty()) normalized += '&';
    normalized += name;
    normalized += '=';
    normalized += value;
  }
  std::string base;
  for (const char c : method) {
    base += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  base += '&';
  base += percent_encode(base_url);
  base += '&';
  // The pairs are encoded a second time here, so a space in a value, already "%20", ends up as
  // "%2520", and a=1&b=2 becomes a%3D1%26b%3D2.
  base += percent_encode(normalized);
  return base;
}

std::expected<std::string, std::string> hmac_sha1_signature(std::string_view base_string,
                                                            std::string_view consumer_secret,
                                                            std::string_view token_secret) {
  // The "&" stands even when a secret is empty, and encoding turns an "&" inside a secret into
  // "%26", so the separator is unambiguous.
  const std::string key = percent_encode(consumer_secret) + '&' + percent_encode(token_secret);
  // HMAC takes the key length as an int, which could not hold a larger size.
  if (key.size() > static_cast<std::size_t>(INT_MAX)) {
    return std::unexpected("HMAC-SHA1 failed: the key is too long");
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int digest_size = 0;
  if (HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(base_string.data()), base_string.size(),
           digest.data(), &digest_size) == nullptr) {
    return std::unexpected("HMAC-SHA1 failed: " + net::openssl_error_text());
  }
  return base64(digest.data(), digest_size);
}

std::expected<std::string, std::string> make_nonce() {
  // A byte below 248 (= 4 * 62) maps onto the alphabet without bias; larger
  // bytes are drawn again.
  constexpr unsigned limit = 4 * nonce_alphabet.size();
  std::string nonce;
  nonce.reserve(nonce_length);
  // Each round draws 32 bytes and keeps those below the limit, so a rejected byte can leave the
  // nonce short and another round follows. Bytes 0 and 62 both give "A", bytes 61 and 247 both
  // give "9".
  while (nonce.size() < nonce_length) {
    std::array<unsigned char, nonce_length> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
      return std::unexpected("Cannot draw random bytes: " + net::openssl_error_text());
    }
    for (const unsigned char byte : bytes) {
      if (byte < limit && nonce.size() < nonce_length) {
        nonce += nonce_alphabet[byte % nonce_alphabet.size()];
      }
    }
  }
  return nonce;
}

std::string unix_timestamp() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

std::expected<std::string, std::string> authorization_header(
    std::string_view method, std::string_view base_url, const std::vector<Parameter>& parameters,
    const TwitterCredentials& credentials, std::string_view nonce, std::string_view timestamp) {
  std::vector<Parameter> oauth = {
      {"oauth_consumer_key", credentials.consumer_key}, {"oauth_nonce", std::string(nonce)},
      {"oauth_signature_method", "HMAC-SHA1"},          {"oauth_timestamp", std::string(timestamp)},
      {"oauth_token", credentials.access_key},          {"oauth_version", "1.0"},
  };
  std::vector<Parameter> signed_parameters = parameters;
  signed_parameters.insert(signed_parameters.end(), oauth.begin(), oauth.end());
  auto signature = hmac_sha1_signature(signature_base_string(method, base_url, signed_parameters),
                                       credentials.consumer_secret, credentials.access_secret);
  if (!signature) return std::unexpected(std::move(signature.error()));
  // Added only after signing, since the signature cannot cover itself. The sort then puts it
  // before oauth_signature_method, of which its name is a prefix.
  oauth.push_back({"oauth_signature", std::move(*signature)});
  std::sort(oauth.begin(), oauth.end(),
            [](const Parameter& a, const Parameter& b) { return a.name < b.name; });

  std::string header = "OAuth ";
  for (std::size_t i = 0; i < oauth.size(); ++i) {
    if (i > 0) header += ", ";
    header += fmt::format("{}=\"{}\"", oauth[i].name, percent_encode(oauth[i].value));
  }
  return header;
}

}  // namespace quillpost::twitter
