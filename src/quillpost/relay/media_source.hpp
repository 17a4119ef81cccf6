// Which file the relay downloads for one media entry of a tweet.
#pragma once

#include <expected>
#include <string>

#include "quillpost/error.hpp"
#include "quillpost/twitter/tweet.hpp"

namespace quillpost {

// A photo's media_url_https; for a video or an animated GIF, the url of the first variant whose
// content type is "video/mp4" (ASCII letter case aside, no parameter), whatever its bitrate.
// Fails with a QuillpostError naming the entry's short link when there is no video_info or no
// such variant.
[[nodiscard]] std::expected<std::string, DynamicErrorPtr> media_source_url(const TweetMedia& media);

}  // namespace quillpost
