// The text of the Mastodon status that relays one tweet.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>

#include "quillpost/twitter/tweet.hpp"

namespace quillpost {

// The Twitter web domain that rewritten mentions point to.
inline constexpr std::string_view twitter_web_domain = "twitter.com";

// Key texts and the texts that replace them; inserting a key again replaces its value.
using ReplacementMap = std::map<std::string, std::string>;

// Where a key may end in the text.
enum class KeyEnd {
  anywhere,
  // Only before the end of the text or a character other than an ASCII letter,
  // digit or "_", so that a key never matches the beginning of a longer name.
  name_end,
};

// The status text of a tweet: its text with the HTML character references
// decoded (all, or none when one cannot be), then its short links expanded,
// then its listed mentions rewritten. Never fails.
[[nodiscard]] std::string compose_status_text(const TweetRecord& tweet);

// text with every short link whose entry has an expanded_url replaced by it;
// for a link listed twice the later entry wins.
[[nodiscard]] std::string expand_short_links(std::string_view text,
                                             std::span<const TweetLink> links);

// text with every "@<screen_name>" of a listed account (exact case, not followed
// by a letter, digit or "_") given the suffix "@" + twitter_web_domain.
[[nodiscard]] std::string rewrite_mentions(std::string_view text,
                                           std::span<const TweetMention> mentions);

// One pass over text: at each position the longest key that occurs there (and
// ends as key_end allows) is replaced; else one UTF-8 character is copied.
// Replaced text is not searched again; an empty key never matches.
[[nodiscard]] std::string apply_replacements(std::string_view text, const ReplacementMap& map,
                                             KeyEnd key_end = KeyEnd::anywhere);

// text with every non-overlapping occurrence of pattern, leftmost first,
// replaced; the inserted text is not searched again. An empty pattern occurs at
// every UTF-8 character boundary, both ends included.
[[nodiscard]] std::string replace_all(std::string_view text, std::string_view pattern,
                                      std::string_view replacement);

}  // namespace quillpost
