// One tweet object of the Twitter API v1.1 read into a TweetRecord.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>

#include "quillpost/twitter/tweet.hpp"

namespace quillpost::twitter {

// The tweet that value describes. Fails with the reason (without position)
// when a required key is missing or of the wrong type, when no text key is
// there ("Tweet missing text field"), or when a media type is unknown.
[[nodiscard]] std::expected<TweetRecord, std::string> decode_tweet(const nlohmann::json& value);

}  // namespace quillpost::twitter
