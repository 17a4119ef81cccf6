/*
 * Picks the address to download for one media entry. A photo is answered from its own field, and
 * each other type goes through its variant list, where the first plain MP4 wins. Both failures
 * carry media.url, so a caller can tell which entry was dropped.
 */
#include "quillpost/relay/media_source.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "quillpost/ascii.hpp"

namespace quillpost {

namespace {

// Equal to "video/mp4" but for the case of ASCII letters; a type with parameters never is.
bool is_plain_mp4(std::string_view content_type) {
  constexpr std::string_view mp4 = "video/mp4";
  // Ranges of different length are unequal, so "video/mp4;x" (11 characters against 9) fails. Only
  // the left side is folded, so the constant must stay lower-case.
  return std::ranges::equal(content_type, mp4, [](char a, char b) { return ascii_lower(a) == b; });
}

std::unexpected<DynamicErrorPtr> failure(std::string message) {
  return std::unexpected<DynamicErrorPtr>(std::make_unique<QuillpostError>(std::move(message)));
}

}  // namespace

std::expected<std::string, DynamicErrorPtr> media_source_url(const TweetMedia& media) {
  // Tested before the variants, because a photo without a variant list must not fail.
  if (media.type == MediaType::photo) return media.media_url_https;
  if (!media.variants) {
    return failure(
        fmt::format("Media Type for {} is video but does not contain any video_info", media.url));
  }
  const auto mp4 = std::ranges::find_if(*media.variants, [](const MediaVariant& variant) {
    return is_plain_mp4(variant.content_type);
  });
  if (mp4 == media.variants->end()) {
    return failure(
        fmt::format("Media Type for {} is video but no mp4 file URL is available", media.url));
  }
  return mp4->url;
}

}  // namespace quillpost
