/*
 * Checks how a tweet's text becomes the text of a status, from the building blocks up. The first
 * two tests cover plain substitution: one pattern at a time, then a whole map in a single pass.
 * The last covers the full composition, which decodes character entities, expands short links and
 * then rewrites mentions. That order shows in the results, because each step works on what the
 * previous one produced.
 */
#include "quillpost/relay/status_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillpost {
namespace {

TEST(ReplaceAll, ReplacesEveryOccurrenceOnce) {
  struct Case {
    std::string text, pattern, replacement, expected;
  };
  // The search resumes after each match: in "aaa" the first two letters become "b" and the last
  // one stays, giving "ba". Inserted text is not searched again, so a replacement may contain the
  // pattern. An empty pattern matches before each character and at the end, and a character of
  // several bytes is not split.
  const Case cases[] = {
      {"aaa", "aa", "b", "ba"},
      {"abab", "ab", "abab", "abababab"},
      {"see https://t.co/m here", "https://t.co/m", "", "see  here"},
      {"Abc abc", "a", "x", "Abc xbc"},
      {"abc", "x", "y", "abc"},
      {"", "a", "b", ""},
      {"abc", "", "-", "-a-b-c-"},
      {"\u00E9\U0001F600", "", "-", "-\u00E9-\U0001F600-"},
      {"", "", "-", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.pattern + " / " + c.replacement);
    EXPECT_EQ(replace_all(c.text, c.pattern, c.replacement), c.expected);
  }
}

TEST(ApplyReplacements, OnePassWithTheLongestKeyAtEachPosition) {
  struct Case {
    std::string text;
    ReplacementMap map;
    std::string expected;
  };
  // In "abcab" both keys fit at the start and the longer "abc" wins, giving "2", then "ab" gives
  // "1". In "ab" the inserted "b" is not replaced again, so the result is "bc" and not "cc". An
  // empty key has no effect.
  const Case cases[] = {
      {"abcab", {{"ab", "1"}, {"abc", "2"}}, "21"},
      {"ab", {{"a", "b"}, {"b", "c"}}, "bc"},
      {"aa", {{"", "x"}, {"a", "b"}}, "bb"},
      // "\xA9" is the second byte of "é": characters are copied whole.
      {"\u00E9", {{"\xA9", "x"}}, "\u00E9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(apply_replacements(c.text, c.map), c.expected);
  }
}

// One tweet and the status text expected from it. Links and mentions are given apart from the
// text, so a case can list a name twice or leave out one that the text contains.
struct ComposeCase {
  const char* name;
  std::string text;
  std::vector<TweetLink> links;
  std::vector<std::string> mentions;
  std::string expected;
};

TweetRecord make_tweet(const ComposeCase& c) {
  TweetRecord tweet;
  tweet.text = c.text;
  // The order of the links is kept, since the last entry wins when a short link is listed twice.
  tweet.entities.urls = c.links;
  for (const std::string& name : c.mentions) tweet.entities.user_mentions.push_back({name});
  return tweet;
}

// Decoding works on the whole text or not at all: &apos; makes it fail, so &lt; stays encoded too,
// yet links are still expanded. Because decoding comes first, entities inside an expanded address
// are left as they are.
TEST(ComposeStatusText, DecodesThenExpandsLinksThenRewritesMentions) {
  const ComposeCase cases[] = {
      {"no entities, still decoded",
       "Tom &amp; Jerry \U0001F600",
       {},
       {},
       "Tom & Jerry \U0001F600"},
      {"decoding failure keeps the text",
       "&lt;3 it&apos;s https://t.co/a",
       {{"https://t.co/a", "https://a.example/"}},
       {},
       "&lt;3 it&apos;s https://a.example/"},
      {"absent expanded_url passed over",
       "https://t.co/a https://t.co/b https://t.co/c",
       {{"https://t.co/a", std::nullopt}, {"https://t.co/b", "https://b.example/"}},
       {},
       "https://t.co/a https://b.example/ https://t.co/c"},
      {"repeated short link: last entry wins",
       "https://t.co/a and https://t.co/a",
       {{"https://t.co/a", "https://one.example/"}, {"https://t.co/a", "https://two.example/"}},
       {},
       "https://two.example/ and https://two.example/"},
      {"address with & leaves the text decoded",
       "Tom &amp; Jerry https://t.co/a",
       {{"https://t.co/a", "https://x.example/?a=1&b=2"}},
       {},
       "Tom & Jerry https://x.example/?a=1&b=2"},
      {"expanded address never decoded",
       "&lt; https://t.co/a",
       {{"https://t.co/a", "https://x.example/?q=&lt;"}},
       {},
       "< https://x.example/?q=&lt;"},
      {"short link that begins a longer one",
       "https://t.co/abc https://t.co/ab",
       {{"https://t.co/ab", "https://ab.example/"}, {"https://t.co/abc", "https://abc.example/"}},
       {},
       "https://abc.example/ https://ab.example/"},
      {"expansion holding another short link",
       "https://t.co/a https://t.co/b",
       {{"https://t.co/a", "https://x.example/https://t.co/b"},
        {"https://t.co/b", "https://b.example/"}},
       {},
       "https://x.example/https://t.co/b https://b.example/"},
      {"ann and anna both listed",
       "@ann @anna",
       {},
       {"ann", "anna"},
       "@ann@twitter.com @anna@twitter.com"},
      {"anna and ann both listed",
       "@anna @ann",
       {},
       {"anna", "ann"},
       "@anna@twitter.com @ann@twitter.com"},
      {"unlisted longer names untouched",
       "@annabel @ann_b @ann2 @ann, @ann",
       {},
       {"ann"},
       "@annabel @ann_b @ann2 @ann@twitter.com, @ann@twitter.com"},
      {"listed twitter leaves the suffix alone",
       "@ann @twitter",
       {},
       {"ann", "twitter"},
       "@ann@twitter.com @twitter@twitter.com"},
      {"case-differing mention untouched", "@Ann @ANN", {}, {"ann"}, "@Ann @ANN"},
      {"screen name listed twice", "@ann", {}, {"ann", "ann"}, "@ann@twitter.com"},
      {"mention inside an e-mail address",
       "mail bob@ann.example",
       {},
       {"ann"},
       "mail bob@ann@twitter.com.example"},
      {"mention inside an expanded link",
       "see https://t.co/p",
       {{"https://t.co/p", "https://social.example/@ann"}},
       {"ann"},
       "see https://social.example/@ann@twitter.com"},
  };
  for (const ComposeCase& c : cases) {
    // The case name appears in a failure message and tells which row of the table was being
    // checked.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(compose_status_text(make_tweet(c)), c.expected);
  }
}

}  // namespace
}  // namespace quillpost
