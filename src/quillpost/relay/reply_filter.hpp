// Which tweets the relay skips: replies to other accounts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quillpost/twitter/tweet.hpp"

namespace quillpost {

// The full Unicode lower-case mapping of text in the root locale (so "İ" becomes "i̇" and a
// final capital sigma "ς" whatever the process's locale), or none when text is not valid UTF-8.
[[nodiscard]] std::optional<std::string> unicode_lowercase(std::string_view text);

// True when the tweet answers an account other than username: its in_reply_to_screen_name is
// present and differs from username once both are lower-cased. A reply to the account itself,
// in whatever letter case, is not. A name that is not valid UTF-8 is compared byte for byte.
[[nodiscard]] bool is_reply_to_other_account(const TweetRecord& tweet, std::string_view username);

}  // namespace quillpost
