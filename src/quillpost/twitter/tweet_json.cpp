/*
 * Decodes one parsed JSON tweet into a TweetRecord, checking the presence and type of what it
 * reads. decode_tweet first runs check_required_keys, then reads the text, the reply name, the
 * entities and the media through small helpers. The helpers return a value or a reason text, and
 * the first failure goes up unchanged and ends the decoding. A path such as entities.urls[0] is
 * handed down along the way so that the reason can name the member at fault.
 */
#include "quillpost/twitter/tweet_json.hpp"

#include <fmt/format.h>

#include <string_view>

namespace quillpost::twitter {

namespace {

using nlohmann::json;
template <typename T>
using Result = std::expected<T, std::string>;

// Returns the bare unexpected, which converts to a Result of any type, so a decoder can return it
// directly. An empty path leaves the "for" part out. A number where a string belongs reads
// "invalid type: number, expected a string for `entities.urls[0].url`".
std::unexpected<std::string> invalid_type(const json& value, std::string_view expected,
                                          std::string_view path) {
  std::string reason = fmt::format("invalid type: {}, expected {}", value.type_name(), expected);
  if (!path.empty()) reason += fmt::format(" for `{}`", path);
  return std::unexpected(std::move(reason));
}

// An empty path stands for the tweet itself: "" and "entities" give "entities", while "entities"
// and "urls" give "entities.urls".
std::string child_path(std::string_view path, std::string_view key) {
  return path.empty() ? std::string(key) : fmt::format("{}.{}", path, key);
}

// The member key of object; absent fails.
Result<const json*> required(const json& object, std::string_view key, std::string_view path) {
  // The pointer returned refers into object, so object must outlive it. A member that is JSON null
  // counts as found here and is then refused by the caller's type check.
  const auto found = object.find(key);
  if (found == object.end()) {
    return std::unexpected(fmt::format("missing field `{}`", child_path(path, key)));
  }
  return &*found;
}

// The member key of object; null when it is absent or JSON null.
const json* optional(const json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return nullptr;
  return &*found;
}

// Compares the exact type tag. nlohmann has separate tags for signed and unsigned integers, so
// this suits strings and arrays, and check_required_keys tests numbers with predicates instead.
Result<const json*> required_of(const json& object, std::string_view key, std::string_view path,
                                json::value_t type, std::string_view expected) {
  auto member = required(object, key, path);
  if (!member) return member;
  if ((*member)->type() != type) return invalid_type(**member, expected, child_path(path, key));
  return member;
}

Result<std::string> required_string(const json& object, std::string_view key,
                                    std::string_view path) {
  auto member = required_of(object, key, path, json::value_t::string, "a string");
  if (!member) return std::unexpected(std::move(member.error()));
  return (*member)->get<std::string>();
}

Result<std::optional<std::string>> optional_string(const json& object, std::string_view key,
                                                   std::string_view path) {
  // Absent and null both give an empty optional, but a value of another type is an error and is
  // not ignored. An empty string is a present value.
  const json* member = optional(object, key);
  if (member == nullptr) return std::nullopt;
  if (!member->is_string()) return invalid_type(*member, "a string", child_path(path, key));
  return member->get<std::string>();
}

// Each element of the array at object[key], read by decode_element.
template <typename T, typename Decode>
Result<std::vector<T>> required_list(const json& object, std::string_view key,
                                     std::string_view path, Decode decode_element) {
  const std::string list_path = child_path(path, key);
  auto member = required_of(object, key, path, json::value_t::array, "an array");
  if (!member) return std::unexpected(std::move(member.error()));
  std::vector<T> list;
  list.reserve((*member)->size());
  // Each element must be an object, which the decoders rely on when they look up members. The
  // index goes into the path, as in entities.urls[2]. An empty array gives an empty list; a
  // missing one fails.
  for (std::size_t i = 0; i < (*member)->size(); ++i) {
    const json& element = (**member)[i];
    const std::string element_path = fmt::format("{}[{}]", list_path, i);
    if (!element.is_object()) return invalid_type(element, "an object", element_path);
    auto decoded = decode_element(element, element_path);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    list.push_back(std::move(*decoded));
  }
  return list;
}

Result<TweetLink> decode_link(const json& value, std::string_view path) {
  TweetLink link;
  auto url = required_string(value, "url", path);
  if (!url) return std::unexpected(std::move(url.error()));
  link.url = std::move(*url);
  auto expanded = optional_string(value, "expanded_url", path);
  if (!expanded) return std::unexpected(std::move(expanded.error()));
  link.expanded_url = std::move(*expanded);
  return link;
}

Result<TweetMention> decode_mention(const json& value, std::string_view path) {
  auto screen_name = required_string(value, "screen_name", path);
  if (!screen_name) return std::unexpected(std::move(screen_name.error()));
  return TweetMention{std::move(*screen_name)};
}

Result<MediaVariant> decode_variant(const json& value, std::string_view path) {
  MediaVariant variant;
  auto content_type = required_string(value, "content_type", path);
  if (!content_type) return std::unexpected(std::move(content_type.error()));
  variant.content_type = std::move(*content_type);
  auto url = required_string(value, "url", path);
  if (!url) return std::unexpected(std::move(url.error()));
  variant.url = std::move(*url);
  return variant;
}

Result<MediaType> decode_media_type(const json& value, std::string_view path) {
  auto type = required_string(value, "type", path);
  if (!type) return std::unexpected(std::move(type.error()));
  // The comparison is exact. A type outside these three fails the media entry, with it the tweet
  // and, through decode_tweets, the whole page.
  if (*type == "photo") return MediaType::photo;
  if (*type == "video") return MediaType::video;
  if (*type == "animated_gif") return MediaType::animated_gif;
  return std::unexpected(
      fmt::format("unknown variant `{}` for `{}`, expected one of `photo`, `video`, `animated_gif`",
                  *type, child_path(path, "type")));
}

Result<TweetMedia> decode_media(const json& value, std::string_view path) {
  TweetMedia media;
  auto type = decode_media_type(value, path);
  if (!type) return std::unexpected(std::move(type.error()));
  media.type = *type;
  auto media_url = required_string(value, "media_url_https", path);
  if (!media_url) return std::unexpected(std::move(media_url.error()));
  media.media_url_https = std::move(*media_url);
  auto url = required_string(value, "url", path);
  if (!url) return std::unexpected(std::move(url.error()));
  media.url = std::move(*url);
  // Absent or null video_info leaves variants unset, which keeps such media apart from media whose
  // variants list is empty. Once video_info is there, its variants array is required.
  if (const json* video_info = optional(value, "video_info")) {
    const std::string info_path = child_path(path, "video_info");
    if (!video_info->is_object()) return invalid_type(*video_info, "an object", info_path);
    auto variants = required_list<MediaVariant>(*video_info, "variants", info_path, decode_variant);
    if (!variants) return std::unexpected(std::move(variants.error()));
    media.variants = std::move(*variants);
  }
  return media;
}

// full_text, else extended_tweet.full_text, else text; JSON null counts as absent.
Result<std::string> decode_text(const json& tweet) {
  // A source is passed over only when it is absent or null. An empty full_text is taken as the
  // text, and a full_text of the wrong type fails without trying the next source.
  auto full_text = optional_string(tweet, "full_text", "");
  if (!full_text) return std::unexpected(std::move(full_text.error()));
  if (*full_text) return std::move(**full_text);
  // An extended_tweet without a full_text does not fail; the search goes on to text.
  if (const json* extended = optional(tweet, "extended_tweet")) {
    if (!extended->is_object()) return invalid_type(*extended, "an object", "extended_tweet");
    auto extended_text = optional_string(*extended, "full_text", "extended_tweet");
    if (!extended_text) return std::unexpected(std::move(extended_text.error()));
    if (*extended_text) return std::move(**extended_text);
  }
  auto text = optional_string(tweet, "text", "");
  if (!text) return std::unexpected(std::move(text.error()));
  if (*text) return std::move(**text);
  return std::unexpected("Tweet missing text field");
}

// The keys that every tweet object carries, read or not, with their types.
Result<void> check_required_keys(const json& tweet) {
  struct Key {
    std::string_view name;
    bool (*fits)(const json&);
    std::string_view expected;
  };
  // nlohmann parses a non-negative integer as unsigned, a negative one as signed and one beyond 64
  // bits as a floating-point number, so -1 and 18446744073709551616 are both refused as id.
  // is_number_integer accepts signed and unsigned alike, so the counts may be negative.
  static constexpr Key keys[] = {
      {"created_at", [](const json& v) { return v.is_string(); }, "a string"},
      {"entities", [](const json& v) { return v.is_object(); }, "an object"},
      {"favorite_count", [](const json& v) { return v.is_number_integer(); }, "an integer"},
      {"id", [](const json& v) { return v.is_number_unsigned(); }, "an unsigned 64-bit integer"},
      {"retweet_count", [](const json& v) { return v.is_number_integer(); }, "an integer"},
      {"source", [](const json& v) { return v.is_string(); }, "a string"},
      {"truncated", [](const json& v) { return v.is_boolean(); }, "a boolean"},
  };
  // Checked in table order, so the first key at fault is the one reported.
  for (const auto& key : keys) {
    auto member = required(tweet, key.name, "");
    if (!member) return std::unexpected(std::move(member.error()));
    if (!key.fits(**member)) return invalid_type(**member, key.expected, key.name);
  }
  return {};
}

}  // namespace

std::expected<TweetRecord, std::string> decode_tweet(const json& value) {
  if (!value.is_object()) return invalid_type(value, "a tweet object", "");
  // Must come before the reads below: at("id") and at("entities") throw when the key is missing,
  // and the conversion of id relies on its unsigned type.
  if (auto keys = check_required_keys(value); !keys) return std::unexpected(keys.error());

  TweetRecord tweet;
  tweet.id = value.at("id").get<std::uint64_t>();
  auto text = decode_text(value);
  if (!text) return std::unexpected(std::move(text.error()));
  tweet.text = std::move(*text);
  auto reply_to = optional_string(value, "in_reply_to_screen_name", "");
  if (!reply_to) return std::unexpected(std::move(reply_to.error()));
  tweet.in_reply_to_screen_name = std::move(*reply_to);

  const json& entities = value.at("entities");
  auto urls = required_list<TweetLink>(entities, "urls", "entities", decode_link);
  if (!urls) return std::unexpected(std::move(urls.error()));
  tweet.entities.urls = std::move(*urls);
  auto mentions =
      required_list<TweetMention>(entities, "user_mentions", "entities", decode_mention);
  if (!mentions) return std::unexpected(std::move(mentions.error()));
  tweet.entities.user_mentions = std::move(*mentions);

  // Absent or null leaves extended_entities unset, while an object must hold a media array, though
  // that may be empty.
  if (const json* extended = optional(value, "extended_entities")) {
    if (!extended->is_object()) return invalid_type(*extended, "an object", "extended_entities");
    auto media = required_list<TweetMedia>(*extended, "media", "extended_entities", decode_media);
    if (!media) return std::unexpected(std::move(media.error()));
    tweet.extended_entities = TweetExtendedEntities{std::move(*media)};
  }
  return tweet;
}

}  // namespace quillpost::twitter
