// Absolute http and https URLs in the normal form a browser gives them (the URL Standard's
// parser and serialiser), which is also the form every request is sent with.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillpost::net {

// One parsed URL; every part is already in its serialised form.
struct ParsedUrl {
  std::string scheme;    // "http" or "https"
  std::string username;  // percent-encoded; empty when there is none
  std::string password;  // percent-encoded; empty when there is none
  std::string host;      // a lower-case ASCII domain, a dotted IPv4 or a bracketed IPv6 address
  std::optional<std::uint16_t> port;    // none for no port or the scheme's default one
  std::vector<std::string> path;        // the segments, at least one, dot segments resolved
  std::optional<std::string> query;     // without its "?"
  std::optional<std::string> fragment;  // without its "#"
};

// Parses an absolute URL as a browser does: scheme and host lower-cased, default port dropped,
// dot segments resolved, disallowed and non-ASCII bytes percent-encoded, "%XX" kept as written.
// Fails with the parser's message; "URL scheme is not allowed" for schemes but http and https.
[[nodiscard]] std::expected<ParsedUrl, std::string> parse_standard_url(std::string_view input);

// input read as a reference on the page at base, as a browser reads a link: a URL of another
// scheme stands alone; "//" begins a new authority, "/" a new path, "?" a new query and "#" a new
// fragment; any other text replaces the base path's last segment. Fails as above.
[[nodiscard]] std::expected<ParsedUrl, std::string> parse_standard_url(std::string_view input,
                                                                       const ParsedUrl& base);

// The URL as text: scheme "://" [user [":" password] "@"] host [":" port] "/" path ["?" query]
// ["#" fragment].
[[nodiscard]] std::string serialize_url(const ParsedUrl& url);

// parse_url then serialize_url, also checked with curl's own URL parser so that the result can be
// requested; fails with the parser's message (curl's, for a URL that curl refuses).
[[nodiscard]] std::expected<std::string, std::string> normalize_url(std::string_view input);
// The same for input read against base (an absolute URL).
[[nodiscard]] std::expected<std::string, std::string> normalize_url(std::string_view input,
                                                                    std::string_view base);

}  // namespace quillpost::net
