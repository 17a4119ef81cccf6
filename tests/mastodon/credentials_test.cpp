/*
 * Checks how Mastodon credentials are written as TOML, from the bare key lines up to the block a
 * user pastes into the configuration file. The expected texts are spelled out byte for byte, so
 * key order, escaping and line ends are all fixed. The last test closes the loop by feeding the
 * written block to parse_config and comparing every field.
 */
#include "quillpost/mastodon/credentials.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "quillpost/config.hpp"

namespace quillpost {
namespace {

TEST(CredentialsToToml, FiveKeyLinesInTableOrder) {
  const MastodonCredentials credentials{"https://mastodon.example/", "id-123", "secret-456",
                                        "urn:ietf:wg:oauth:2.0:oob", "token-789"};
  EXPECT_EQ(credentials_to_toml(credentials),
            "base = \"https://mastodon.example/\"\n"
            "client_id = \"id-123\"\n"
            "client_secret = \"secret-456\"\n"
            "redirect = \"urn:ietf:wg:oauth:2.0:oob\"\n"
            "token = \"token-789\"\n");
}

TEST(CredentialsBlock, LeadInHeaderKeyLinesAndAnEmptyLine) {
  const MastodonCredentials credentials{"https://b\u00fccher.example", "quote\"d", "back\\slash",
                                        "line\nfeed", "\x01"};
  EXPECT_EQ(credentials_block(credentials),
            "Please insert the following block at the end of your configuration file:\n"
            "[mastodon]\n"
            "base = \"https://b\u00fccher.example\"\n"
            "client_id = \"quote\\\"d\"\n"
            "client_secret = \"back\\\\slash\"\n"
            "redirect = \"line\\nfeed\"\n"
            "token = \"\\u0001\"\n"
            "\n");

  const auto empty = credentials_block(MastodonCredentials{});
  ASSERT_TRUE(empty);
  // Eight line feeds: one for the lead-in, one for the table header, five for the keys and one for
  // the closing empty line. Empty values therefore still get their own key lines.
  EXPECT_EQ(std::count(empty->begin(), empty->end(), '\n'), 8);
  EXPECT_TRUE(empty->ends_with("token = \"\"\n\n"));
}

TEST(CredentialsBlock, AValueTomlCannotHoldFailsWithoutShowingIt) {
  // "secret" fills bytes 0 to 5, so the invalid 0xFF sits at byte 6, the offset in the message.
  // The message names the key but leaves the value out, since it may be a real secret.
  const MastodonCredentials credentials{"https://m.example", "id", "secret\xff", "oob", "tok"};
  const auto block = credentials_block(credentials);
  ASSERT_FALSE(block);
  EXPECT_EQ(debug_text(block.error()),
            "TomlWriteError { message: \"value of client_secret: not valid UTF-8 at byte 6\" }");
}

TEST(CredentialsBlock, ReadsBackThroughTheConfiguration) {
  const MastodonCredentials credentials{"https://m.example/", "quote\"d 'single'",
                                        "back\\slash\ttab", "line\nfeed\r\n", "\x01\x7f\u00e9"};
  auto block = credentials_block(credentials);
  ASSERT_TRUE(block);
  // The lead-in line is for the user, not for the file.
  const std::string key_lines = block->substr(block->find("[mastodon]"));
  // The other tables come first because the block is meant for the end of the file. There its
  // [mastodon] header ends the table before it, so the keys cannot land in [quillpost].
  const std::string file =
      "[twitter]\nusername = \"u\"\nconsumer_key = \"a\"\n"
      "consumer_secret = \"b\"\naccess_key = \"c\"\naccess_secret = \"d\"\n"
      "[quillpost]\nlast_tweet_path = \"l\"\ncache_path = \"c\"\n" +
      key_lines;
  const auto config = parse_config(file);
  ASSERT_TRUE(config) << config.error().message;
  EXPECT_EQ(config->mastodon.base, credentials.base);
  EXPECT_EQ(config->mastodon.client_id, credentials.client_id);
  EXPECT_EQ(config->mastodon.client_secret, credentials.client_secret);
  EXPECT_EQ(config->mastodon.redirect, credentials.redirect);
  EXPECT_EQ(config->mastodon.token, credentials.token);

  // Appended to a file that already has the table, the file no longer loads.
  EXPECT_FALSE(parse_config(file + key_lines));
}

}  // namespace
}  // namespace quillpost
