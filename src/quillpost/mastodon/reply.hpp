// Reading the instance's JSON replies.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "quillpost/mastodon/error.hpp"

namespace quillpost {

// The body as a JSON object, or the decoder's message.
[[nodiscard]] std::expected<nlohmann::json, std::string> parse_json_object(std::string_view body);

// The text member key of object, or the decoder's message ("missing field `key`"...).
[[nodiscard]] std::expected<std::string, std::string> required_text(const nlohmann::json& object,
                                                                    std::string_view key);

// A reply that must be a record with a text `id` (a status, an attachment).
// Otherwise the instance's error record when the body is one, else the
// decoding error.
[[nodiscard]] std::expected<std::string, MastodonError> decode_reply_id(std::string_view body);

}  // namespace quillpost
