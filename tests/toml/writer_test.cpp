/*
 * Checks the functions that write TOML strings and key/value lines. Each returns either the
 * finished text or an error, and errors are compared in both their display and debug forms.
 */
#include "quillpost/toml/writer.hpp"

#include <gtest/gtest.h>

namespace quillpost::toml {
namespace {

TEST(WriteBasicString, EscapesWhatTomlRequiresAndKeepsTheRest) {
  struct Row {
    std::string value;
    std::string written;
  };
  const Row rows[] = {
      {"", R"("")"},
      {"https://mastodon.example/", R"("https://mastodon.example/")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {"say \"hi\" C:\\dir\\", R"("say \"hi\" C:\\dir\\")"},
      {"it's", R"("it's")"},
      {std::string("\0", 1), R"("\u0000")"},
      {"\x01\x0b\x1b\x1f", R"("\u0001\u000B\u001B\u001F")"},
      {"del\x7f", R"("del\u007F")"},
      {"caf\u00e9 I\u2019m \U0001F600", "\"caf\u00e9 I\u2019m \U0001F600\""},
      {"\u0080\u2028\ufeff", "\"\u0080\u2028\ufeff\""},  // beyond ASCII: never escaped
      {"https://b\u00fccher.example", "\"https://b\u00fccher.example\""},
  };
  for (const auto& row : rows) {
    // PrintToString keeps control characters and invalid bytes readable in the trace.
    SCOPED_TRACE(testing::PrintToString(row.value));
    const auto written = write_basic_string(row.value);
    ASSERT_TRUE(written) << written.error().error_text();
    EXPECT_EQ(*written, row.written);
  }
}

TEST(WriteBasicString, RefusesTextThatIsNotUtf8) {
  struct Row {
    std::string value;
    std::string message;
  };
  // The reported byte is where the bad sequence starts, counted from 0: in "ab\xc3" the lead byte
  // at 2 lacks its continuation.
  const Row rows[] = {
      {"\xff", "not valid UTF-8 at byte 0"},
      {"ab\xc3", "not valid UTF-8 at byte 2"},
      {"x\xc0\xaf", "not valid UTF-8 at byte 1"},     // overlong "/"
      {"\xed\xa0\x80", "not valid UTF-8 at byte 0"},  // a surrogate
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.value));
    const auto written = write_basic_string(row.value);
    ASSERT_FALSE(written);
    EXPECT_EQ(display_text(written.error()), row.message);
    EXPECT_EQ(debug_text(written.error()), "TomlWriteError { message: \"" + row.message + "\" }");
  }
}

TEST(WriteKeyValue, WritesOneLineWithABareKey) {
  // The line feed in the value is escaped, so the result stays on one line.
  EXPECT_EQ(write_key_value("client_id", "a\nb"), "client_id = \"a\\nb\"\n");
  EXPECT_EQ(write_key_value("key-2", ""), "key-2 = \"\"\n");

  // A key with a space would need quotes, so it is refused, not quoted.
  const auto bad_key = write_key_value("two words", "x");
  ASSERT_FALSE(bad_key);
  EXPECT_EQ(display_text(bad_key.error()), "key two words cannot be written bare");

  const auto bad_value = write_key_value("token", "s3cret\xff");
  ASSERT_FALSE(bad_value);
  EXPECT_EQ(display_text(bad_value.error()), "value of token: not valid UTF-8 at byte 6");
  // The error names the key and the byte, but must not repeat the value, which may be a token.
  EXPECT_EQ(debug_text(bad_value.error()).find("s3cret"), std::string::npos);
}

}  // namespace
}  // namespace quillpost::toml
