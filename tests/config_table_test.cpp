/*
 * Checks how one table of a config text becomes its struct, and which message and position come
 * out when it cannot. Whole texts go through parse_config, and failure_text turns a refusal into
 * one string that is compared in full. Where other_tables is added, its two tables are valid, so
 * the failure has to come from the table under test, and its place before or after them fixes the
 * expected line numbers. The last checks call the key lookup, the expectation text and the float
 * formatting directly.
 */
#include "quillpost/config_table.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "quillpost/config.hpp"

namespace quillpost {
namespace {

// Nine lines before the table under test, which starts on line 10.
const std::string other_tables = R"([mastodon]
base = "b"
client_id = "ci"
client_secret = "cs"
redirect = "r"
token = "t"
[quillpost]
last_tweet_path = "l"
cache_path = "c"
)";

// Gives the rendered refusal, or a marker that matches none of the expected messages, so a row
// accepted by mistake fails with a readable difference. Both calls need the same text, because
// line and column refer to it.
std::string failure_text(const std::string& text) {
  const auto config = parse_config(text);
  if (config) return "(accepted)";
  return toml_error_message(config.error(), text);
}

TEST(ReadConfigTable, KeepsEveryStringFormExactlyAsWritten) {
  const std::string text = other_tables + R"([twitter]
access_secret = """
  multi
line"""
"username" = '  spaced  '
consumer_secret = '''C:\path'''
access_key = ""
consumer_key = "tab\there \u00e9"
extra = 5
list = [1, "two"]
inline = {a = 1}
[twitter.extra_table]
x = 1
[twitter.extra_table.deeper]
y = 2
)";
  const auto config = parse_config(text);
  // Stops the test before a failed result is dereferenced. The streamed message is evaluated on
  // failure alone, so error() is not called on a good result.
  ASSERT_TRUE(config) << toml_error_message(config.error(), text);
  EXPECT_EQ(config->twitter.username, "  spaced  ");
  EXPECT_EQ(config->twitter.consumer_key, "tab\there \u00e9");
  EXPECT_EQ(config->twitter.consumer_secret, "C:\\path");
  EXPECT_EQ(config->twitter.access_key, "");
  // TOML drops a newline straight after the opening quotes, so the value starts with the two
  // spaces and keeps the inner newline.
  EXPECT_EQ(config->twitter.access_secret, "  multi\nline");
}

// An array has no keys, so each element goes to the field at its position, from username first to
// access_secret fifth.
TEST(ReadConfigTable, AcceptsTheArrayFormInFieldOrder) {
  // The array line has to come first: after other_tables it would be a key of [quillpost].
  const auto config =
      parse_config("twitter = [\"u\", \"ck\", \"cs\", \"ak\", \"as\"]\n" + other_tables);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->twitter.username, "u");
  EXPECT_EQ(config->twitter.access_secret, "as");
}

