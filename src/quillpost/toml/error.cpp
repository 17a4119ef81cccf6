/*
 * Turns byte offsets into line and column, and builds the messages that need a value filled in.
 * Characters pass through escape_char on their way into a message, so a control character cannot
 * disturb the output.
 */
#include "quillpost/toml/error.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quillpost::toml {

LineColumn line_column(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, std::min(offset, text.size()));
  const std::size_t line_start = before.rfind('\n');
  const auto lines = static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t column =
      line_start == std::string_view::npos ? offset : offset - (line_start + 1);
  return {lines + 1, column + 1};
}

std::string escape_char(char32_t c) {
  switch (c) {
    case '\t':
      return "\\t";
    case '\r':
      return "\\r";
    case '\n':
      return "\\n";
    case '\'':
      return "\\'";
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    default:
      if (c >= 0x20 && c <= 0x7E) return std::string(1, static_cast<char>(c));
      return fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
  }
}

namespace message {

std::string invalid_char_in_string(char32_t c) {
  return fmt::format("invalid character in string: `{}`", escape_char(c));
}

std::string invalid_escape(char32_t c) {
  return fmt::format("invalid escape character in string: `{}`", escape_char(c));
}

std::string invalid_hex_escape(char32_t c) {
  return fmt::format("invalid hex escape character in string: `{}`", escape_char(c));
}

// The value is shown in decimal: 0xD800 reads as 55296.
std::string invalid_escape_value(std::uint32_t value) {
  return fmt::format("invalid escape value: `{}`", value);
}

std::string unexpected_char(char32_t c) {
  return fmt::format("unexpected character found: `{}`", escape_char(c));
}

std::string wanted(std::string_view expected, std::string_view found) {
  return fmt::format("expected {}, found {}", expected, found);
}

std::string redefinition_of_table(std::string_view name) {
  return fmt::format("redefinition of table `{}`", name);
}

}  // namespace message

}  // namespace quillpost::toml
