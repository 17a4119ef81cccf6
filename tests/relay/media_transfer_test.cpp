#include "quillpost/relay/media_transfer.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>

#include "support/fake_server.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace quillpost {
namespace {

using namespace std::chrono_literals;
using test::FakeServer;
using test::read_file;
using test::ScopedEnv;
using test::TempDir;
namespace fs = std::filesystem;

TweetMedia photo(std::string address, std::string link) {
  return TweetMedia{.type = MediaType::photo,
                    .media_url_https = std::move(address),
                    .url = std::move(link),
                    .variants = std::nullopt};
}

TweetMedia video(std::optional<std::vector<MediaVariant>> variants, std::string link) {
  return TweetMedia{.type = MediaType::video,
                    .media_url_https = "https://127.0.0.1:1/never.jpg",
                    .url = std::move(link),
                    .variants = std::move(variants)};
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::ranges::sort(names);
  return names;
}

class MediaTransfer : public testing::Test {
 protected:
  MediaTransfer() {
    // The instance answers each upload with the next id, or with the next queued refusal.
    instance_.on("POST", "/api/v1/media", [this](const auto&, httplib::Response& response) {
      const std::lock_guard lock(mutex_);
      if (before_reply_) before_reply_();
      if (!refusals_.empty()) {
        response.status = refusals_.front();
        refusals_.pop_front();
        response.set_content(R"({"error":"refused"})", "application/json");
        return;
      }
      response.set_content(fmt::format(R"({{"id":"{}","type":"image"}})", next_id_++),
                           "application/json");
    });
  }

  void serve(const std::string& path, std::string body) {
    host_.on("GET", path, [body = std::move(body)](const auto&, auto& response) {
      response.set_content(body, "application/octet-stream");
    });
  }

  std::vector<std::string> attach(std::vector<TweetMedia> media, std::string& text,
                                  std::optional<std::string> cache = std::nullopt) {
    TweetRecord tweet;
    tweet.id = 1;
    tweet.text = text;
    tweet.extended_entities = TweetExtendedEntities{.media = std::move(media)};
    auto client = open_mastodon_client(
        {instance_.url(""), "client-id", "client-secret", "urn:ietf:wg:oauth:2.0:oob", "token"});
    auto profile = media_download_profile();
    profile.head_timeout = 2s;
    profile.body_read_timeout = 500ms;
    return attach_tweet_media(tweet, text, cache.value_or(cache_), client, out_, profile);
  }

  TempDir dir_;
  ScopedEnv environment_{test::without_proxy_variables()};
  FakeServer host_;
  FakeServer instance_;
  StringOutput out_;
  std::string cache_ = dir_.file("cache");

  std::mutex mutex_;
  int next_id_ = 1;
  std::deque<int> refusals_;
  std::function<void()> before_reply_;
};

TEST_F(MediaTransfer, FourPhotosSharingOneLinkAreAttachedInOrder) {
  const std::string link = "https://t.co/four";
  serve("/a/first.jpg", "one");
  serve("/b/second.PNG", "two");
  serve("/c/third.mp4", "three");
  serve("/d/fourth", "four");
  std::string text = "Four photos " + link + " and " + link + "!";
  const auto ids =
      attach({photo(host_.url("/a/first.jpg"), link), photo(host_.url("/b/second.PNG"), link),
              photo(host_.url("/c/third.mp4"), link), photo(host_.url("/d/fourth"), link)},
             text);

  EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(text, "Four photos  and !");
  EXPECT_EQ(out_.text(), "");
  EXPECT_TRUE(names_in(cache_).empty());

  const auto downloads = host_.requests();
  ASSERT_EQ(downloads.size(), 4u);
  EXPECT_EQ(downloads[0].path, "/a/first.jpg");
  EXPECT_EQ(downloads[3].path, "/d/fourth");
  // Every download has a client, and so a connection, of its own.
  for (std::size_t i = 1; i < downloads.size(); ++i) {
    EXPECT_NE(downloads[i].remote_port, downloads[i - 1].remote_port);
  }

  struct Part {
    std::string file_name;
    std::string content_type;
    std::string content;
  };
  const Part parts[] = {{"first.jpg", "image/jpeg", "one"},
                        {"second.PNG", "image/png", "two"},
                        {"third.mp4", "video/mp4", "three"},
                        {"fourth", "application/octet-stream", "four"}};
  const auto uploads = instance_.requests();
  ASSERT_EQ(uploads.size(), 4u);
  for (std::size_t i = 0; i < uploads.size(); ++i) {
    SCOPED_TRACE(parts[i].file_name);
    EXPECT_EQ(uploads[i].header("Authorization"), "Bearer token");
    ASSERT_EQ(uploads[i].files.size(), 1u);
    EXPECT_EQ(uploads[i].files[0].name, "file");
    EXPECT_EQ(uploads[i].files[0].file_name, parts[i].file_name);
    EXPECT_EQ(uploads[i].files[0].content_type, parts[i].content_type);
    EXPECT_EQ(uploads[i].files[0].content, parts[i].content);
  }
}

TEST_F(MediaTransfer, RedirectedDownloadIsUploadedUnderTheLastUrlsNameAndTenRedirectsFail) {
  host_.on("GET", "/start", [](const auto&, httplib::Response& response) {
    response.status = 302;
    response.set_header("Location", "/files/clip.mp4?sig=1");
  });
  serve("/files/clip.mp4", "clip");
  // /hop/N redirects to /hop/N-1 and never ends before the tenth redirect.
  host_.on("GET", "*", [](const httplib::Request& request, httplib::Response& response) {
    const int left = std::stoi(request.path.substr(std::string_view("/hop/").size()));
    response.status = 302;
    response.set_header("Location", "/hop/" + std::to_string(left - 1));
  });
  std::string text = "v https://t.co/v l https://t.co/l";
  const auto ids = attach(
      {photo(host_.url("/start"), "https://t.co/v"), photo(host_.url("/hop/10"), "https://t.co/l")},
      text);

  EXPECT_EQ(ids, std::vector<std::string>{"1"});
  EXPECT_EQ(text, "v  l https://t.co/l");
  EXPECT_EQ(out_.text(),
            "Cannot get tweet media for https://t.co/l: error following redirect for "
            "url (" +
                host_.url("/hop/1") + "): too many redirects\n");
  const auto downloads = host_.requests();
  ASSERT_EQ(downloads.size(), 2u + 10u);
  EXPECT_EQ(downloads[0].header("Referer"), std::nullopt);
  EXPECT_EQ(downloads[1].target, "/files/clip.mp4?sig=1");
  EXPECT_EQ(downloads[1].header("Referer"), host_.url("/start"));
  const auto uploads = instance_.requests();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].files.at(0).file_name, "clip.mp4");
  EXPECT_EQ(uploads[0].files.at(0).content, "clip");
  EXPECT_TRUE(names_in(cache_).empty());
}

