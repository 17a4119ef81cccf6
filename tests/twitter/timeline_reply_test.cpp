/*
 * Feeds read_timeline_reply a status, headers and a body held in memory and checks the
 * TimelinePage or TwitterError that comes back. The helpers build JSON tweets and pages, and
 * read_page runs the reader for the tests that expect success, while the failure table calls the
 * reader directly and compares message and kind. Its rows also pin the order of the checks: a
 * well-formed error document comes first whatever the status, then a bad status, then errors in
 * the page's JSON, and last the rate-limit headers. The final test needs no reply and looks at how
 * TwitterError itself prints.
 */
#include "quillpost/twitter/timeline_reply.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "quillpost/twitter/twitter_error.hpp"

namespace quillpost::twitter {
namespace {

using nlohmann::json;

// A tweet object with every key that a page requires.
json tweet(std::uint64_t id, std::string_view full_text) {
  // nlohmann reads a list of pairs that start with a string as an object. The empty lists are
  // spelled json::array() because bare braces would not give an empty array.
  return {
      {"created_at", "Wed Oct 10 20:19:24 +0000 2018"},
      {"id", id},
      {"id_str", std::to_string(id)},
      {"full_text", full_text},
      {"truncated", false},
      {"entities",
       {{"hashtags", json::array()}, {"urls", json::array()}, {"user_mentions", json::array()}}},
      {"source", "<a href=\"https://example.com\">app</a>"},
      {"in_reply_to_screen_name", nullptr},
      {"retweet_count", 0},
      {"favorite_count", 3},
  };
}

// dump() without an indent writes no line breaks, so a page is one line and columns can be worked
// out from its length. For "[{}]" the size is 4 and the last tweet's closing brace is at column 3,
// which is the size() - 1 used in the failure table.
std::string page(std::initializer_list<json> tweets) { return json(tweets).dump(); }

// Uses status 200 throughout. A failed read is recorded with ADD_FAILURE because GoogleTest's
// ASSERT macros can't be used in a function that returns a value; the empty page returned then
// lets the caller carry on to its own checks.
TimelinePage read_page(const std::string& body, const std::vector<net::Header>& headers = {}) {
  auto result = read_timeline_reply(200, headers, body);
  if (!result) {
    ADD_FAILURE() << display_text(*result.error());
    return {};
  }
  return std::move(*result);
}

TEST(TimelineReply, ReadsThePageInItsOrder) {
  // This id is above 2^53, so reading it through a double would round it to 1700000000000000000
  // and lose the final 2.
  json first = tweet(1'700'000'000'000'000'002, "Hi @bob https://t.co/a https://t.co/b");
  first["in_reply_to_screen_name"] = "bob";
  // The three entries cover an expanded_url that is a string, one that is null and one that is
  // missing. The last two must both be read as nullopt, and neither may drop its entry from the
  // list.
  first["entities"]["urls"] = {
      {{"url", "https://t.co/a"}, {"expanded_url", "https://example.com/a"}},
      {{"url", "https://t.co/b"}, {"expanded_url", nullptr}},
      {{"url", "https://t.co/c"}},
  };
  first["entities"]["user_mentions"] = {{{"screen_name", "bob"}, {"id", 7}}};
  // The id is 2^64 - 1, the largest std::uint64_t, which no signed 64-bit type can hold.
  json second = tweet(18'446'744'073'709'551'615u, "Pictures");
  // The photo has no video_info and the animated_gif has a null one; both must leave variants
  // unset. The video's second variant has no bitrate, which must not make the page fail.
  second["extended_entities"] = {
      {"media",
       {
           {{"type", "photo"},
            {"media_url_https", "https://pbs.example/p.jpg"},
            {"url", "https://t.co/p"}},
           {{"type", "video"},
            {"media_url_https", "https://pbs.example/v.jpg"},
            {"url", "https://t.co/v"},
            {"video_info",
             {{"variants",
               {{{"content_type", "video/mp4"},
                 {"url", "https://video.example/v.mp4"},
                 {"bitrate", 832000}},
                {{"content_type", "application/x-mpegURL"},
                 {"url", "https://video.example/v.m3u8"}}}}}}},
           {{"type", "animated_gif"},
            {"media_url_https", "https://pbs.example/g.jpg"},
            {"url", "https://t.co/g"},
            {"video_info", nullptr}},
       }},
  };

  const TimelinePage result = read_page(page({first, second}));
  // ASSERT rather than EXPECT, since the indexing below would run past the end of a shorter list.
  ASSERT_EQ(result.tweets.size(), 2u);
  const TweetRecord& a = result.tweets[0];
  EXPECT_EQ(a.id, 1'700'000'000'000'000'002u);
  EXPECT_EQ(a.text, "Hi @bob https://t.co/a https://t.co/b");
  EXPECT_EQ(a.in_reply_to_screen_name, "bob");
  ASSERT_EQ(a.entities.urls.size(), 3u);
  EXPECT_EQ(a.entities.urls[0].url, "https://t.co/a");
  EXPECT_EQ(a.entities.urls[0].expanded_url, "https://example.com/a");
  EXPECT_EQ(a.entities.urls[1].expanded_url, std::nullopt);
  EXPECT_EQ(a.entities.urls[2].expanded_url, std::nullopt);
  ASSERT_EQ(a.entities.user_mentions.size(), 1u);
  EXPECT_EQ(a.entities.user_mentions[0].screen_name, "bob");
  // A tweet without the extended_entities key gives an empty optional, not an object with an empty
  // media list.
  EXPECT_FALSE(a.extended_entities.has_value());

  const TweetRecord& b = result.tweets[1];
  EXPECT_EQ(b.id, 18'446'744'073'709'551'615u);
  EXPECT_EQ(b.in_reply_to_screen_name, std::nullopt);
  ASSERT_TRUE(b.extended_entities.has_value());
  const auto& media = b.extended_entities->media;
  ASSERT_EQ(media.size(), 3u);
  EXPECT_EQ(media[0].type, MediaType::photo);
  EXPECT_EQ(media[0].media_url_https, "https://pbs.example/p.jpg");
  EXPECT_EQ(media[0].url, "https://t.co/p");
  EXPECT_FALSE(media[0].variants.has_value());
  EXPECT_EQ(media[1].type, MediaType::video);
  ASSERT_TRUE(media[1].variants.has_value());
  ASSERT_EQ(media[1].variants->size(), 2u);
  EXPECT_EQ((*media[1].variants)[0].content_type, "video/mp4");
  EXPECT_EQ((*media[1].variants)[0].url, "https://video.example/v.mp4");
  EXPECT_EQ((*media[1].variants)[1].content_type, "application/x-mpegURL");
  EXPECT_EQ(media[2].type, MediaType::animated_gif);
  EXPECT_FALSE(media[2].variants.has_value());

  // No headers were passed, and -1 marks each missing value. A header that really says -1 gives
  // the same number, so the two can't be told apart afterwards.
  EXPECT_EQ(result.rate_limit.limit, -1);
  EXPECT_EQ(result.rate_limit.remaining, -1);
  EXPECT_EQ(result.rate_limit.reset, -1);
}

// The order is full_text, then extended_tweet.full_text, then text. A key that is missing or null
// passes the search on, but an empty string counts as a text and ends it: with full_text "" and
// text "short" the result is "".
TEST(TimelineReply, TakesTheTextFromTheFirstKeyThatHasOne) {
  struct Row {
    std::string name;
    json keys;  // the text keys of the tweet
    std::string text;
  };
  const Row rows[] = {
      {"full_text first",
       {{"full_text", "full"}, {"extended_tweet", {{"full_text", "ext"}}}, {"text", "short"}},
       "full"},
      {"extended_tweet next",
       {{"extended_tweet", {{"full_text", "ext"}}}, {"text", "short"}},
       "ext"},
      {"null full_text",
       {{"full_text", nullptr}, {"extended_tweet", {{"full_text", "ext"}}}},
       "ext"},
      {"extended_tweet without full_text",
       {{"extended_tweet", json::object()}, {"text", "short"}},
       "short"},
      {"text last", {{"text", "short"}}, "short"},
      {"empty full_text", {{"full_text", ""}, {"text", "short"}}, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    json value = tweet(5, "");
    // full_text has to go before the row's keys are merged in. If the "" from tweet() stayed, the
    // row that has nothing but text would give "" instead of "short".
    value.erase("full_text");
    value.update(row.keys);
    const TimelinePage result = read_page(page({value}));
    ASSERT_EQ(result.tweets.size(), 1u);
    EXPECT_EQ(result.tweets[0].text, row.text);
  }
}

TEST(TimelineReply, EmptyPageReadsTheRateLimitHeaders) {
  // The three spellings show that header names match without regard to case, and the blanks in the
  // body are plain JSON whitespace. A remaining count of 0 must stay 0 and not turn into the -1
  // for a missing header.
  const TimelinePage result = read_page(" [ ] ", {{"x-rate-limit-limit", "900"},
                                                  {"X-Rate-Limit-Remaining", "0"},
                                                  {"X-RATE-LIMIT-RESET", "1700000000"}});
  EXPECT_TRUE(result.tweets.empty());
  EXPECT_EQ(result.rate_limit.limit, 900);
  EXPECT_EQ(result.rate_limit.remaining, 0);
  EXPECT_EQ(result.rate_limit.reset, 1'700'000'000);
}

// Takes the tweet by value, so erasing the key leaves the caller's object as it was.
std::string without(json value, std::string_view key) {
  value.erase(key);
  return page({value});
}

// Each row names one reply and the exact text and kind it must give. Rows with two things wrong,
// such as a broken body with a broken header, show which check wins.
TEST(TimelineReply, FailuresGiveTheirTexts) {
  // A valid page, so a row that uses it can fail through its status or headers but not through its
  // body.
  const std::string ok_page = page({tweet(1, "a")});
  const std::string rate_limited = R"({"errors":[{"code":88,"message":"Rate limit exceeded"}]})";
  // With full_text erased there is no extended_tweet or text to fall back on, so the search for a
  // text runs out.
  json no_text = tweet(2, "");
  no_text.erase("full_text");
  // The type is "gif", while the accepted name is "animated_gif"; an unknown type fails the page
  // instead of being skipped.
  json gif = tweet(3, "x");
  gif["extended_entities"] = {
      {"media", {{{"type", "gif"}, {"media_url_https", "https://p/g"}, {"url", "https://t/g"}}}}};
  // Here video_info is an empty object. Unlike a null video_info, which counts as absent, an
  // object that is present must have variants.
  json null_variants = tweet(3, "x");
  null_variants["extended_entities"] = {{"media",
                                         {{{"type", "video"},
                                           {"media_url_https", "https://p/v"},
                                           {"url", "https://t/v"},
                                           {"video_info", json::object()}}}}};

  struct Row {
    std::string name;
    long status;
    std::vector<net::Header> headers;
    std::string body;
    std::string text;
    TwitterErrorKind kind;
  };
  const Row rows[] = {
      {"error document with status 200",
       200,
       {},
       R"({"errors":[{"code":34,"message":"Sorry, that page does not exist."}]})",
       "Errors returned by Twitter: #34: Sorry, that page does not exist.",
       TwitterErrorKind::error_document},
      {"two entries",
       401,
       {},
       R"({"errors":[{"message":"Invalid or expired token.","code":89},)"
       R"({"code":32,"message":"Could not authenticate you.","label":"x"}]})",
       "Errors returned by Twitter: #89: Invalid or expired token.,\n"
       "#32: Could not authenticate you.",
       TwitterErrorKind::error_document},
      {"empty error list",
       200,
       {},
       R"({"errors":[]})",
       "Errors returned by Twitter: ",
       TwitterErrorKind::error_document},
      {"rate limit with reset",
       429,
       {{"x-rate-limit-reset", "1700000000"}},
       rate_limited,
       "Rate limit reached, hold until 1700000000",
       TwitterErrorKind::rate_limit},
      {"rate limit among others",
       200,
       {{"X-Rate-Limit-Reset", "42"}},
       R"({"errors":[{"code":32,"message":"a"},{"code":88,"message":"b"}]})",
       "Rate limit reached, hold until 42",
       TwitterErrorKind::rate_limit},
      {"code 88 without reset",
       429,
       {{"X-Rate-Limit-Remaining", "0"}},
       rate_limited,
       "Errors returned by Twitter: #88: Rate limit exceeded",
       TwitterErrorKind::error_document},
      {"code 88 with a reset that is no integer",
       429,
       {{"X-Rate-Limit-Reset", "soon"}},
       rate_limited,
       "Error converting headers: the value \"soon\" of X-Rate-Limit-Reset is not a decimal "
       "integer",
       TwitterErrorKind::header_conversion},
      {"code 88 with a reset that is not ASCII",
       429,
       {{"X-Rate-Limit-Reset", "17\xc3\xa9"}},
       rate_limited,
       "Error decoding headers: the value of X-Rate-Limit-Reset is not visible ASCII text",
       TwitterErrorKind::header_decoding},
      {"not found",
       404,
       {},
       "<html>Not found</html>",
       "Error status received: 404 Not Found",
       TwitterErrorKind::bad_status},
      {"errors that are not a list",
       404,
       {},
       R"({"errors":"none"})",
       "Error status received: 404 Not Found",
       TwitterErrorKind::bad_status},
      {"entry without a message",
       500,
       {},
       R"({"errors":[{"code":131}]})",
       "Error status received: 500 Internal Server Error",
       TwitterErrorKind::bad_status},
      {"a page with a bad status",
       503,
       {},
       ok_page,
       "Error status received: 503 Service Unavailable",
       TwitterErrorKind::bad_status},
      {"status without a phrase",
       599,
       {},
       "",
       "Error status received: 599 <unknown status code>",
       TwitterErrorKind::bad_status},
      {"redirect",
       301,
       {{"Location", "https://elsewhere.example/"}},
       "",
       "Error status received: 301 Moved Permanently",
       TwitterErrorKind::bad_status},
      {"not JSON",
       200,
       {},
       "not json",
       "JSON deserialize error: syntax error while parsing value - invalid literal; last read: "
       "'no' at line 1 column 2",
       TwitterErrorKind::json},
      {"empty body",
       200,
       {},
       "",
       "JSON deserialize error: syntax error while parsing value - unexpected end of input; "
       "expected '[', '{', or a literal at line 1 column 0",
       TwitterErrorKind::json},
      {"syntax error on a later line",
       200,
       {},
       "[1,\n2,\n]",
       "JSON deserialize error: syntax error while parsing value - unexpected ']'; expected '[', "
       "'{', or a literal at line 3 column 1",
       TwitterErrorKind::json},
      {"an object",
       200,
       {},
       "\n {\"statuses\":[]}",
       "JSON deserialize error: invalid type: object, expected an array of tweets at line 2 "
       "column 2",
       TwitterErrorKind::json},
      {"tweet without text",
       200,
       {},
       page({tweet(1, "a"), no_text}),
       "JSON deserialize error: Tweet missing text field at line 1 column " +
           std::to_string(page({tweet(1, "a"), no_text}).size() - 1),
       TwitterErrorKind::json},
      {"unknown media type",
       200,
       {},
       page({gif}),
       "JSON deserialize error: unknown variant `gif` for `extended_entities.media[0].type`, "
       "expected one of `photo`, `video`, `animated_gif` at line 1 column " +
           std::to_string(page({gif}).size() - 1),
       TwitterErrorKind::json},
      {"video_info without variants",
       200,
       {},
       page({null_variants}),
       "JSON deserialize error: missing field `extended_entities.media[0].video_info.variants` "
       "at line 1 column " +
           std::to_string(page({null_variants}).size() - 1),
       TwitterErrorKind::json},
      {"missing created_at",
       200,
       {},
       without(tweet(1, "a"), "created_at"),
       "JSON deserialize error: missing field `created_at` at line 1 column " +
           std::to_string(without(tweet(1, "a"), "created_at").size() - 1),
       TwitterErrorKind::json},
      {"tweet on its line",
       200,
       {},
       "[\n 7 ,\n  {\"a\": [1, \"],\\\"\"]}\n]",
       "JSON deserialize error: invalid type: number, expected a tweet object at line 2 "
       "column 2",
       TwitterErrorKind::json},
      {"bad limit header",
       200,
       {{"X-Rate-Limit-Limit", "9x"}},
       ok_page,
       "Error converting headers: the value \"9x\" of X-Rate-Limit-Limit is not a decimal integer",
       TwitterErrorKind::header_conversion},
      {"control byte in remaining",
       200,
       {{"X-Rate-Limit-Remaining", "1\x01"}},
       "[]",
       "Error decoding headers: the value of X-Rate-Limit-Remaining is not visible ASCII text",
       TwitterErrorKind::header_decoding},
      {"reset out of range",
       200,
       {{"X-Rate-Limit-Reset", "99999999999999999999"}},
       "[]",
       "Error converting headers: the value \"99999999999999999999\" of X-Rate-Limit-Reset is "
       "out of range",
       TwitterErrorKind::header_conversion},
      {"empty header",
       200,
       {{"X-Rate-Limit-Reset", ""}},
       "[]",
       "Error converting headers: the value \"\" of X-Rate-Limit-Reset is not a decimal integer",
       TwitterErrorKind::header_conversion},
      {"bad JSON before bad headers",
       200,
       {{"X-Rate-Limit-Limit", "x"}},
       "[",
       "JSON deserialize error: syntax error while parsing value - unexpected end of input; "
       "expected '[', '{', or a literal at line 1 column 1",
       TwitterErrorKind::json},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Calls the reader directly, because read_page would record the expected error as a test
    // failure.
    auto result = read_timeline_reply(row.status, row.headers, row.body);
    // Ends the whole test rather than the row, since there is no error to look at when the read
    // succeeds.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(display_text(*result.error()), row.text);
    // The result holds its error through a base type, and kind() belongs to TwitterError. The
    // pointer form of dynamic_cast gives null for another type, which is checked before use.
    const auto* error = dynamic_cast<const TwitterError*>(result.error().get());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind(), row.kind);
  }
}

// A leading plus is accepted, although std::from_chars alone would reject it, and leading zeros
// don't switch to octal: "007" is 7.
TEST(TimelineReply, AcceptsSignedRateLimitValues) {
  const TimelinePage result = read_page("[]", {{"X-Rate-Limit-Limit", "+15"},
                                               {"X-Rate-Limit-Remaining", "-1"},
                                               {"X-Rate-Limit-Reset", "007"}});
  EXPECT_EQ(result.rate_limit.limit, 15);
  EXPECT_EQ(result.rate_limit.remaining, -1);
  EXPECT_EQ(result.rate_limit.reset, 7);
}

TEST(TwitterError, DebugNamesTheKindAndQuotesTheMessage) {
  // The message holds a real line break, as the text for an error document with two entries does.
  const TwitterError error(TwitterErrorKind::error_document,
                           "Errors returned by Twitter: #89: a,\n#32: b");
  // The debug form writes the line break as a backslash and n, so it stays on one line. The kind
  // prints as TwitterErrors, which is not the enumerator's name error_document, so renaming the
  // enumerator must not change this text.
  EXPECT_EQ(debug_text(error),
            "TwitterError { kind: TwitterErrors, message: \"Errors returned by Twitter: #89: "
            "a,\\n#32: b\" }");
  EXPECT_EQ(error.error_type_id(), typeid(TwitterError));
  // An error built from a kind and a message alone has no underlying cause to report.
  EXPECT_EQ(error.error_source(), nullptr);
}

}  // namespace
}  // namespace quillpost::twitter
