// A relay pass's peak memory does not grow with the size of the media it carries.
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "support/fake_server.hpp"
#include "support/fake_services.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace quillpost {
namespace {

using test::FakeServer;
using test::TempDir;
namespace fs = std::filesystem;

// The 64-bit type carries over to products such as 512 * mib, which are compared with byte counts.
constexpr std::uint64_t mib = 1024 * 1024;

// What is known about a finished child. The status stays -1 when the process could not be started,
// so a check for 0 fails in that case too.
struct ChildRun {
  int status = -1;
  long peak_kib = 0;  // ru_maxrss
  std::string out;
};

// An instance that takes uploads as a stream and keeps only their size, so the
// test itself never holds a large file.
class StreamingInstance {
 public:
  StreamingInstance() {
    // A handler that takes a ContentReader gets the body in pieces as it arrives; httplib does not
    // collect it in request.body first.
    server_.Post("/api/v1/media",
                 [this](const httplib::Request& request, httplib::Response& response,
                        const httplib::ContentReader& reader) {
                   std::uint64_t size = 0;
                   const auto count = [&size](const char*, std::size_t length) {
                     size += length;
                     return true;
                   };
                   // A multipart body needs two callbacks: one for the header of each part, which
                   // is accepted as it is, and one for the content. Only content bytes are
                   // counted, not boundaries or part headers, so the total can equal the size of
                   // the file exactly.
                   if (request.is_multipart_form_data()) {
                     reader([](const httplib::MultipartFormData&) { return true; }, count);
                   } else {
                     reader(count);
                   }
                   // Stored once the whole body has been read, so it replaces the size of the
                   // previous upload and does not add to it.
                   uploaded_ = size;
                   response.set_content(R"({"id":"m1"})", "application/json");
                 });
    server_.Post("/api/v1/statuses",
                 [this](const httplib::Request& request, httplib::Response& response) {
                   // Written on a server thread; the test reads it after the child that sent the
                   // request has ended.
                   status_body_ = request.body;
                   response.set_content(R"({"id":"s1"})", "application/json");
                 });
    // Binding comes before the thread starts, so the port is already known when base() is first
    // called.
    port_ = server_.bind_to_any_port("127.0.0.1");
    // The constructor waits until the server is running, so a child started afterwards finds it
    // listening.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~StreamingInstance() {
    // stop() makes listen_after_bind() return; joining first would wait forever.
    server_.stop();
    thread_.join();
  }
  [[nodiscard]] std::string base() const { return fmt::format("http://127.0.0.1:{}", port_); }
  std::atomic<std::uint64_t> uploaded_{0};
  std::string status_body_;

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// Runs one pass in the relay runner and reads its peak resident memory as wait4 reports it.
ChildRun run_pass(const std::string& config, const std::string& api_root,
                  const std::string& out_file) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output goes to a file that is emptied first, so it holds the output of this run
  // alone. Standard error is left as inherited.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string program = QUILLPOST_RELAY_RUNNER;
  std::vector<std::string> args{program, config, api_root};
  // These pointers lead into the strings in args, which must not change or go away before the
  // spawn. The null pointer marks the end of the list.
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ChildRun run;
  if (spawned != 0) return run;
  rusage usage{};
  int status = 0;
  // A signal can interrupt the wait before the child has ended, so the wait is repeated in that
  // case.
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  // Death by signal becomes 128 plus the signal number, as shells report it: SIGKILL, number 9,
  // gives 137 and cannot pass for an exit status of 0.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.peak_kib = usage.ru_maxrss;
  run.out = test::read_file(out_file);
  return run;
}

// Builds a tweet with one video that has one variant. The short link in the text equals the url of
// the media entry, which lets the relay find and remove it once the video is attached.
nlohmann::json video_tweet(std::uint64_t id, const std::string& address) {
  auto tweet = test::tweet_json(id, "clip https://t.co/v");
  tweet["extended_entities"] = {
      {"media",
       {{{"type", "video"},
         {"url", "https://t.co/v"},
         {"media_url_https", "unused"},
         {"video_info", {{"variants", {{{"content_type", "video/mp4"}, {"url", address}}}}}}}}}};
  return tweet;
}

TEST(RelayMemory, PeakStaysFlatFromOneToFiveHundredTwelveMebibytesOfVideo) {
  TempDir dir;
  struct statvfs space {};
  ASSERT_EQ(statvfs(dir.path().c_str(), &space), 0);
  // Free space is the number of available blocks times the block size. The margin above 512 MiB is
  // there because the video passes through the cache directory on this disk.
  if (static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize < 1024 * mib) {
    GTEST_SKIP() << "less than 1 GiB free under " << dir.path();
  }
  test::FakeTwitter twitter;
  FakeServer host;
  host.on("GET", "/small.mp4", [&host](const auto&, auto& response) {
    host.stream_body(response, 1 * mib, "video/mp4");
  });
  host.on("GET", "/big.mp4", [&host](const auto&, auto& response) {
    host.stream_body(response, 512 * mib, "video/mp4");
  });
  StreamingInstance instance;
  const std::string cache = dir.file("cache");
  const auto config =
      dir.write("quillpost.toml",
                fmt::format("[twitter]\nusername = \"alice\"\nconsumer_key = \"a\"\n"
                            "consumer_secret = \"b\"\naccess_key = \"c\"\naccess_secret = \"d\"\n"
                            "[mastodon]\nbase = \"{}\"\nclient_id = \"i\"\nclient_secret = \"s\"\n"
                            "redirect = \"r\"\ntoken = \"t\"\n"
                            "[quillpost]\nlast_tweet_path = \"{}\"\ncache_path = \"{}\"\n",
                            instance.base(), dir.file("last_tweet"), cache));

  // Both passes use the same configuration and differ in the size of the video, so the small one
  // is the baseline for the large one.
  twitter.set_page({video_tweet(1, host.url("/small.mp4"))});
  const auto small = run_pass(config, twitter.api_root(), dir.file("small.out"));
  ASSERT_EQ(small.status, 0);
  EXPECT_EQ(small.out, "");
  EXPECT_EQ(instance.uploaded_.load(), 1 * mib);

  twitter.set_page({video_tweet(2, host.url("/big.mp4"))});
  const auto big = run_pass(config, twitter.api_root(), dir.file("big.out"));
  ASSERT_EQ(big.status, 0);
  EXPECT_EQ(big.out, "");
  EXPECT_EQ(instance.uploaded_.load(), 512 * mib);
  EXPECT_EQ(instance.status_body_, R"({"status":"clip ","media_ids":["m1"]})");
  // Uploaded files are deleted.
  EXPECT_FALSE(fs::exists(cache + "/big.mp4"));

  std::cout << "peak resident memory: " << small.peak_kib << " KiB for 1 MiB, " << big.peak_kib
            << " KiB for 512 MiB\n";
  // Recorded properties end up in the test report, so the figures are kept even when the test
  // passes.
  RecordProperty("peak_kib_1mib", std::to_string(small.peak_kib));
  RecordProperty("peak_kib_512mib", std::to_string(big.peak_kib));
  // Both limits are in KiB: each pass must stay under 16 MiB, and the large one may use at most 1
  // MiB more than the small one, although it carries 512 times as much video.
  EXPECT_LT(small.peak_kib, 16 * 1024);
  EXPECT_LT(big.peak_kib, 16 * 1024);
  EXPECT_LE(big.peak_kib, small.peak_kib + 1024);
}

}  // namespace
}  // namespace quillpost