TEST_F(MediaTransfer, RefusedUploadsKeepTheirFilesAndTheLink) {
  refusals_ = {422, 503};
  serve("/first.jpg", "one");
  serve("/second.jpg", "two");
  std::string text = "Photos https://t.co/p";
  const auto ids = attach({photo(host_.url("/first.jpg"), "https://t.co/p"),
                           photo(host_.url("/second.jpg"), "https://t.co/p")},
                          text);

  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(text, "Photos https://t.co/p");
  EXPECT_EQ(out_.text(),
            "Cannot attach media " + cache_ +
                "/first.jpg to Mastodon Instance: ClientError(422 Unprocessable Entity)\n"
                "Cannot attach media " +
                cache_ +
                "/second.jpg to Mastodon Instance: ServerError(503 Service Unavailable)\n");
  EXPECT_EQ(read_file(cache_ + "/first.jpg"), "one");
  EXPECT_EQ(read_file(cache_ + "/second.jpg"), "two");
}

TEST_F(MediaTransfer, EachFailingEntryPrintsOneLineAndTheRestGoOn) {
  host_.on("GET", "/stalls.mp4",
           [this](const auto&, auto& response) { host_.stall_body(response, "half", 1000); });
  serve("/fine.jpg", "fine");
  serve("/clip.mp4", "clip");
  serve("/folder/", "index");
  std::string text = "a b c d e f g h";
  const auto ids = attach(
      {
          video(std::nullopt, "a"),
          video(std::vector<MediaVariant>{{"application/x-mpegURL", host_.url("/clip.m3u8")},
                                          {"video/mp4; codecs=avc1", host_.url("/clip.mp4")}},
                "b"),
          photo(host_.url("/missing.jpg"), "c"),
          photo(host_.url("/stalls.mp4"), "d"),
          photo(host_.url("/folder/"), "e"),
          photo("ftp://127.0.0.1/x.jpg", "f"),
          photo(host_.url("/fine.jpg"), "g"),
          video(std::vector<MediaVariant>{{"application/x-mpegURL", host_.url("/clip.m3u8")},
                                          {"VIDEO/MP4", host_.url("/clip.mp4")}},
                "h"),
      },
      text);

  EXPECT_EQ(ids, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(text, "a b c d e f  ");
  EXPECT_EQ(out_.text(),
            "Cannot get tweet media for a: Media Type for a is video but does not contain any "
            "video_info\n"
            "Cannot get tweet media for b: Media Type for b is video but no mp4 file URL is "
            "available\n"
            "Cannot get tweet media for c: HTTP status client error (404 Not Found) for url (" +
                host_.url("/missing.jpg") +
                ")\n"
                "Cannot get tweet media for d: error decoding response body: operation timed out\n"
                "Cannot get tweet media for e: Is a directory (os error 21)\n"
                "Cannot get tweet media for f: builder error for url (ftp://127.0.0.1/x.jpg): URL "
                "scheme is not allowed\n");
  // Only the stalled download leaves a file behind: its first part.
  EXPECT_EQ(names_in(cache_), std::vector<std::string>{"stalls.mp4"});
  EXPECT_EQ(read_file(cache_ + "/stalls.mp4"), "half");
  EXPECT_EQ(instance_.request_count(), 2u);
}

TEST_F(MediaTransfer, RegularFileAtTheCachePathFailsEveryEntry) {
  dir_.write("cache", "");
  serve("/one.jpg", "one");
  std::string text = "x https://t.co/1 https://t.co/2";
  const auto ids = attach({photo(host_.url("/one.jpg"), "https://t.co/1"),
                           photo(host_.url("/one.jpg"), "https://t.co/2")},
                          text);
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(text, "x https://t.co/1 https://t.co/2");
  EXPECT_EQ(out_.text(),
            "Cannot get tweet media for https://t.co/1: File exists (os error 17)\n"
            "Cannot get tweet media for https://t.co/2: File exists (os error 17)\n");
  EXPECT_EQ(host_.request_count(), 0u);
}

TEST_F(MediaTransfer, CachePathEndingInSlashShowsADoubledSlash) {
  refusals_ = {500};
  serve("/one.jpg", "one");
  std::string text = "x";
  const auto ids = attach({photo(host_.url("/one.jpg"), "l"), photo(host_.url("/one.jpg"), "l")},
                          text, cache_ + "/");
  EXPECT_EQ(ids, std::vector<std::string>{"1"});
  EXPECT_EQ(out_.text(), "Cannot attach media " + cache_ +
                             "//one.jpg to Mastodon Instance: ServerError(500 Internal Server "
                             "Error)\n");
  EXPECT_TRUE(names_in(cache_).empty());
}

TEST_F(MediaTransfer, FailedDeletionIsReportedAndTheAttachmentKept) {
  const std::string path = cache_ + "/photo.jpg";
  // While the upload is handled, a directory takes the file's place.
  before_reply_ = [&path] {
    fs::remove(path);
    fs::create_directory(path);
  };
  serve("/photo.jpg", "jpeg");
  std::string text = "see https://t.co/x";
  const auto ids = attach({photo(host_.url("/photo.jpg"), "https://t.co/x")}, text);
  EXPECT_EQ(ids, std::vector<std::string>{"1"});
  EXPECT_EQ(text, "see ");
  EXPECT_EQ(out_.text(), "Attachment for " + path +
                             " has been upload, but I\u2019m unable to remove the existing file: "
                             "Is a directory (os error 21)\n");
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_EQ(instance_.requests().at(0).files.at(0).content, "jpeg");
}

TEST_F(MediaTransfer, HttpProxyCarriesTheDownloadButNotTheUpload) {
  FakeServer proxy;
  proxy.on("GET", "*",
           [](const auto&, auto& response) { response.set_content("proxied", "image/jpeg"); });
  const ScopedEnv environment("http_proxy", proxy.url(""));
  std::string text = "x";
  const auto ids = attach({photo(host_.url("/photo.jpg"), "l")}, text);
  EXPECT_EQ(ids, std::vector<std::string>{"1"});
  ASSERT_EQ(proxy.request_count(), 1u);
  EXPECT_EQ(proxy.requests()[0].target, host_.url("/photo.jpg"));
  EXPECT_EQ(host_.request_count(), 0u);
  const auto uploads = instance_.requests();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].target, "/api/v1/media");
  EXPECT_EQ(uploads[0].files.at(0).content, "proxied");
}

