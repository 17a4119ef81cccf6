// Reading the URL of each request hop, and the forms of it that a hop needs.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "quillpost/net/http_client.hpp"

namespace quillpost::net {

// A URL that a hop may be sent to: http or https with a host.
struct Url {
  std::string text{};    // the whole URL, as curl writes it
  std::string scheme{};  // "http" or "https", lower case
  std::string host{};    // lower case; an IPv6 address in brackets
  long port = 0;         // the explicit port, else the scheme's default
};

// The one place where the URL of a hop is read: the request's URL, or a
// redirect's Location resolved against the URL that answered (base). No scheme
// is guessed. Fails with a builder error: the URL parser's message without a
// URL, or "URL scheme is not allowed" with the URL for a scheme other than http
// and https or a URL without a host.
[[nodiscard]] std::expected<Url, HttpError> parse_url(std::string_view text,
                                                      const Url* base = nullptr);

// The URL without its user name, password and fragment, as a Referer names it;
// empty in the unlikely case that curl cannot write it.
[[nodiscard]] std::string referer_form(const Url& url);

// True when both URLs have the same scheme, host and port.
[[nodiscard]] bool same_origin(const Url& a, const Url& b);

// The host as a TLS peer or an address match needs it: IPv6 without brackets.
[[nodiscard]] std::string_view bare_host(const Url& url);

}  // namespace quillpost::net
