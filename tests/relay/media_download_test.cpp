#include "quillpost/relay/media_download.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "quillpost/relay/media_download_error.hpp"
#include "support/fake_server.hpp"
#include "support/http_client_helpers.hpp"
#include "support/scoped_env.hpp"
#include "support/scoped_file_size_limit.hpp"
#include "support/scoped_umask.hpp"
#include "support/temp_dir.hpp"
#include "support/test_ca.hpp"

namespace quillpost {
namespace {

using namespace std::chrono_literals;
using test::FakeServer;
using test::read_file;
using test::ScopedEnv;
using test::TempDir;
namespace fs = std::filesystem;

net::ClientProfile short_timeouts() {
  auto profile = media_download_profile();
  profile.head_timeout = 2s;
  profile.body_read_timeout = 500ms;
  return profile;
}

void redirect(httplib::Response& response, int status, const std::string& location) {
  response.status = status;
  response.set_header("Location", location);
}

void serve(FakeServer& server, const std::string& path, std::string body, int status = 200) {
  server.on("GET", path, [body = std::move(body), status](const auto&, auto& response) {
    response.status = status;
    response.set_content(body, "application/octet-stream");
  });
}

// The entries of a directory by name.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::ranges::sort(names);
  return names;
}

class MediaDownload : public testing::Test {
 protected:
  // The local path, or the failure's display text prefixed with "error: ".
  std::string download(std::string_view address, const std::string& cache,
                       const net::ClientProfile& profile = short_timeouts()) {
    auto path = download_media(address, cache, profile);
    if (!path) return "error: " + display_text(*path.error());
    return *path;
  }

  TempDir dir_;
  ScopedEnv environment_{[this] {
    auto settings = test::without_proxy_variables();
    settings.emplace_back("SSL_CERT_FILE", test::test_certificates().ca_file);
    settings.emplace_back("SSL_CERT_DIR", dir_.path().string());
    return settings;
  }()};
  FakeServer host_;
  std::string cache_ = dir_.file("cache");
};

TEST(MediaDownloadProfile, WaitsThirtySecondsFollowsNineRedirectsAndUsesTheEnvironmentsProxy) {
  const auto profile = media_download_profile();
  EXPECT_EQ(profile.head_timeout, 30s);
  EXPECT_EQ(profile.body_read_timeout, 30s);
  EXPECT_EQ(profile.max_redirects, 9);
  EXPECT_FALSE(profile.reject_redirect_loops);
  EXPECT_TRUE(profile.send_referer);
  EXPECT_FALSE(profile.accept_gzip);
  EXPECT_EQ(profile.user_agent, std::nullopt);
  EXPECT_EQ(profile.proxy, net::ProxyUse::environment);
}

TEST_F(MediaDownload, NamesTheFileAfterTheLastUrlOfTheRedirectChain) {
  // plain /start -> https /middle -> plain /files/clip.mp4?sig=1
  FakeServer tls(test::test_certificates());
  host_.on("GET", "/start",
           [&tls](const auto&, auto& response) { redirect(response, 302, tls.url("/middle")); });
  tls.on("GET", "/middle", [this](const auto&, auto& response) {
    redirect(response, 301, host_.url("/files/clip.mp4?sig=1#part"));
  });
  serve(host_, "/files/clip.mp4", "video bytes");
  const std::string cache = cache_ + "/nested/deeper";

  const auto start = "http://user:pass@127.0.0.1:" + std::to_string(host_.port()) + "/start#top";
  EXPECT_EQ(download(start, cache), cache + "/clip.mp4");
  EXPECT_EQ(read_file(cache + "/clip.mp4"), "video bytes");

  const auto plain = host_.requests();
  const auto secure = tls.requests();
  ASSERT_EQ(plain.size(), 2u);
  ASSERT_EQ(secure.size(), 1u);
  EXPECT_EQ(plain[0].header("Referer"), std::nullopt);
  EXPECT_EQ(secure[0].header("Referer"), host_.url("/start"));
  // Leaving HTTPS for plain HTTP names no page at all.
  EXPECT_EQ(plain[1].target, "/files/clip.mp4?sig=1");
  EXPECT_EQ(plain[1].header("Referer"), std::nullopt);
  for (const auto& request : {plain[0], secure[0], plain[1]}) {
    SCOPED_TRACE(request.target);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.header("Accept"), "*/*");
    EXPECT_EQ(request.header("User-Agent"), std::nullopt);
    EXPECT_EQ(request.header("Accept-Encoding"), std::nullopt);
    EXPECT_EQ(request.header("Cookie"), std::nullopt);
  }
}