TEST_F(MediaTransfer, TweetWithoutMediaDoesNothing) {
  std::string text = "just text https://t.co/x";
  TweetRecord tweet;
  tweet.text = text;
  auto client = open_mastodon_client({instance_.url(""), "i", "s", "r", "t"});
  EXPECT_TRUE(attach_tweet_media(tweet, text, cache_, client, out_).empty());
  tweet.extended_entities = TweetExtendedEntities{};
  EXPECT_TRUE(attach_tweet_media(tweet, text, cache_, client, out_).empty());
  EXPECT_EQ(text, "just text https://t.co/x");
  EXPECT_EQ(out_.text(), "");
  EXPECT_FALSE(fs::exists(cache_));
  EXPECT_EQ(instance_.request_count(), 0u);
}

TEST_F(MediaTransfer, DownloadClientThatCannotBeMadeEndsTheRun) {
  serve("/photo.jpg", "jpeg");
  TweetRecord tweet;
  tweet.extended_entities = TweetExtendedEntities{.media = {photo(host_.url("/photo.jpg"), "l")}};
  auto client = open_mastodon_client({instance_.url(""), "i", "s", "r", "t"});
  auto profile = media_download_profile();
  profile.user_agent = "no\nline ends";
  std::string text = "x";
  try {
    (void)attach_tweet_media(tweet, text, cache_, client, out_, profile);
    FAIL() << "no fatal failure";
  } catch (const FatalError& error) {
    EXPECT_TRUE(error.message().starts_with(
        "Cannot create the HTTP client of the media download: HttpError { kind: Builder"))
        << error.message();
  }
  // The cache directory was made before the client.
  EXPECT_TRUE(fs::is_directory(cache_));
  EXPECT_EQ(host_.request_count(), 0u);
}

}  // namespace
}  // namespace quillpost
