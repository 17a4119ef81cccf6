/*
 * Decodes JSON reply bodies into values or errors, without letting a parser exception out. The
 * registration calls use the object parser and the required-member reader directly and wrap the
 * messages themselves. For replies that carry an id, decode_reply_id combines both and chooses
 * between the instance's own error and a decoding error.
 */
#include "quillpost/mastodon/reply.hpp"

#include <fmt/format.h>

namespace quillpost {

namespace {

// nlohmann's messages start with "[json.exception.parse_error.101] "; the
// bracketed identifier means nothing to a user.
std::string json_message(const nlohmann::json::exception& error) {
  // The view points into the exception's text, so the result is copied out before returning. With
  // no closing "] " the message stays whole.
  std::string_view text = error.what();
  if (text.starts_with('[')) {
    const auto end = text.find("] ");
    if (end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

// Absent and null both give an empty optional, which is a success; only a member of another type
// is an error.
std::expected<std::optional<std::string>, std::string> optional_text(const nlohmann::json& object,
                                                                     const char* key) {
  const auto member = object.find(key);
  if (member == object.end() || member->is_null()) return std::nullopt;
  if (!member->is_string())
    return std::unexpected(fmt::format("invalid type for `{}`, expected a string", key));
  return member->get<std::string>();
}

}  // namespace

std::expected<nlohmann::json, std::string> parse_json_object(std::string_view body) {
  try {
    auto value = nlohmann::json::parse(body);
    // Valid JSON that is not an object is refused here, so member lookups can rely on one: "[]"
    // gives "invalid type: array, expected a map".
    if (!value.is_object()) {
      return std::unexpected(fmt::format("invalid type: {}, expected a map", value.type_name()));
    }
    return value;
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(json_message(error));
  }
}

std::expected<std::string, std::string> required_text(const nlohmann::json& object,
                                                      std::string_view key) {
  const auto member = object.find(key);
  if (member == object.end()) return std::unexpected(fmt::format("missing field `{}`", key));
  if (!member->is_string()) {
    return std::unexpected(
        fmt::format("invalid type: {} for `{}`, expected a string", member->type_name(), key));
  }
  return member->get<std::string>();
}

std::expected<std::string, MastodonError> decode_reply_id(std::string_view body) {
  auto object = parse_json_object(body);
  if (!object) return std::unexpected(MastodonJsonError{std::move(object.error())});
  auto id = required_text(*object, "id");
  if (id) return std::move(*id);
  auto error = optional_text(*object, "error");
  auto description = optional_text(*object, "error_description");
  // This tests that both members were readable, not that they are present. So {"error":"x"} and
  // even {} become an API error with empty optionals, while {"error":5} reports the problem with
  // `id` instead.
  if (error && description) {
    return std::unexpected(MastodonApiError{std::move(*error), std::move(*description)});
  }
  return std::unexpected(MastodonJsonError{std::move(id.error())});
}

}  // namespace quillpost
