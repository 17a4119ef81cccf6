/*
 * Kills a running relay process at sixteen different moments and checks that its state file is
 * then absent or holds, in full, an id that reached the fake Mastodon server. The fake services
 * run inside the test process, so what they recorded outlasts the killed child and can be compared
 * with what it left on disk. A final count makes sure that at least one kill landed between the
 * first and the last stored id.
 */
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <thread>

#include "support/fake_services.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace quillpost {
namespace {

using namespace std::chrono_literals;

// Starts the relay runner with its output discarded.
pid_t start_runner(const std::string& config_path, const std::string& api_root) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string program = QUILLPOST_RELAY_RUNNER;
  std::string config = config_path;
  std::string root = api_root;
  // posix_spawn takes an argument array of writable char pointers, so the strings are copied into
  // locals that stay alive until the call returns.
  char* argv[] = {program.data(), config.data(), root.data(), nullptr};
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

TEST(RelayKill, StateFileAlwaysHoldsAPostedIdOrNothing) {
  test::FakeTwitter twitter;
  std::vector<nlohmann::json> page;
  // The page lists the newest tweet first, so a pass that posts the oldest first goes from 1000 up
  // to 1199.
  for (std::uint64_t id = 1199; id >= 1000; --id) {
    page.push_back(test::tweet_json(id, fmt::format("tweet {}", id)));
  }
  twitter.set_page(page);
  test::FakeMastodon mastodon;
  mastodon.server().on("POST", "/api/v1/statuses",
                       [](const httplib::Request&, httplib::Response& response) {
                         // With 200 tweets, this adds at least 200 ms to a full pass, which gives
                         // the kills below something to interrupt.
                         std::this_thread::sleep_for(1ms);
                         response.set_content(R"({"id":"1"})", "application/json");
                       });

  test::TempDir dir;
  const auto state = dir.file("last_tweet");
  const auto config =
      dir.write("quillpost.toml",
                fmt::format("[twitter]\nusername = \"alice\"\nconsumer_key = \"a\"\n"
                            "consumer_secret = \"b\"\naccess_key = \"c\"\naccess_secret = \"d\"\n"
                            "[mastodon]\nbase = \"{}\"\nclient_id = \"i\"\nclient_secret = \"s\"\n"
                            "redirect = \"r\"\ntoken = \"t\"\n"
                            "[quillpost]\nlast_tweet_path = \"{}\"\ncache_path = \"{}\"\n",
                            mastodon.base(), state, dir.file("cache")));

  const std::regex digits("[0-9]+");
  int killed_mid_pass = 0;
  for (int round = 0; round < 16; ++round) {
    SCOPED_TRACE(round);
    // Each round starts without a stored id, so whatever is found afterwards was written in this
    // round.
    std::filesystem::remove(state);
    const pid_t pid = start_runner(config, twitter.api_root());
    ASSERT_GT(pid, 0);
    // The delay grows from 30 ms in round 0 to 30 + 15 * 17 = 285 ms in round 15.
    std::this_thread::sleep_for(std::chrono::milliseconds(30 + round * 17));
    kill(pid, SIGKILL);
    int status = 0;
    // Reaping the child also guarantees that it has ended before its files are read.
    waitpid(pid, &status, 0);

    std::set<std::string> posted;
    for (const auto& post : mastodon.posts()) {
      // Dropping the six characters of "tweet " leaves the id: "tweet 1005" gives "1005".
      posted.insert(post.at("status").get<std::string>().substr(6));
    }
    // A kill before the first id was stored leaves no file, which is a valid outcome.
    if (!std::filesystem::exists(state)) continue;
    const auto stored = test::read_file(state);
    ASSERT_TRUE(std::regex_match(stored, digits)) << "state file holds \"" << stored << "\"";
    EXPECT_TRUE(posted.contains(stored)) << stored << " was never posted";
    // 1199 is the last id of a full pass, so another value means that the pass was cut short.
    if (stored != "1199") ++killed_mid_pass;
  }
  // Without this, the test could pass with every kill landing too early or too late to prove
  // anything.
  EXPECT_GT(killed_mid_pass, 0) << "no kill landed in the middle of a pass";
}

}  // namespace
}  // namespace quillpost
