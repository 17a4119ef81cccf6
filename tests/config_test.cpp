/*
 * Checks the config at three levels: parse_config on a text, load_config on a file, and the built
 * program started with a config path. The first level compares fields or the full message rendered
 * by failure_text. The second writes files into a temp directory and catches the FatalError that
 * carries the message. The third expects the same messages on standard error together with the
 * exit status, so a change of wording has to be made at more than one level.
 */
#include "quillpost/config.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/binary_runner.hpp"
#include "support/temp_dir.hpp"

namespace quillpost {
namespace {

const std::string twitter_table = R"([twitter]
username = "u"
consumer_key = "ck"
consumer_secret = "cs"
access_key = "ak"
access_secret = "as"
)";
const std::string mastodon_table = R"([mastodon]
base = "https://example.social"
client_id = "id"
client_secret = "secret"
redirect = "urn:ietf:wg:oauth:2.0:oob"
token = "tok"
)";
const std::string quillpost_table = R"([quillpost]
last_tweet_path = "/var/lib/quillpost/last"
cache_path = "/var/cache/quillpost"
)";
const std::string all_tables = twitter_table + mastodon_table + quillpost_table;

// Renders the error against the text it came from, so the rows can hold complete messages with
// their positions.
std::string failure_text(const std::string& text) {
  const auto config = parse_config(text);
  if (config) return "(accepted)";
  return toml_error_message(config.error(), text);
}

TEST(ParseConfig, ReadsTheThreeTablesExactlyAsWritten) {
  const auto config = parse_config(all_tables);
  ASSERT_TRUE(config) << toml_error_message(config.error(), all_tables);
  EXPECT_EQ(config->twitter.username, "u");
  EXPECT_EQ(config->twitter.consumer_key, "ck");
  EXPECT_EQ(config->twitter.consumer_secret, "cs");
  EXPECT_EQ(config->twitter.access_key, "ak");
  EXPECT_EQ(config->twitter.access_secret, "as");
  EXPECT_EQ(config->mastodon.base, "https://example.social");
  EXPECT_EQ(config->mastodon.client_id, "id");
  EXPECT_EQ(config->mastodon.client_secret, "secret");
  EXPECT_EQ(config->mastodon.redirect, "urn:ietf:wg:oauth:2.0:oob");
  EXPECT_EQ(config->mastodon.token, "tok");
  EXPECT_EQ(config->quillpost.last_tweet_path, "/var/lib/quillpost/last");
  EXPECT_EQ(config->quillpost.cache_path, "/var/cache/quillpost");
}

TEST(ParseConfig, AcceptsEveryWayOfWritingTheTablesAndIgnoresUnknownKeys) {
  // Keys written before the first header belong to the top level, so the unknown values and the
  // inline, dotted and array forms stand ahead of any header. The unknown key title appears twice
  // and is still accepted, unlike a repeated username.
  const std::string rows[] = {
      // A leading byte-order mark, then unknown keys of every kind and depth.
      "\xEF\xBB\xBF"
      // Past the first character, a byte-order mark is text of a string or a comment.
      "bom = \"\xEF\xBB\xBF\" # \xEF\xBB\xBF\n"
      R"(title = "x"
title = 2
numbers = [1, 2.5, "three", {four = 4}]
when = 1979-05-27T07:32:00Z
nested.deeper.key = true
)" + all_tables +
          R"([other.deep.deeper]
x = 1
[[other.list]]
y = 2
[[other.list]]
y = 3
)",
      // Inline, dotted and array forms at the top level.
      R"(twitter = {username = "u", consumer_key = "ck", consumer_secret = "cs", access_key = "ak", access_secret = "as"}
mastodon.base = "https://example.social"
mastodon.client_id = "id"
mastodon.client_secret = "secret"
mastodon.redirect = "urn:ietf:wg:oauth:2.0:oob"
mastodon.token = "tok"
quillpost = ["/var/lib/quillpost/last", "/var/cache/quillpost"]
)",
      // A table opened only by its sub-tables' headers is read with them.
      twitter_table + "[mastodon.extra]\nx = 1\n" + quillpost_table +
          "[mastodon]\nbase = \"https://example.social\"\nclient_id = \"id\"\n"
          "client_secret = \"secret\"\nredirect = \"urn:ietf:wg:oauth:2.0:oob\"\ntoken = \"tok\"\n",
  };
  for (const auto& text : rows) {
    SCOPED_TRACE(text);
    const auto config = parse_config(text);
    ASSERT_TRUE(config) << toml_error_message(config.error(), text);
    // One field from each table is enough here, since the test above compares the full set.
    EXPECT_EQ(config->twitter.access_secret, "as");
    EXPECT_EQ(config->mastodon.token, "tok");
    EXPECT_EQ(config->quillpost.cache_path, "/var/cache/quillpost");
  }
}

