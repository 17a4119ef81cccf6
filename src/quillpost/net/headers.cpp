/*
 * Looks up, removes and checks header fields, comparing names without regard to ASCII case. The
 * checks stop at the first bad field and return a builder error, so that a line break in a name or
 * value cannot add lines to the request.
 */
#include "quillpost/net/headers.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "quillpost/ascii.hpp"
#include "quillpost/net/curl_handles.hpp"

namespace quillpost::net {

namespace {

bool is_token_char(unsigned char c) {
  return is_ascii_alnum(static_cast<char>(c)) ||
         std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// Bytes from 0x80 up pass, so UTF-8 text is accepted in a value.
bool is_value_char(unsigned char c) { return c == '\t' || (c >= 0x20 && c != 0x7F); }

}  // namespace

// The view points into headers and must not be used after that vector changes or goes away.
std::optional<std::string_view> find_header(const std::vector<Header>& headers,
                                            std::string_view name) {
  for (const auto& header : headers) {
    if (same_header_name(header.name, name)) return header.value;
  }
  return std::nullopt;
}

bool same_header_name(std::string_view a, std::string_view b) {
  return equals_ignoring_ascii_case(a, b);
}

void remove_header(std::vector<Header>& headers, std::string_view name) {
  std::erase_if(headers,
                [name](const Header& header) { return same_header_name(header.name, name); });
}

std::expected<void, HttpError> check_method(std::string_view method) {
  if (method.empty() || !std::ranges::all_of(method, is_token_char)) {
    return std::unexpected(make_error(HttpErrorKind::builder, "invalid HTTP method"));
  }
  return {};
}

std::expected<void, HttpError> check_headers(const std::vector<Header>& headers) {
  for (const auto& header : headers) {
    if (header.name.empty() || !std::ranges::all_of(header.name, is_token_char)) {
      return std::unexpected(make_error(HttpErrorKind::builder, "invalid HTTP header name"));
    }
    // An empty value passes, as all_of holds for no characters; names need the separate test for
    // empty above.
    if (!std::ranges::all_of(header.value, is_value_char)) {
      return std::unexpected(make_error(
          HttpErrorKind::builder, fmt::format("invalid HTTP header value for {}", header.name)));
    }
  }
  return {};
}

}  // namespace quillpost::net
