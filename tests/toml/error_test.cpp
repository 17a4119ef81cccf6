#include "quillpost/toml/error.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillpost::toml {
namespace {

TEST(LineColumn, CountsLinesAtLineFeedsAndColumnsInBytes) {
  struct Row {
    std::string text;
    std::size_t offset;
    std::size_t line;
    std::size_t column;
  };
  const Row rows[] = {
      {"", 0, 1, 1},
      {"abc", 1, 1, 2},
      {"abc", 3, 1, 4},     // the end of a text without a final line feed
      {"abc\n", 4, 2, 1},   // the end of a text with one
      {"a\r\nb", 3, 2, 1},  // a carriage return is a byte of its line
      {"a\r\nb", 2, 1, 3},
      {"\xC3\xA9x", 2, 1, 3},        // a two-byte character counts two columns
      {"\xEF\xBB\xBF[a]", 3, 1, 4},  // so does a byte-order mark count three
      {"\n\n\nx", 3, 4, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const LineColumn position = line_column(row.text, row.offset);
    EXPECT_EQ(position.line, row.line);
    EXPECT_EQ(position.column, row.column);
  }
}

TEST(EscapeChar, EscapesWhatIsNotPrintableAscii) {
  struct Row {
    char32_t c;
    std::string text;
  };
  const Row rows[] = {
      {U'a', "a"},           {U' ', " "},
      {U'~', "~"},           {U'\t', "\\t"},
      {U'\r', "\\r"},        {U'\n', "\\n"},
      {U'\'', "\\'"},        {U'"', "\\\""},
      {U'\\', "\\\\"},       {U'\0', "\\u{0}"},
      {0x7F, "\\u{7f}"},     {U'\u00e9', "\\u{e9}"},
      {0xFEFF, "\\u{feff}"}, {0x1F600, "\\u{1f600}"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(escape_char(row.c), row.text);
  }
}

}  // namespace
}  // namespace quillpost::toml