TEST(ParseConfig, ReportsTheFirstFailureWithKeyPathAndPosition) {
  struct Row {
    std::string text;
    std::string message;
  };
  const Row rows[] = {
      {"", "missing field `twitter`"},
      {"# only comments\n\n   # and blanks\n", "missing field `twitter`"},
      {"title = \"x\"\n", "missing field `twitter` at line 1 column 1"},
      {twitter_table + mastodon_table + "[quillpost]\nlast_tweet_path = \"/s\"\n",
       "missing field `cache_path` for key `quillpost` at line 13 column 1"},
      // The position is the file's last header line, whatever table it opens.
      {"[quillpost]\nlast_tweet_path = \"/s\"\n" + twitter_table + mastodon_table,
       "missing field `cache_path` for key `quillpost` at line 9 column 1"},
      {twitter_table + mastodon_table, "missing field `quillpost` at line 7 column 1"},
      {"twitter = {username = \"u\", consumer_key = \"ck\", consumer_secret = \"cs\", access_key = "
       "\"ak\", access_secret = \"as\"}\n" +
           mastodon_table + quillpost_table + twitter_table,
       "duplicate field `twitter` at line 11 column 1"},
      // The first occurrence is read through before the second is refused.
      {"twitter = {username = \"u\"}\n" + mastodon_table + quillpost_table + twitter_table,
       "missing field `consumer_key` for key `twitter` at line 1 column 11"},
      {twitter_table + twitter_table + mastodon_table + quillpost_table,
       "redefinition of table `twitter` for key `twitter` at line 7 column 1"},
      {"[twitter]\n  [twitter]\n",
       "redefinition of table `twitter` for key `twitter` at line 2 column 3"},
      {"[other]\nx = 1\n[other]\n" + all_tables,
       "redefinition of table `other` for key `other` at line 3 column 1"},
      {"[other.x]\n[other.x]\n" + all_tables,
       "redefinition of table `other.x` for key `other.x` at line 2 column 1"},
      {"[other.x]\n[[other]]\n" + all_tables,
       "table redefined as array for key `other` at line 2 column 1"},
      {"[twitter.x]\n[[twitter]]\n",
       "table redefined as array for key `twitter` at line 2 column 1"},
      {"[Twitter]\nusername = \"u\"\n" + mastodon_table + quillpost_table,
       "missing field `twitter` at line 9 column 1"},
      {"quillpost = 5\n" + twitter_table,
       "invalid type: integer `5`, expected struct QuillpostConfig for key `quillpost` at line 1 "
       "column 13"},
      {"twitter = 5\ntwitter.username = \"u\"\n",
       "dotted key attempted to extend non-table type at line 1 column 11"},
      {"twitter.username = \"u\"\ntwitter.consumer_key = 5\n",
       "invalid type: integer `5`, expected a string for key `twitter` at line 2 column 24"},
      {"twitter.username = \"u\"\ntwitter.username = 5\n",
       "duplicate field `username` for key `twitter` at line 1 column 20"},
      // Columns count bytes: the two-byte character before the failure counts twice.
      {"x = \"\xC3\xA9\" 5\n", "expected newline, found an identifier at line 1 column 10"},
      // A byte-order mark counts three columns of line 1.
      {"\xEF\xBB\xBF[twitter]\nusername = \"u\"\n",
       "missing field `consumer_key` for key `twitter` at line 1 column 4"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF[twitter]\n",
       "unexpected character found: `\\u{feff}` at line 1 column 4"},
      {"[other]\nx =\n" + all_tables, "expected a value, found a newline at line 2 column 4"},
      // A syntax failure wins over everything the walk would find.
      {twitter_table + "x = ", "unexpected eof encountered at line 7 column 5"},
      {twitter_table + twitter_table + "[broken\n",
       "expected a right bracket, found a newline at line 13 column 8"},
      {"[twitter]\nusername = \"u\"\n" + mastodon_table + quillpost_table + "x = [\n",
       "unexpected eof encountered at line 13 column 1"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(failure_text(row.text), row.message);
  }
}

// Tests load_config in process, where a fatal end arrives as an exception. GoogleTest builds a new
// fixture for each test, so the tests do not share a TempDir object.
class LoadConfig : public ::testing::Test {
 protected:
  // The fatal message of load_config, or "(loaded)".
  static std::string fatal_message(const std::string& path) {
    // A failure is carried by the exception, so a normal return means the file was loaded. Another
    // exception type would pass through and fail the test.
    try {
      (void)load_config(path);
    } catch (const FatalError& failure) {
      return failure.message();
    }
    return "(loaded)";
  }

  test::TempDir dir_;
};

TEST_F(LoadConfig, EndsTheRunWhenTheFileCannotBeRead) {
  const std::string missing = dir_.file("missing.toml");
  // The lone byte E9 is an accented e in Latin-1, but in UTF-8 it would need continuation bytes,
  // and a quote follows.
  const std::string latin1 = dir_.write("latin1.toml", "[twitter]\nusername = \"caf\xE9\"\n");
  // The length is given because the bytes contain NULs; a plain C string would end after three
  // bytes.
  const std::string utf16 = dir_.write("utf16.toml", std::string("\xFF\xFE[\0t\0", 6));
  EXPECT_EQ(fatal_message(missing),
            "Cannot open config file " + missing + ": No such file or directory (os error 2)");
  // Linux lets a directory be opened for reading and refuses the read itself with EISDIR, number
  // 21. The message still says that the file cannot be opened.
  EXPECT_EQ(fatal_message(dir_.path().string()),
            "Cannot open config file " + dir_.path().string() + ": Is a directory (os error 21)");
  EXPECT_EQ(fatal_message(latin1),
            "Cannot open config file " + latin1 + ": stream did not contain valid UTF-8");
  EXPECT_EQ(fatal_message(utf16),
            "Cannot open config file " + utf16 + ": stream did not contain valid UTF-8");
}

// These files are readable, so the message changes to "Cannot parse" and carries the parser's
// text.
TEST_F(LoadConfig, EndsTheRunWhenTheTextCannotBeParsed) {
  const std::string empty = dir_.write("empty.toml", "");
  const std::string broken = dir_.write("broken.toml", twitter_table + "username = ");
  EXPECT_EQ(fatal_message(empty), "Cannot parse TOML file " + empty + ": missing field `twitter`");
  EXPECT_EQ(fatal_message(broken), "Cannot parse TOML file " + broken +
                                       ": unexpected eof encountered at line 7 column 12");
}

TEST_F(LoadConfig, ReturnsTheConfigOfAReadableFile) {
  const std::string path = dir_.write("quillpost.toml", all_tables);
  const Config config = load_config(path);
  EXPECT_EQ(config.twitter.username, "u");
  EXPECT_EQ(config.quillpost.last_tweet_path, "/var/lib/quillpost/last");
}

// Covers what the in-process tests cannot: the fatal message reaches standard error with one
// newline added, and the process ends with status 101.
TEST(QuillpostBinary, EndsWithTheConfigMessageAndStatus101) {
  test::TempDir dir;
  const std::string missing = dir.file("missing.toml");
  const std::string latin1 = dir.write("latin1.toml", "username = \"caf\xE9\"\n");
  const std::string empty = dir.write("empty.toml", "");
  struct Row {
    std::string path;
    std::string err;
  };
  const Row rows[] = {
      {missing,
       "Cannot open config file " + missing + ": No such file or directory (os error 2)\n"},
      {dir.path().string(),
       "Cannot open config file " + dir.path().string() + ": Is a directory (os error 21)\n"},
      {latin1, "Cannot open config file " + latin1 + ": stream did not contain valid UTF-8\n"},
      {empty, "Cannot parse TOML file " + empty + ": missing field `twitter`\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    // Both streams are compared in full, so stray output in either one fails the row.
    const auto result = test::run_quillpost({"-c", row.path});
    EXPECT_EQ(result.status, 101);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, row.err);
  }
}

}  // namespace
}  // namespace quillpost