TEST_F(MediaDownload, RefererNamesEachRedirectingUrlWithinOneScheme) {
  host_.on("GET", "/a", [](const auto&, auto& response) { redirect(response, 302, "/b"); });
  host_.on("GET", "/b", [](const auto&, auto& response) { redirect(response, 303, "/c.jpg"); });
  serve(host_, "/c.jpg", "jpeg");
  EXPECT_EQ(download(host_.url("/a"), cache_), cache_ + "/c.jpg");
  const auto requests = host_.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].header("Referer"), std::nullopt);
  EXPECT_EQ(requests[1].header("Referer"), host_.url("/a"));
  EXPECT_EQ(requests[2].header("Referer"), host_.url("/b"));
}

TEST_F(MediaDownload, FollowsNineRedirectsAndFailsOnTheTenth) {
  // /hop/N redirects to /hop/N-1; /hop/0 is the file.
  host_.on("GET", "*", [](const httplib::Request& request, httplib::Response& response) {
    const int left = std::stoi(request.path.substr(std::string_view("/hop/").size()));
    if (left == 0) {
      response.set_content("end", "text/plain");
    } else {
      redirect(response, 302, "/hop/" + std::to_string(left - 1));
    }
  });
  EXPECT_EQ(download(host_.url("/hop/9"), cache_), cache_ + "/0");
  EXPECT_EQ(read_file(cache_ + "/0"), "end");
  fs::remove(cache_ + "/0");

  EXPECT_EQ(
      download(host_.url("/hop/10"), cache_),
      "error: error following redirect for url (" + host_.url("/hop/1") + "): too many redirects");
  EXPECT_TRUE(names_in(cache_).empty());
}

TEST_F(MediaDownload, FinalErrorStatusIsAFailureAndSavesNothing) {
  struct Row {
    int status;
    std::string text;  // with URL for the final URL
  };
  const Row rows[] = {
      {404, "HTTP status client error (404 Not Found) for url (URL)"},
      {400, "HTTP status client error (400 Bad Request) for url (URL)"},
      {499, "HTTP status client error (499 <unknown status code>) for url (URL)"},
      {503, "HTTP status server error (503 Service Unavailable) for url (URL)"},
      {599, "HTTP status server error (599 <unknown status code>) for url (URL)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.status);
    FakeServer host;
    host.on("GET", "/photo.jpg",
            [](const auto&, auto& response) { redirect(response, 302, "/gone/photo.jpg?x=1"); });
    serve(host, "/gone/photo.jpg", "<html>error page</html>", row.status);
    auto expected = row.text;
    expected.replace(expected.find("URL"), 3, host.url("/gone/photo.jpg?x=1"));

    auto path = download_media(host.url("/photo.jpg"), cache_, short_timeouts());
    ASSERT_FALSE(path);
    EXPECT_EQ(display_text(*path.error()), expected);
    EXPECT_EQ(path.error()->error_type_id(), typeid(HttpClientError));
    EXPECT_EQ(debug_text(*path.error()),
              fmt::format("HttpError {{ kind: Status({}), url: \"{}\" }}", row.status,
                          host.url("/gone/photo.jpg?x=1")));
    EXPECT_TRUE(names_in(cache_).empty());
  }
}

TEST_F(MediaDownload, StatusesBelowFourHundredAreMedia) {
  for (const int status : {200, 203, 302, 399, 600}) {
    SCOPED_TRACE(status);
    // A redirect status without a Location is the final response.
    serve(host_, "/page.html", "body " + std::to_string(status), status);
    EXPECT_EQ(download(host_.url("/page.html"), cache_), cache_ + "/page.html");
    EXPECT_EQ(read_file(cache_ + "/page.html"), "body " + std::to_string(status));
  }
}

TEST_F(MediaDownload, TakesTheNameFromTheNormalisedPath) {
  struct Row {
    std::string path;    // as given in the address
    std::string target;  // as the host receives it
    std::string name;
  };
  const Row rows[] = {
      {"/a/b/../c/./caf\xc3\xa9.jpg", "/a/c/caf%C3%A9.jpg", "caf%C3%A9.jpg"},
      {"/x%20y.png?size=large#f", "/x%20y.png?size=large", "x%20y.png"},
      {"/media/", "/media/", ""},
  };
  host_.on("GET", "*",
           [](const auto&, auto& response) { response.set_content("x", "text/plain"); });
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    const auto result = download(host_.url(row.path), cache_);
    EXPECT_EQ(host_.requests().back().target, row.target);
    if (row.name.empty()) {
      // The path names the cache directory itself.
      EXPECT_EQ(result, "error: Is a directory (os error 21)");
    } else {
      EXPECT_EQ(result, cache_ + "/" + row.name);
    }
  }
}

