// The tweet records that the timeline fetch delivers and the relay reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillpost {

// The OAuth 1.0a user-context credentials of the timeline request.
struct TwitterCredentials {
  std::string consumer_key;
  std::string consumer_secret;
  std::string access_key;     // the access token
  std::string access_secret;  // the access token's secret
};

// A link entry: the short link as it stands in the text and the address it stands for.
struct TweetLink {
  std::string url;
  std::optional<std::string> expanded_url;  // JSON null or a missing key: none
};

struct TweetMention {
  std::string screen_name;
};

// One rendition of a video.
struct MediaVariant {
  std::string content_type;
  std::string url;
};

enum class MediaType { photo, video, animated_gif };

struct TweetMedia {
  MediaType type = MediaType::photo;
  std::string media_url_https;
  std::string url;  // the media's short link in the tweet's text
  std::optional<std::vector<MediaVariant>>
      variants;  // video_info.variants; none without video_info
};

struct TweetEntities {
  std::vector<TweetLink> urls;
  std::vector<TweetMention> user_mentions;
};

struct TweetExtendedEntities {
  std::vector<TweetMedia> media;
};

struct TweetRecord {
  std::uint64_t id = 0;
  std::string text;  // full_text, else extended_tweet.full_text, else text
  std::optional<std::string> in_reply_to_screen_name;
  TweetEntities entities;
  std::optional<TweetExtendedEntities> extended_entities;
};

}  // namespace quillpost
