#include "quillpost/net/url_normalize.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "quillpost/ascii.hpp"
#include "quillpost/net/percent_encode.hpp"
#include "quillpost/net/url_host.hpp"

namespace quillpost::net {

namespace {

constexpr std::string_view relative_without_base = "relative URL without a base";
constexpr std::string_view scheme_not_allowed = "URL scheme is not allowed";
constexpr std::string_view empty_host = "empty host";
constexpr std::string_view invalid_port = "invalid port number";

std::unexpected<std::string> failure(std::string_view message) {
  return std::unexpected(std::string(message));
}

bool is_scheme_char(char c) { return is_ascii_alnum(c) || c == '+' || c == '-' || c == '.'; }
bool is_slash(char c) { return c == '/' || c == '\\'; }

// The percent-encode sets of the URL Standard, each the one before with more characters. The
// C0 control set is the controls and every byte from 0x7F up, so a non-ASCII character is
// encoded byte by byte as its UTF-8 form (and a byte that is not UTF-8 as itself).
enum class EncodeSet { fragment, query, special_query, path, userinfo };

bool in_encode_set(char c, EncodeSet set) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || byte > 0x7e) return true;
  constexpr std::string_view fragment_extra = " \"<>`";
  constexpr std::string_view query_extra = " \"#<>";
  constexpr std::string_view path_extra = "?`{}";
  constexpr std::string_view userinfo_extra = "/:;=@[\\]^|";
  const auto has = [c](std::string_view extra) { return extra.find(c) != std::string_view::npos; };
  switch (set) {
    case EncodeSet::fragment:
      return has(fragment_extra);
    case EncodeSet::query:
      return has(query_extra);
    case EncodeSet::special_query:
      return has(query_extra) || c == '\'';
    case EncodeSet::path:
      return has(query_extra) || has(path_extra);
    case EncodeSet::userinfo:
      return has(query_extra) || has(path_extra) || has(userinfo_extra);
  }
  return false;
}

std::string percent_encode(std::string_view text, EncodeSet set) {
  return percent_encode_if(
      text, [set](unsigned char c) { return in_encode_set(static_cast<char>(c), set); });
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}
bool is_single_dot(std::string_view segment) {
  return segment == "." || equals_ignoring_case(segment, "%2e");
}
bool is_double_dot(std::string_view segment) {
  return segment == ".." || equals_ignoring_case(segment, ".%2e") ||
         equals_ignoring_case(segment, "%2e.") || equals_ignoring_case(segment, "%2e%2e");
}

