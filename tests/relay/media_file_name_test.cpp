#include "quillpost/relay/media_file_name.hpp"

#include <gtest/gtest.h>

namespace quillpost {
namespace {

TEST(MediaFileName, IsTheLastPathSegmentOfTheNormalisedUrl) {
  struct Row {
    std::string final_url;
    std::optional<std::string> name;
  };
  const Row rows[] = {
      {"https://pbs.example/media/AbC.jpg", "AbC.jpg"},
      {"https://video.example/vid/1280x720/clip.mp4?tag=12#t=3", "clip.mp4"},
      {"https://h/a.png#frag/ment.gif", "a.png"},
      {"https://h/dir/", ""},
      {"https://h", ""},
      {"https://h/?name=x.jpg", ""},
      {"https://h/caf%C3%A9.jpg", "caf%C3%A9.jpg"},
      {"https://h/caf\u00e9.jpg", "caf%C3%A9.jpg"},
      {"https://h/a b\"<>.mp4", "a%20b%22%3C%3E.mp4"},
      {"https://h/a%2Fb%2e.jpg", "a%2Fb%2e.jpg"},
      {"https://h/x/../y.png", "y.png"},
      {"https://h/x/..", ""},
      {"https://h/x/%2e%2E", ""},
      {"https://h/x/.", ""},
      {"https://h/a\\b.jpg", "b.jpg"},
      {"mailto:someone@example.com", std::nullopt},
      {"data:image/png;base64,AAAA", std::nullopt},
      {"/relative/path.jpg", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.final_url);
    EXPECT_EQ(media_file_name(row.final_url), row.name);
  }
}

TEST(MediaLocalPath, JoinsTheCachePathAndTheNameAsText) {
  struct Row {
    std::string cache_path;
    std::string final_url;
    std::string path;
  };
  const Row rows[] = {
      {"/var/cache/quillpost", "https://pbs.example/media/AbC.jpg", "/var/cache/quillpost/AbC.jpg"},
      {"cache/", "https://pbs.example/media/AbC.jpg", "cache//AbC.jpg"},
      {"cache", "https://pbs.example/media/", "cache/"},
      {"", "https://pbs.example/a.jpg", "/a.jpg"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.cache_path + " " + row.final_url);
    const auto path = media_local_path(row.cache_path, "https://t.example/asked", row.final_url);
    ASSERT_TRUE(path) << display_text(*path.error());
    EXPECT_EQ(*path, row.path);
  }
}

TEST(MediaLocalPath, NoNameNamesTheRequestedAddress) {
  const auto path =
      media_local_path("cache", "https://pbs.example/asked.jpg", "mailto:x@example.com");
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error()->error_type_id(), typeid(QuillpostError));
  EXPECT_EQ(display_text(*path.error()),
            "Cannot determine the destination filename for https://pbs.example/asked.jpg");
}

}  // namespace
}  // namespace quillpost
