/*
 * Runs whole relay passes against fake Twitter and Mastodon servers and compares three results:
 * the requests received, the text printed and the id left in the state file. Most tests call
 * relay_new_tweets in the test process through a fixture that turns a fatal error into text. The
 * last test starts the runner program instead, since exit status and the choice of output stream
 * can only be seen from outside. Together they pin down the order of a pass: read the stored id,
 * fetch, post from the oldest tweet on, and store each id after its post.
 */
#include "quillpost/relay/relay.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/binary_runner.hpp"
#include "support/fake_services.hpp"
#include "support/temp_dir.hpp"

namespace quillpost {
namespace {

using nlohmann::json;
using test::tweet_json;

// Gives each test its own directory, state path and servers, so no stored id or recorded request
// carries over from one test to the next.
class RelayPass : public testing::Test {
 protected:
  // Built anew on each call, so a test can change its copy before passing it to run(). The capital
  // in "Alice" matters: tests check that replies match it in another case and that messages show
  // it unchanged.
  Config config() const {
    Config config;
    config.twitter = {"Alice", "ck", "cs", "ak", "as"};
    config.mastodon = {mastodon_.base(), "id", "secret", "urn:ietf:wg:oauth:2.0:oob", "token"};
    config.quillpost = {state_path_, dir_.file("cache")};
    return config;
  }

  // Runs a pass; returns what it printed, or the fatal message after "fatal: ".
  std::string run(Config config) {
    StringOutput out;
    try {
      relay_new_tweets(std::move(config), out, RelayOptions{twitter_.api_root()});
    } catch (const FatalError& failure) {
      // Text printed before the failure is kept in front, so one comparison covers both the output
      // and the error.
      return out.text() + "fatal: " + failure.message();
    }
    return out.text();
  }
  std::string run() { return run(config()); }

  std::vector<std::string> posted_texts() const {
    std::vector<std::string> texts;
    for (const auto& post : mastodon_.posts()) texts.push_back(post.at("status"));
    return texts;
  }