TEST(ReadConfigTable, ReportsTheFirstFailureOfTheTable) {
  const std::string header = "[twitter]\n";
  const std::string rest =
      "consumer_key = \"ck\"\nconsumer_secret = \"cs\"\naccess_key = \"ak\"\naccess_secret = "
      "\"as\"\n";
  struct Row {
    std::string table;  // written on line 10, after the other two tables
    std::string message;
  };
  const Row rows[] = {
      // Header form.
      {header + "Username = \"u\"\n" + rest,
       "missing field `username` for key `twitter` at line 10 column 1"},
      {header + "username = \"u\"\nconsumer_secret = \"cs\"\naccess_secret = \"as\"\n",
       "missing field `consumer_key` for key `twitter` at line 10 column 1"},
      {header, "missing field `username` for key `twitter` at line 10 column 1"},
      {header + "username = \"u\"\nusername = 5\n",
       "duplicate field `username` for key `twitter` at line 10 column 1"},
      {header + "username = 42\n",
       "invalid type: integer `42`, expected a string for key `twitter.username` at line 11 "
       "column 12"},
      {header + "username = -7\n",
       "invalid type: integer `-7`, expected a string for key `twitter.username` at line 11 "
       "column 12"},
      {header + "username = 1.0\n",
       "invalid type: floating point `1`, expected a string for key `twitter.username` at line 11 "
       "column 12"},
      {header + "username = 2.5e-3\n",
       "invalid type: floating point `0.0025`, expected a string for key `twitter.username` at "
       "line 11 column 12"},
      {header + "username = true\n",
       "invalid type: boolean `true`, expected a string for key `twitter.username` at line 11 "
       "column 12"},
      {header + "username = [\"u\"]\n",
       "invalid type: sequence, expected a string for key `twitter.username` at line 11 column 12"},
      {header + "username = 1979-05-27\n",
       "invalid type: map, expected a string for key `twitter.username` at line 11 column 12"},
      {header + "username = {a = \"u\"}\n",
       "invalid type: map, expected a string for key `twitter.username` at line 11 column 12"},
      {header + "username.a = \"u\"\n",
       "invalid type: map, expected a string for key `twitter.username` at line 11 column 14"},
      // A field given as a sub-table stands at the file's last header, not its own.
      {header + rest + "[twitter.username]\n[twitter.extra]\n",
       "invalid type: map, expected a string for key `twitter.username` at line 16 column 1"},
      {header + rest + "[[twitter.username]]\n",
       "invalid type: sequence, expected a string for key `twitter.username` at line 15 column 1"},
      // The first failing entry wins, and a repeated header comes before a missing key.
      {header + "username = \"u\"\nusername = \"v\"\nconsumer_key = 5\n",
       "duplicate field `username` for key `twitter` at line 10 column 1"},
      {header + header, "redefinition of table `twitter` for key `twitter` at line 11 column 1"},
      {header + "[twitter.extra]\n[twitter.extra]\n",
       "redefinition of table `twitter.extra` for key `twitter.extra` at line 12 column 1"},
      {"[[twitter]]\nusername = \"u\"\n[twitter.extra]\n",
       "invalid type: map, expected a string for key `twitter` at line 12 column 1"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.table);
    EXPECT_EQ(failure_text(other_tables + row.table), row.message);
  }
}

// For a table written as a value, a bad field is reported under the key twitter, not
// twitter.username as in the header form.
TEST(ReadConfigTable, ReportsTheFirstFailureOfATableWrittenAsAValue) {
  struct Row {
    std::string table;  // written on line 1, before the other two tables
    std::string message;
  };
  // The last header line of these files, [quillpost], is line 8.
  const Row rows[] = {
      // Inline and dotted forms.
      {"twitter = {}\n", "missing field `username` for key `twitter` at line 1 column 11"},
      {"twitter = {username = 42}\n",
       "invalid type: integer `42`, expected a string for key `twitter` at line 1 column 23"},
      {"twitter = {username = \"u\", username = 5}\n",
       "duplicate field `username` for key `twitter` at line 1 column 11"},
      {"twitter.username = \"u\"\n",
       "missing field `consumer_key` for key `twitter` at line 1 column 20"},
      // Array form.
      {"twitter = [\"u\", \"ck\"]\n",
       "invalid length 2, expected struct TwitterConfig with 5 elements for key `twitter` at line "
       "8 column 1"},
      {"twitter = []\n",
       "invalid length 0, expected struct TwitterConfig with 5 elements for key `twitter` at line "
       "8 column 1"},
      {"twitter = [\"u\", \"ck\", \"cs\", \"ak\", \"as\", \"x\"]\n",
       "invalid length 6, expected 5 elements in sequence for key `twitter` at line 8 column 1"},
      {"twitter = [\"u\", 2]\n",
       "invalid type: integer `2`, expected a string for key `twitter` at line 1 column 17"},
      // Any other value in the table's place.
      {"twitter = 5\n",
       "invalid type: integer `5`, expected struct TwitterConfig for key `twitter` at line 1 "
       "column 11"},
      {"twitter = \"a \\\"quoted\\\" \\\\ text\"\n",
       "invalid type: string \"a \\\"quoted\\\" \\\\ text\", expected struct TwitterConfig for key "
       "`twitter` at line 1 column 11"},
      {"twitter = false\n",
       "invalid type: boolean `false`, expected struct TwitterConfig for key `twitter` at line 1 "
       "column 11"},
      {"twitter = 1979-05-27T07:32:00-07:00\n",
       "missing field `username` for key `twitter` at line 1 column 11"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.table);
    // The table goes first here, since a top-level key cannot follow a header. In "twitter =
    // {username = 42}" the brace is at column 11 and the number at 23. A wrong array length is
    // reported at the last header, not at the array. A date-time counts as a table without the
    // wanted fields.
    EXPECT_EQ(failure_text(row.table + other_tables), row.message);
  }
}