// Leading and trailing C0 controls and blanks go; tabs and line ends go everywhere.
std::string strip(std::string_view input) {
  const auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
  std::string out;
  out.reserve(input.size());
  for (const char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

std::expected<std::optional<std::uint16_t>, std::string> parse_port(std::string_view digits,
                                                                    std::string_view scheme) {
  if (digits.empty()) return std::nullopt;
  unsigned value = 0;
  for (const char c : digits) {
    if (!is_ascii_digit(c)) return failure(invalid_port);
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 65535) return failure(invalid_port);
  }
  const unsigned default_port = scheme == "https" ? 443 : 80;
  if (value == default_port) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// Splits the path at "/" and "\" onto segments, resolving dot segments as it goes (".." also
// removes what segments held before).
void append_path(std::string_view path, std::vector<std::string>& segments) {
  if (!path.empty() && is_slash(path.front())) path.remove_prefix(1);
  for (;;) {
    const auto end = std::ranges::find_if(path, is_slash);
    const bool last = end == path.end();
    const auto segment = percent_encode(
        path.substr(0, static_cast<std::size_t>(end - path.begin())), EncodeSet::path);
    if (is_double_dot(segment)) {
      if (!segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
    } else if (is_single_dot(segment)) {
      if (last) segments.emplace_back();
    } else {
      segments.push_back(segment);
    }
    if (last) return;
    path.remove_prefix(static_cast<std::size_t>(end - path.begin()) + 1);
  }
}

// The lower-case scheme that text begins with (a letter, then letters, digits, "+", "-" or ".",
// then ":"), or none.
std::optional<std::string> scheme_of(std::string_view text) {
  if (text.empty() || !is_ascii_alpha(text.front())) return std::nullopt;
  const auto end = std::ranges::find_if_not(text, is_scheme_char);
  if (end == text.end() || *end != ':') return std::nullopt;
  return ascii_lower(std::string_view(text.begin(), end));
}

// Moves a "#" and what follows it from the end of rest into url's fragment.
void take_fragment(std::string_view& rest, ParsedUrl& url) {
  const auto start = rest.find('#');
  if (start == std::string_view::npos) return;
  url.fragment = percent_encode(rest.substr(start + 1), EncodeSet::fragment);
  rest = rest.substr(0, start);
}

// Moves a "?" and what follows it from the end of rest into url's query.
void take_query(std::string_view& rest, ParsedUrl& url) {
  const auto start = rest.find('?');
  if (start == std::string_view::npos) return;
  url.query = percent_encode(rest.substr(start + 1), EncodeSet::special_query);
  rest = rest.substr(0, start);
}

struct CurlUrlCleanup {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

}  // namespace

std::expected<ParsedUrl, std::string> parse_standard_url(std::string_view raw) {
  const std::string input = strip(raw);
  std::string_view rest = input;

  const auto scheme = scheme_of(rest);
  if (!scheme) return failure(relative_without_base);
  ParsedUrl url;
  url.scheme = *scheme;
  if (url.scheme != "http" && url.scheme != "https") return failure(scheme_not_allowed);
  rest.remove_prefix(url.scheme.size() + 1);

  // Any number of slashes, either way round, may stand before the authority, none included.
  while (!rest.empty() && is_slash(rest.front())) rest.remove_prefix(1);
  const auto authority_end = std::min(rest.find_first_of("/\\?#"), rest.size());
  std::string_view authority = rest.substr(0, authority_end);
  rest.remove_prefix(authority_end);

  // The last "@" ends the user information; earlier ones belong to it.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    const auto userinfo = authority.substr(0, at);
    authority.remove_prefix(at + 1);
    if (authority.empty()) return failure(empty_host);
    const auto colon = userinfo.find(':');
    url.username = percent_encode(userinfo.substr(0, colon), EncodeSet::userinfo);
    if (colon != std::string_view::npos) {
      url.password = percent_encode(userinfo.substr(colon + 1), EncodeSet::userinfo);
    }
  }

  // The port follows the first ":" outside brackets.
  std::size_t host_end = 0;
  for (bool in_brackets = false; host_end < authority.size(); ++host_end) {
    const char c = authority[host_end];
    if (c == ':' && !in_brackets) break;
    if (c == '[') in_brackets = true;
    if (c == ']') in_brackets = false;
  }
  const auto host_text = authority.substr(0, host_end);
  if (host_text.empty()) return failure(empty_host);
  auto host = parse_url_host(host_text);
  if (!host) return std::unexpected(std::move(host.error()));
  url.host = std::move(*host);
  if (host_end < authority.size()) {
    auto port = parse_port(authority.substr(host_end + 1), url.scheme);
    if (!port) return std::unexpected(std::move(port.error()));
    url.port = *port;
  }

  take_fragment(rest, url);
  take_query(rest, url);
  append_path(rest, url.path);
  return url;
}

std::expected<ParsedUrl, std::string> parse_standard_url(std::string_view raw,
                                                         const ParsedUrl& base) {
  const std::string input = strip(raw);
  std::string_view rest = input;
  // A scheme of its own makes the input absolute, unless it is the base's.
  if (const auto scheme = scheme_of(rest)) {
    if (*scheme != base.scheme) return parse_standard_url(input);
    rest.remove_prefix(scheme->size() + 1);
  }
  // Two slashes, either way round, begin an authority of the input's own.
  if (rest.size() >= 2 && is_slash(rest[0]) && is_slash(rest[1])) {
    return parse_standard_url(base.scheme + ":" + std::string(rest));
  }
  ParsedUrl url = base;
  url.fragment.reset();
  take_fragment(rest, url);
  if (rest.empty()) return url;
  if (rest.starts_with('?')) {
    take_query(rest, url);
    return url;
  }
  url.query.reset();
  take_query(rest, url);
  // An absolute path replaces the base's; any other replaces its last segment.
  if (is_slash(rest.front())) {
    url.path.clear();
  } else if (!url.path.empty()) {
    url.path.pop_back();
  }
  append_path(rest, url.path);
  return url;
}

std::string serialize_url(const ParsedUrl& url) {
  std::string out = url.scheme + "://";
  if (!url.username.empty() || !url.password.empty()) {
    out += url.username;
    if (!url.password.empty()) out += ":" + url.password;
    out += '@';
  }
  out += url.host;
  if (url.port) out += fmt::format(":{}", *url.port);
  for (const auto& segment : url.path) out += "/" + segment;
  if (url.query) out += "?" + *url.query;
  if (url.fragment) out += "#" + *url.fragment;
  return out;
}

namespace {

// The serialised URL, once curl has taken it too.
std::expected<std::string, std::string> requestable(
    const std::expected<ParsedUrl, std::string>& parsed) {
  if (!parsed) return std::unexpected(parsed.error());
  auto text = serialize_url(*parsed);
  const std::unique_ptr<CURLU, CurlUrlCleanup> checked(curl_url());
  if (!checked) return failure(curl_url_strerror(CURLUE_OUT_OF_MEMORY));
  if (const auto code = curl_url_set(checked.get(), CURLUPART_URL, text.c_str(), 0);
      code != CURLUE_OK) {
    return failure(curl_url_strerror(code));
  }
  return text;
}

}  // namespace

std::expected<std::string, std::string> normalize_url(std::string_view input) {
  return requestable(parse_standard_url(input));
}

std::expected<std::string, std::string> normalize_url(std::string_view input,
                                                      std::string_view base) {
  const auto parsed_base = parse_standard_url(base);
  if (!parsed_base) return std::unexpected(parsed_base.error());
  return requestable(parse_standard_url(input, *parsed_base));
}

}  // namespace quillpost::net