  // Must stay above state_path_, whose initializer calls dir_.file(): members are initialized in
  // the order of their declaration.
  test::TempDir dir_;
  std::string state_path_ = dir_.file("last_tweet");
  test::FakeTwitter twitter_;
  test::FakeMastodon mastodon_;
};

TEST_F(RelayPass, FirstPassPostsThePageOldestFirstAndStoresEachId) {
  // The page is in Twitter's order, newest first, while the posts are expected the other way
  // round.
  twitter_.set_page(
      {tweet_json(30, "third"), tweet_json(20, "second &amp; more"), tweet_json(10, "first")});
  EXPECT_EQ(run(), "");
  // Exactly one fetch is expected, without a since id because no state file exists yet.
  EXPECT_EQ(twitter_.since_ids(), std::vector<std::optional<std::string>>{std::nullopt});
  EXPECT_EQ(posted_texts(), (std::vector<std::string>{"first", "second & more", "third"}));
  // The media_ids list is sent even when it is empty.
  EXPECT_EQ(mastodon_.server().requests().at(0).body, R"({"status":"first","media_ids":[]})");
  EXPECT_EQ(test::read_file(state_path_), "30");
}

TEST_F(RelayPass, SinceIdComesFromTheWholeStateFile) {
  // Each row pairs the content of the state file with the since id sent to Twitter. A plus sign is
  // accepted and dropped. 18446744073709551615 is the largest 64-bit unsigned value; one more does
  // not fit, and the pass then runs as if nothing were stored.
  const std::pair<std::string, std::optional<std::string>> rows[] = {
      {"42", "42"},
      {"+5", "5"},
      {"0", "0"},
      {"42\n", std::nullopt},
      {" 42", std::nullopt},
      {"-1", std::nullopt},
      {"", std::nullopt},
      {"18446744073709551616", std::nullopt},
      {"18446744073709551615", "18446744073709551615"},
  };
  for (const auto& [content, since_id] : rows) {
    SCOPED_TRACE(content);
    // A new server per row keeps the list of since ids down to the single request of that row.
    test::FakeTwitter twitter;
    dir_.write("last_tweet", content);
    StringOutput out;
    relay_new_tweets(config(), out, RelayOptions{twitter.api_root()});
    EXPECT_EQ(twitter.since_ids(), std::vector<std::optional<std::string>>{since_id});
  }
}

TEST_F(RelayPass, EmptyPagePrintsTheNoticeAndLeavesNoState) {
  EXPECT_EQ(run(), "Nothing to retrieve since last time, exiting\u2026\n");
  EXPECT_FALSE(std::filesystem::exists(state_path_));
  EXPECT_TRUE(mastodon_.posts().empty());
}

// A reply to the configured account counts as part of a thread, whatever the case of the name.
// Tweet 50 is the newest but is skipped, so the stored id stays at 40, the newest one posted.
TEST_F(RelayPass, RepliesToOtherAccountsAreSkippedAndNeverStored) {
  twitter_.set_page({
      tweet_json(50, "to bob", "bob"),
      tweet_json(40, "to myself in lower case", "alice"),
      tweet_json(30, "thread", "Alice"),
      tweet_json(20, "to carol", "carol"),
      tweet_json(10, "plain"),
  });
  EXPECT_EQ(run(), "");
  EXPECT_EQ(posted_texts(),
            (std::vector<std::string>{"plain", "thread", "to myself in lower case"}));
  EXPECT_EQ(test::read_file(state_path_), "40");
}

TEST_F(RelayPass, FailedPostEndsThePassWithThePreviousIdStored) {
  twitter_.set_page({tweet_json(5, "e"), tweet_json(4, "d"), tweet_json(3, "c"), tweet_json(2, "b"),
                     tweet_json(1, "a")});
  // Posts go out in the order 1, 2, 3, and the third is refused. The server has then recorded
  // three posts, the refused one included; tweets 4 and 5 are not tried, and 2 is the last id
  // stored.
  mastodon_.fail_posts_from(3);
  EXPECT_EQ(run(),
            "fatal: Cannot post the status to the Mastodon instance: "
            R"(Api { error: Some("Validation failed"), error_description: None })");
  EXPECT_EQ(mastodon_.posts().size(), 3u);
  EXPECT_EQ(test::read_file(state_path_), "2");
}

TEST_F(RelayPass, StateWriteFailureIsFatalAfterThePost) {
  twitter_.set_page({tweet_json(7, "posted")});
  // A regular file used as a directory in the second path makes the write fail with a different
  // error than the directory in the first.
  const auto file = dir_.write("regular", "");
  const std::pair<std::string, std::string> rows[] = {
      {dir_.file("a-directory"), "Is a directory (os error 21)"},
      {file + "/last_tweet", "Not a directory (os error 20)"},
  };
  std::filesystem::create_directory(dir_.file("a-directory"));
  for (const auto& [path, error] : rows) {
    SCOPED_TRACE(path);
    auto settings = config();
    settings.quillpost.last_tweet_path = path;
    EXPECT_EQ(run(settings), "fatal: Can\u2019t write the last tweet retrieved: " + error);
  }
  // One post per row shows that the status was already out when storing its id failed.
  EXPECT_EQ(posted_texts(), (std::vector<std::string>{"posted", "posted"}));
}

TEST_F(RelayPass, FetchFailureNamesTheUsernameAsConfigured) {
  twitter_.set_reply(404, "");
  // An id from an earlier pass must survive a failed fetch unchanged.
  dir_.write("last_tweet", "9");
  EXPECT_EQ(run(),
            "fatal: Something went wrong when trying to retrieve Alice\u2019s timeline: "
            "Error status received: 404 Not Found");
  EXPECT_TRUE(mastodon_.posts().empty());
  EXPECT_EQ(test::read_file(state_path_), "9");
}

// The photo is downloaded, uploaded and attached. The video has no video_info, so it is reported
// in the output while the status is still posted.
TEST_F(RelayPass, MediaAreAttachedAndFailedOnesReported) {
  test::FakeServer media_host;
  media_host.on("GET", "/img/photo.png", [](const auto&, httplib::Response& response) {
    response.set_content("png bytes", "image/png");
  });
  mastodon_.server().on("POST", "/api/v1/media", [](const auto&, httplib::Response& response) {
    response.set_content(R"({"id":"m1"})", "application/json");
  });
  auto tweet = tweet_json(8, "look https://t.co/p and https://t.co/v");
  tweet["extended_entities"] = {
      {"media",
       {{{"type", "photo"},
         {"url", "https://t.co/p"},
         {"media_url_https", media_host.url("/img/photo.png")}},
        {{"type", "video"}, {"url", "https://t.co/v"}, {"media_url_https", "unused"}}}}};
  twitter_.set_page({tweet});

  EXPECT_EQ(run(),
            "Cannot get tweet media for https://t.co/v: Media Type for https://t.co/v is "
            "video but does not contain any video_info\n");
  const auto requests = mastodon_.server().requests();
  // One upload, then one status. The photo's short link is cut out, which leaves two spaces after
  // "look", and the failed video's link stays in the text.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].files.at(0).content, "png bytes");
  EXPECT_EQ(requests[1].body, R"({"status":"look  and https://t.co/v","media_ids":["m1"]})");
  // The cached copy of the photo is gone after the pass.
  EXPECT_FALSE(std::filesystem::exists(dir_.file("cache/photo.png")));
  EXPECT_EQ(test::read_file(state_path_), "8");
}

TEST_F(RelayPass, BaseEndingInSlashIsNotTrimmed) {
  twitter_.set_page({tweet_json(1, "x")});
  // The path is appended to the base as it stands, so a base ending in "/" yields a double slash,
  // and the fake server needs a handler for exactly that target.
  mastodon_.server().on("POST", "//api/v1/statuses", [](const auto&, httplib::Response& response) {
    response.set_content(R"({"id":"1"})", "application/json");
  });
  auto settings = config();
  settings.mastodon.base += "/";
  EXPECT_EQ(run(settings), "");
  EXPECT_EQ(mastodon_.server().requests().at(0).target, "//api/v1/statuses");
}

TEST(RelayProcess, EndsWithStatusZeroAfterTheNoticeAnd101AfterAFailedFetch) {
  test::TempDir dir;
  test::FakeTwitter twitter;
  test::FakeMastodon mastodon;
  const auto config =
      dir.write("quillpost.toml",
                fmt::format("[twitter]\nusername = \"Alice\"\nconsumer_key = \"a\"\n"
                            "consumer_secret = \"b\"\naccess_key = \"c\"\naccess_secret = \"d\"\n"
                            "[mastodon]\nbase = \"{}\"\nclient_id = \"i\"\nclient_secret = \"s\"\n"
                            "redirect = \"r\"\ntoken = \"t\"\n"
                            "[quillpost]\nlast_tweet_path = \"{}\"\ncache_path = \"{}\"\n",
                            mastodon.base(), dir.file("last_tweet"), dir.file("cache")));
  // The first entry is the program name, as in any argument list; the runner's own arguments
  // follow.
  const std::vector<std::string> argv = {"relay_runner", config, twitter.api_root()};

  const auto empty = test::run_program(QUILLPOST_RELAY_RUNNER, argv);
  EXPECT_EQ(empty.out, "Nothing to retrieve since last time, exiting\u2026\n");
  EXPECT_EQ(empty.err, "");
  EXPECT_EQ(empty.status, 0);

  // The same arguments are used again, so only the server's reply differs between the two runs.
  twitter.set_reply(503, "");
  const auto failed = test::run_program(QUILLPOST_RELAY_RUNNER, argv);
  EXPECT_EQ(failed.out, "");
  // The runner writes the bare message to standard error; the "fatal: " seen in other tests is
  // added by the fixture.
  EXPECT_EQ(failed.err,
            "Something went wrong when trying to retrieve Alice\u2019s timeline: "
            "Error status received: 503 Service Unavailable\n");
  EXPECT_EQ(failed.status, 101);
  // Neither an empty page nor a failed fetch creates the state file.
  EXPECT_FALSE(std::filesystem::exists(dir.file("last_tweet")));
}

}  // namespace
}  // namespace quillpost