TEST_F(MediaDownload, RedirectTargetsAreNamedAfterTheirResolvedPath) {
  host_.on("GET", "/from/here", [](const auto&, auto& response) {
    redirect(response, 302, "../to/./sub/../final.jpg?q=1#f");
  });
  serve(host_, "/to/final.jpg", "x");
  EXPECT_EQ(download(host_.url("/from/here"), cache_), cache_ + "/final.jpg");
  EXPECT_EQ(host_.requests().back().target, "/to/final.jpg?q=1");
}

TEST_F(MediaDownload, RedirectTargetsInNormalFormNameTheFile) {
  struct Row {
    std::string location;
    std::string target;  // as the host receives it
    std::string name;
  };
  const Row rows[] = {
      {"/to/caf\xc3\xa9 2.jpg?a b", "/to/caf%C3%A9%202.jpg?a%20b", "caf%C3%A9%202.jpg"},
      {"\\to\\x.png", "/to/x.png", "x.png"},
      {"#part", "/from/y.gif", "y.gif"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.location);
    FakeServer host;
    host.on("GET", "*", [&row](const httplib::Request& request, httplib::Response& response) {
      if (request.get_header_value("Referer").empty()) {
        redirect(response, 302, row.location);
      } else {
        response.set_content("x", "text/plain");
      }
    });
    EXPECT_EQ(download(host.url("/from/y.gif"), cache_), cache_ + "/" + row.name);
    EXPECT_EQ(host.requests().back().target, row.target);
  }
}

TEST_F(MediaDownload, CachePathEndingInSlashGivesADoubledSlash) {
  serve(host_, "/photo.jpg", "jpeg");
  EXPECT_EQ(download(host_.url("/photo.jpg"), cache_ + "/"), cache_ + "//photo.jpg");
  EXPECT_EQ(read_file(cache_ + "/photo.jpg"), "jpeg");
}

TEST_F(MediaDownload, RegularFileAtTheCachePathFailsBeforeAnyRequest) {
  dir_.write("cache", "not a directory");
  serve(host_, "/photo.jpg", "jpeg");
  EXPECT_EQ(download(host_.url("/photo.jpg"), cache_), "error: File exists (os error 17)");
  EXPECT_EQ(host_.request_count(), 0u);
  EXPECT_EQ(read_file(cache_), "not a directory");
}

TEST_F(MediaDownload, MakesTheDirectoryAndTheFileUnderTheUmaskAndTruncatesAnOldFile) {
  const test::ScopedUmask umask(027);
  serve(host_, "/photo.jpg", "new");
  const std::string cache = cache_ + "/a/b";
  ASSERT_EQ(download(host_.url("/photo.jpg"), cache), cache + "/photo.jpg");
  for (const auto& dir : {cache_, cache_ + "/a", cache}) {
    EXPECT_EQ(fs::status(dir).permissions(), fs::perms(0750)) << dir;
  }
  EXPECT_EQ(fs::status(cache + "/photo.jpg").permissions(), fs::perms(0640));

  std::ofstream(cache + "/photo.jpg") << "an older and much longer file";
  ASSERT_EQ(download(host_.url("/photo.jpg"), cache), cache + "/photo.jpg");
  EXPECT_EQ(read_file(cache + "/photo.jpg"), "new");
}

