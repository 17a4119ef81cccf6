// Failures of the TOML reader and of the readers built on it, and their texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillpost::toml {

// A failure: its message, the keys that lead to it (outermost first, empty when it
// belongs to no key) and the byte offset into the text that it names, if any.
struct Error {
  std::string message;
  std::vector<std::string> key_path;
  std::optional<std::size_t> offset;

  // Each enclosing level puts its own key in front as the failure passes out.
  void prepend_key(std::string_view key) { key_path.insert(key_path.begin(), std::string(key)); }
};

[[nodiscard]] inline Error error_at(std::size_t offset, std::string message) {
  return Error{std::move(message), {}, offset};
}

// Line and column of a byte offset, both from 1: lines end at each line feed, and
// the column counts bytes, so a multi-byte character before the offset counts as
// several columns.
struct LineColumn {
  std::size_t line;
  std::size_t column;
};
[[nodiscard]] LineColumn line_column(std::string_view text, std::size_t offset);

// A character as messages show it: \t \r \n \' \" \\ escaped, printable ASCII as
// it is, anything else as \u{hex}.
[[nodiscard]] std::string escape_char(char32_t c);

// The reader's messages.
namespace message {
inline constexpr std::string_view unexpected_eof = "unexpected eof encountered";
inline constexpr std::string_view newline_in_string = "newline in string found";
inline constexpr std::string_view unterminated_string = "unterminated string";
inline constexpr std::string_view invalid_number = "invalid number";
inline constexpr std::string_view invalid_date = "invalid date";
inline constexpr std::string_view table_redefined_as_array = "table redefined as array";
inline constexpr std::string_view empty_table_key = "empty table key found";
inline constexpr std::string_view multiline_string_key =
    "multiline strings are not allowed for key";
inline constexpr std::string_view dotted_key_invalid_type =
    "dotted key attempted to extend non-table type";
[[nodiscard]] std::string invalid_char_in_string(char32_t c);
[[nodiscard]] std::string invalid_escape(char32_t c);
[[nodiscard]] std::string invalid_hex_escape(char32_t c);
[[nodiscard]] std::string invalid_escape_value(std::uint32_t value);
[[nodiscard]] std::string unexpected_char(char32_t c);
[[nodiscard]] std::string wanted(std::string_view expected, std::string_view found);
[[nodiscard]] std::string redefinition_of_table(std::string_view name);
}  // namespace message

}  // namespace quillpost::toml