TEST(ReadConfigTable, EveryMemberHasItsOwnKeysAndTexts) {
  const std::string twitter = "twitter = [\"u\", \"ck\", \"cs\", \"ak\", \"as\"]\n";
  struct Row {
    std::string text;
    std::string message;
  };
  const Row rows[] = {
      {twitter + "quillpost = [\"l\"]\nmastodon = {}\n",
       "invalid length 1, expected struct QuillpostConfig with 2 elements for key `quillpost` at "
       "line 1 column 1"},
      {twitter + "quillpost = [\"l\", \"c\", \"x\"]\n",
       "invalid length 3, expected 2 elements in sequence for key `quillpost` at line 1 column 1"},
      {twitter + "quillpost = {}\n",
       "missing field `last_tweet_path` for key `quillpost` at line 2 column 13"},
      {twitter + "mastodon = 1979-05-27\n",
       "missing field `base` for key `mastodon` at line 2 column 12"},
      {twitter + "mastodon = 2\n",
       "invalid type: integer `2`, expected struct MastodonConfig for key `mastodon` at line 2 "
       "column 12"},
      {twitter + "mastodon = [\"b\", \"ci\", \"cs\", \"r\"]\n",
       "invalid length 4, expected struct MastodonConfig with 5 elements for key `mastodon` at "
       "line "
       "1 column 1"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(failure_text(row.text), row.message);
  }
  EXPECT_EQ(config_key_index<TwitterConfig>("access_secret"), 4u);
  EXPECT_EQ(config_key_index<MastodonConfig>("token"), 4u);
  EXPECT_EQ(config_key_index<QuillpostConfig>("cache_path"), 1u);
  // Lookup is exact: a different case or a trailing space finds nothing.
  EXPECT_EQ(config_key_index<TwitterConfig>("Username"), std::nullopt);
  EXPECT_EQ(config_key_index<TwitterConfig>("username "), std::nullopt);
  // The preset text shows that the call appends to the string and does not replace it.
  std::string message = "expected ";
  expected_table_text<MastodonConfig>(message);
  EXPECT_EQ(message, "expected struct MastodonConfig");
}

TEST(FloatText, WritesTheShortestFormWithoutExponent) {
  struct Row {
    double value;
    std::string text;
  };
  // Whole numbers lose their fraction part, negative zero keeps its sign, and large or small
  // magnitudes are written out: 1e21 is a 1 with 21 zeros.
  const Row rows[] = {
      {1.0, "1"},
      {2.5, "2.5"},
      {-0.0, "-0"},
      {0.1, "0.1"},
      {1e-7, "0.0000001"},
      {1e21, "1000000000000000000000"},
      {123456.789, "123456.789"},
      {-3.0e5, "-300000"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::nan(""), "NaN"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(float_text(row.value), row.text);
  }
}

}  // namespace
}  // namespace quillpost