TEST_F(MediaDownload, EmptyBodyGivesAnEmptyFile) {
  serve(host_, "/empty.gif", "");
  EXPECT_EQ(download(host_.url("/empty.gif"), cache_), cache_ + "/empty.gif");
  EXPECT_EQ(fs::file_size(cache_ + "/empty.gif"), 0u);
}

TEST_F(MediaDownload, StalledBodyLeavesThePartialFile) {
  host_.on("GET", "/video.mp4", [this](const auto&, auto& response) {
    host_.stall_body(response, "partial", 1'000'000);
  });
  auto path = download_media(host_.url("/video.mp4"), cache_, short_timeouts());
  ASSERT_FALSE(path);
  EXPECT_EQ(display_text(*path.error()), "error decoding response body: operation timed out");
  EXPECT_EQ(path.error()->error_type_id(), typeid(BodyReadError));
  EXPECT_EQ(debug_text(*path.error()),
            "Io { kind: Other, error: HttpError { kind: Decode, url: None, cause: \"operation "
            "timed out\", timed_out: true } }");
  ASSERT_NE(path.error()->error_source(), nullptr);
  EXPECT_EQ(path.error()->error_source()->error_type_id(), typeid(HttpClientError));
  EXPECT_EQ(read_file(cache_ + "/video.mp4"), "partial");
}

TEST_F(MediaDownload, LateHeadTimesOut) {
  host_.on("GET", "/slow.jpg", [this](const auto&, auto&) { host_.hold(5s); });
  EXPECT_EQ(
      download(host_.url("/slow.jpg"), cache_),
      "error: error sending request for url (" + host_.url("/slow.jpg") + "): operation timed out");
  EXPECT_TRUE(names_in(cache_).empty());
}

TEST_F(MediaDownload, AddressesThatCannotBeRequested) {
  struct Row {
    std::string address;
    std::string text;
  };
  const Row rows[] = {
      {"ftp://127.0.0.1/x.jpg",
       "error: builder error for url (ftp://127.0.0.1/x.jpg): URL scheme is not allowed"},
      {"file:///etc/passwd",
       "error: builder error for url (file:///etc/passwd): URL scheme is not allowed"},
      {"http://", "error: builder error: empty host"},
      {"not a url", "error: builder error: relative URL without a base"},
      {"", "error: builder error: relative URL without a base"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.address);
    EXPECT_EQ(download(row.address, cache_), row.text);
  }
  EXPECT_TRUE(names_in(cache_).empty());
}

TEST_F(MediaDownload, ConnectionFailureNamesTheUrl) {
  const auto result = download("http://127.0.0.1:1/x.jpg", cache_);
  EXPECT_TRUE(
      result.starts_with("error: error sending request for url (http://127.0.0.1:1/x.jpg): "))
      << result;
}

using test::ScopedFileSizeLimit;

TEST_F(MediaDownload, FailedWriteIsTheSystemsErrorAndLeavesThePartialFile) {
  host_.on("GET", "/big.mp4",
           [this](const auto&, auto& response) { host_.stream_body(response, 100'000); });
  std::string result;
  {
    const ScopedFileSizeLimit limit(20'000);
    result = download(host_.url("/big.mp4"), cache_);
  }
  EXPECT_EQ(result, "error: File too large (os error 27)");
  EXPECT_EQ(read_file(cache_ + "/big.mp4"), test::streamed_text(20'000));
}

TEST_F(MediaDownload, HttpProxyFromTheEnvironmentCarriesTheRequest) {
  FakeServer proxy;
  proxy.on("GET", "*", [](const auto&, auto& response) {
    response.set_content("from the proxy", "image/jpeg");
  });
  const ScopedEnv environment("http_proxy", proxy.url(""));
  EXPECT_EQ(download(host_.url("/via/photo.jpg"), cache_), cache_ + "/photo.jpg");
  EXPECT_EQ(read_file(cache_ + "/photo.jpg"), "from the proxy");
  ASSERT_EQ(proxy.request_count(), 1u);
  EXPECT_EQ(proxy.requests()[0].target, host_.url("/via/photo.jpg"));
  EXPECT_EQ(host_.request_count(), 0u);
}

}  // namespace
}  // namespace quillpost
