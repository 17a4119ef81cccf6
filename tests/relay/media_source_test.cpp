#include "quillpost/relay/media_source.hpp"

#include <gtest/gtest.h>

namespace quillpost {
namespace {

TweetMedia video(MediaType type, std::optional<std::vector<MediaVariant>> variants) {
  TweetMedia media;
  media.type = type;
  media.media_url_https = "https://pbs.example/thumb.jpg";
  media.url = "https://t.co/VID";
  media.variants = std::move(variants);
  return media;
}

TEST(MediaSourceUrl, APhotoIsFetchedFromItsHttpsAddress) {
  TweetMedia photo;
  photo.type = MediaType::photo;
  photo.media_url_https = "https://pbs.example/media/AbC.jpg";
  photo.url = "https://t.co/PIC";
  photo.variants = std::vector<MediaVariant>{{"video/mp4", "https://video.example/ignored.mp4"}};
  const auto url = media_source_url(photo);
  ASSERT_TRUE(url);
  EXPECT_EQ(*url, "https://pbs.example/media/AbC.jpg");
}

TEST(MediaSourceUrl, AVideoTakesTheFirstPlainMp4Variant) {
  struct Row {
    std::string name;
    std::vector<MediaVariant> variants;
    std::string url;
  };
  const Row rows[] = {
      {"playlist, then low and high bitrate",
       {{"application/x-mpegURL", "https://v.example/pl.m3u8"},
        {"video/mp4", "https://v.example/low.mp4"},
        {"video/mp4", "https://v.example/high.mp4"}},
       "https://v.example/low.mp4"},
      {"capital letters match",
       {{"VIDEO/MP4", "https://v.example/caps.mp4"}, {"video/mp4", "https://v.example/later.mp4"}},
       "https://v.example/caps.mp4"},
      {"a parameter never matches",
       {{"video/mp4; codecs=avc1", "https://v.example/param.mp4"},
        {"video/mp4;", "https://v.example/semicolon.mp4"},
        {"video/mp4", "https://v.example/plain.mp4"}},
       "https://v.example/plain.mp4"},
      {"nearly the type",
       {{"video/mp4 ", "https://v.example/blank.mp4"},
        {"video/mp", "https://v.example/short.mp4"},
        {"video/webm", "https://v.example/webm"},
        {"video/mp4", "https://v.example/exact.mp4"}},
       "https://v.example/exact.mp4"},
  };
  for (const auto type : {MediaType::video, MediaType::animated_gif}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(row.name);
      const auto url = media_source_url(video(type, row.variants));
      ASSERT_TRUE(url) << display_text(*url.error());
      EXPECT_EQ(*url, row.url);
    }
  }
}

TEST(MediaSourceUrl, AVideoWithoutAnMp4FailsNamingTheShortLink) {
  struct Row {
    std::optional<std::vector<MediaVariant>> variants;
    std::string text;
  };
  const Row rows[] = {
      {std::nullopt,
       "Media Type for https://t.co/VID is video but does not contain any video_info"},
      {std::vector<MediaVariant>{},
       "Media Type for https://t.co/VID is video but no mp4 file URL is available"},
      {std::vector<MediaVariant>{{"application/x-mpegURL", "https://v.example/pl.m3u8"},
                                 {"video/mp4;codecs=avc1", "https://v.example/param.mp4"}},
       "Media Type for https://t.co/VID is video but no mp4 file URL is available"},
  };
  for (const auto type : {MediaType::video, MediaType::animated_gif}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(row.text);
      const auto url = media_source_url(video(type, row.variants));
      ASSERT_FALSE(url);
      EXPECT_EQ(url.error()->error_type_id(), typeid(QuillpostError));
      EXPECT_EQ(display_text(*url.error()), row.text);
    }
  }
}

}  // namespace
}  // namespace quillpost
