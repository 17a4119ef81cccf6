/*
 * Builds the status text and holds the two replacement routines behind it. Links and mentions are
 * each turned into a map and handed to a single-pass scanner that tries all keys at every
 * position. Plain removal or substitution of one pattern goes through a separate search loop. Both
 * routines write to a new string and never rescan what they inserted.
 */
#include "quillpost/relay/status_text.hpp"

#include <algorithm>
#include <vector>

#include "quillpost/ascii.hpp"
#include "quillpost/html_entities.hpp"
#include "quillpost/utf8.hpp"

namespace quillpost {
namespace {

bool is_name_character(char c) { return is_ascii_alnum(c) || c == '_'; }

bool key_ends_at(std::string_view text, std::size_t end, KeyEnd key_end) {
  // The end test comes before text[end], which would otherwise read past the view. Bytes outside
  // ASCII are not name characters, so "@ann" also ends before "é".
  return key_end == KeyEnd::anywhere || end == text.size() || !is_name_character(text[end]);
}

}  // namespace

std::string compose_status_text(const TweetRecord& tweet) {
  // The service HTML-escapes the tweet's text but not the addresses and screen
  // names of its entities, so only the text itself is decoded.
  auto decoded = unescape_html(tweet.text);
  std::string text = decoded ? *std::move(decoded) : tweet.text;
  text = expand_short_links(text, tweet.entities.urls);
  return rewrite_mentions(text, tweet.entities.user_mentions);
}

std::string expand_short_links(std::string_view text, std::span<const TweetLink> links) {
  ReplacementMap map;
  for (const TweetLink& link : links) {
    // A link without an expansion gets no key and therefore stays in the text as it was.
    if (link.expanded_url) map.insert_or_assign(link.url, *link.expanded_url);
  }
  return apply_replacements(text, map);
}

std::string rewrite_mentions(std::string_view text, std::span<const TweetMention> mentions) {
  ReplacementMap map;
  for (const TweetMention& mention : mentions) {
    std::string key = "@" + mention.screen_name;
    std::string value = key + "@" + std::string(twitter_web_domain);
    map.insert_or_assign(std::move(key), std::move(value));
  }
  return apply_replacements(text, map, KeyEnd::name_end);
}

std::string apply_replacements(std::string_view text, const ReplacementMap& map, KeyEnd key_end) {
  // Pointers into the map avoid copying the strings; they stay valid because the map is not
  // changed here.
  std::vector<const ReplacementMap::value_type*> pairs;
  for (const auto& pair : map) {
    if (!pair.first.empty()) pairs.push_back(&pair);
  }
  // Longest first, so the first key that fits at a position is the longest one.
  std::ranges::stable_sort(pairs, std::greater{},
                           [](const auto* pair) { return pair->first.size(); });

  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::string_view rest = text.substr(pos);
    const auto match = std::ranges::find_if(pairs, [&](const auto* pair) {
      // The prefix test runs first, which guarantees that the end position lies within text. If a
      // longer key fails the end rule, shorter ones are still tried.
      return rest.starts_with(pair->first) && key_ends_at(text, pos + pair->first.size(), key_end);
    });
    if (match != pairs.end()) {
      out += (*match)->second;
      pos += (*match)->first.size();
    } else {
      // Copying a whole character keeps the next search position off the middle of a UTF-8
      // sequence.
      const std::size_t length = loose_char_length(text, pos);
      out.append(text.substr(pos, length));
      pos += length;
    }
  }
  return out;
}

std::string replace_all(std::string_view text, std::string_view pattern,
                        std::string_view replacement) {
  std::string out;
  if (pattern.empty()) {
    // Room for a replacement before each byte and one at the end: "ab" with "-" gives "-a-b-", 2 +
    // 1 * 3 = 5 bytes. Multi-byte characters need less.
    out.reserve(text.size() + replacement.size() * (text.size() + 1));
    std::size_t pos = 0;
    out.append(replacement);
    while (pos < text.size()) {
      const std::size_t length = loose_char_length(text, pos);
      out.append(text.substr(pos, length));
      out.append(replacement);
      pos += length;
    }
    return out;
  }
  out.reserve(text.size());
  std::size_t pos = 0;
  for (std::size_t found = text.find(pattern); found != std::string_view::npos;
       found = text.find(pattern, pos)) {
    out.append(text.substr(pos, found - pos));
    out.append(replacement);
    // Resuming after the match keeps matches from overlapping: replacing "aa" by "b" in "aaa"
    // gives "ba".
    pos = found + pattern.size();
  }
  // Copies the tail after the last match, or the whole text when there was none.
  out.append(text.substr(pos));
  return out;
}

}  // namespace quillpost
