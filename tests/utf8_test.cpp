#include "quillpost/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillpost {
namespace {

TEST(Utf8, AcceptsWellFormedTextOnly) {
  struct Row {
    std::string text;
    bool valid;
  };
  const Row rows[] = {
      {"", true},
      {"plain ascii, long enough for the eight-byte path", true},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF", true},
      {std::string("nul \0 inside", 12), true},
      {"caf\xE9", false},           // Latin-1
      {"\xC0\xAF", false},          // overlong
      {"\xE0\x80\xAF", false},      // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"abcdefgh\xE2\x82", false},  // truncated at the end
      {"\x80", false},              // continuation alone
      {"\xFF\xFE[\0t\0", false},    // UTF-16
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(is_valid_utf8(row.text), row.valid);
  }
}

TEST(Utf8, DecodesAndEncodesScalarValues) {
  for (const char32_t c :
       {U'\0', U'a', U'\u00e9', U'\u20ac', U'\uFEFF', U'\U0001F600', U'\U0010FFFF'}) {
    std::string encoded;
    append_utf8(encoded, c);
    const DecodedChar decoded = decode_utf8(encoded, 0);
    EXPECT_EQ(decoded.code_point, c);
    EXPECT_EQ(decoded.length, encoded.size());
  }
  EXPECT_EQ(decode_utf8("\xE9x", 0).code_point, U'\uFFFD');
  EXPECT_EQ(decode_utf8("\xE9x", 0).length, 1u);
}

}  // namespace
}  // namespace quillpost
