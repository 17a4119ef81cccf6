#include "quillpost/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
      {"\xEF\xBF\xBD", true},       // U+FFFD written in the text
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
       {U'\0', U'a', U'\u00e9', U'\u20ac', U'\uFEFF', U'\uFFFD', U'\U0001F600', U'\U0010FFFF'}) {
    std::string encoded;
    append_utf8(encoded, c);
    const DecodedChar decoded = decode_utf8(encoded, 0);
    EXPECT_EQ(decoded.code_point, c);
    EXPECT_EQ(decoded.length, encoded.size());
    EXPECT_TRUE(decoded.well_formed);
  }
}

// An ill-formed sequence reads as one U+FFFD over its maximal subpart: the bytes
// that could still begin a well-formed sequence.
TEST(Utf8, ReadsIllFormedSequencesByMaximalSubpart) {
  struct Row {
    std::string text;
    std::size_t length;
  };
  const Row rows[] = {
      {"\xE9x", 1},         // a lead byte without its continuation
      {"\xE2\x82", 2},      // truncated: both bytes are one subpart
      {"\xF0\x9F\x98", 3},  // truncated four-byte sequence
      {"\xE2\x82x", 2},     // cut short by an ASCII byte
      {"\xC0\xAF", 1},      // overlong lead: each byte on its own
      {"\xE0\x80\xAF", 1},  // overlong second byte
      {"\xED\xA0\x80", 1},  // surrogate
      {"\xF4\x90\x80", 1},  // above U+10FFFF
      {"\x80\x80", 1},      // stray continuation
      {"\xFF", 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const DecodedChar decoded = decode_utf8(row.text, 0);
    EXPECT_EQ(decoded.code_point, U'\uFFFD');
    EXPECT_EQ(decoded.length, row.length);
    EXPECT_FALSE(decoded.well_formed);
  }
  EXPECT_EQ(decode_utf8("a\xC3\xA9", 1).code_point, U'\u00e9');
}

TEST(Utf8, CodePointsAndLossyTextReplaceEachIllFormedSequenceOnce) {
  const std::string text = "a\xE2\x82\xC3\xA9\xFF\xFE\xEF\xBF\xBD";
  EXPECT_EQ(code_points(text), U"a\uFFFD\u00e9\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(lossy_utf8(text), "a\uFFFD\u00e9\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(code_points(""), U"");
  EXPECT_EQ(lossy_utf8("caf\xC3\xA9"), "caf\xC3\xA9");
}

// The loose count takes a lead byte and the continuation bytes it announces,
// without the checks that make a sequence well-formed.
TEST(Utf8, CountsCharactersLoosely) {
  struct Row {
    std::string text;
    std::size_t length;
  };
  const Row rows[] = {
      {"a", 1},
      {"\xC3\xA9", 2},
      {"\xE2\x82\xAC", 3},
      {"\xF0\x9F\x98\x80", 4},
      {"\xC0\xAF", 2},          // overlong, still two
      {"\xED\xA0\x80", 3},      // surrogate, still three
      {"\xE2\x82", 2},          // truncated
      {"\xE2x", 1},             // cut short
      {"\xC3\xA9\xA9", 2},      // no more than the lead announces
      {"\x80\x80", 1},          // stray continuation
      {"\xF8\x80\x80\x80", 1},  // no such lead
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(loose_char_length(row.text, 0), row.length);
  }
  EXPECT_EQ(loose_char_length("a\xC3\xA9", 1), 2u);
}

}  // namespace
}  // namespace quillpost
