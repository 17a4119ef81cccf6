// The download's peak memory does not grow with the size of the media file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "support/fake_server.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace quillpost {
namespace {

using test::FakeServer;
using test::TempDir;
namespace fs = std::filesystem;

constexpr std::uint64_t mib = 1024 * 1024;

struct ChildRun {
  int status = -1;
  long peak_kib = 0;  // ru_maxrss
  std::string out;
};

// Runs the download runner and reads its peak resident memory as wait4 reports it.
ChildRun run_download(const std::string& address, const std::string& cache,
                      const std::string& out_file) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string program = QUILLPOST_DOWNLOAD_RUNNER;
  std::vector<std::string> args{program, address, cache};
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
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.peak_kib = usage.ru_maxrss;
  run.out = test::read_file(out_file);
  return run;
}

TEST(MediaDownloadMemory, PeakMemoryStaysFlatFromOneToFiveHundredTwelveMebibytes) {
  TempDir dir;
  struct statvfs space {};
  ASSERT_EQ(statvfs(dir.path().c_str(), &space), 0);
  if (static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize < 1024 * mib) {
    GTEST_SKIP() << "less than 1 GiB free under " << dir.path();
  }
  const test::ScopedEnv environment(test::without_proxy_variables());
  FakeServer host;
  host.on("GET", "/small.mp4", [&host](const auto&, auto& response) {
    host.stream_body(response, 1 * mib, "video/mp4");
  });
  host.on("GET", "/big.mp4", [&host](const auto&, auto& response) {
    host.stream_body(response, 512 * mib, "video/mp4");
  });
  const std::string cache = dir.file("cache");

  const auto small = run_download(host.url("/small.mp4"), cache, dir.file("small.out"));
  ASSERT_EQ(small.status, 0);
  EXPECT_EQ(small.out, cache + "/small.mp4\n");
  EXPECT_EQ(fs::file_size(cache + "/small.mp4"), 1 * mib);

  const auto big = run_download(host.url("/big.mp4"), cache, dir.file("big.out"));
  ASSERT_EQ(big.status, 0);
  EXPECT_EQ(big.out, cache + "/big.mp4\n");
  EXPECT_EQ(fs::file_size(cache + "/big.mp4"), 512 * mib);
  {
    std::ifstream file(cache + "/big.mp4", std::ios::binary);
    file.seekg(static_cast<std::streamoff>(512 * mib - 1));
    EXPECT_EQ(file.get(), static_cast<unsigned char>(test::streamed_byte(512 * mib - 1)));
  }
  fs::remove(cache + "/big.mp4");

  std::cout << "peak resident memory: " << small.peak_kib << " KiB for 1 MiB, " << big.peak_kib
            << " KiB for 512 MiB\n";
  RecordProperty("peak_kib_1mib", std::to_string(small.peak_kib));
  RecordProperty("peak_kib_512mib", std::to_string(big.peak_kib));
  EXPECT_LT(small.peak_kib, 16 * 1024);
  EXPECT_LT(big.peak_kib, 16 * 1024);
  EXPECT_LE(big.peak_kib, small.peak_kib + 1024);
}

}  // namespace
}  // namespace quillpost
