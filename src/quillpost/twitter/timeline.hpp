// The one request of a relay pass to the Twitter API: a page of the user timeline.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "quillpost/error.hpp"
#include "quillpost/twitter/tweet.hpp"

namespace quillpost::twitter {

inline constexpr std::string_view twitter_api_root = "https://api.twitter.com";

// Up to 200 tweets of username newer than last_id (all when none), replies
// included and retweets excluded, newest first, from one signed GET of
// api_root + "/1.1/statuses/user_timeline.json". Fails with a TwitterError
// (the reply's failures, or "Network error: ..."). A client that cannot be set
// up ends the run.
[[nodiscard]] std::expected<std::vector<TweetRecord>, DynamicErrorPtr> fetch_timeline(
    std::string_view username, const TwitterCredentials& credentials,
    std::optional<std::uint64_t> last_id, std::string_view api_root = twitter_api_root);

}  // namespace quillpost::twitter
