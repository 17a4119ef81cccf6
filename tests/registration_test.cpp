#include "quillpost/registration.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>

#include "quillpost/config.hpp"
#include "support/binary_runner.hpp"
#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"

namespace quillpost {
namespace {

using test::FakeServer;
using test::run_quillpost;
using test::RunOptions;

constexpr std::string_view oob = "urn:ietf:wg:oauth:2.0:oob";

// A fake instance: the application reply and the token reply are set by the test.
class Registration : public testing::Test {
 protected:
  void SetUp() override {
    answer_apps(200, R"({"id":"3","client_id":"cid","client_secret":"s&cret"})");
    answer_token(200, R"({"access_token":"tok","token_type":"Bearer","scope":"write"})");
    server_.on("POST", "*", [this](const httplib::Request& request, httplib::Response& response) {
      const std::lock_guard lock(mutex_);
      const auto& [status, body] = request.path.ends_with("/api/v1/apps") ? apps_ : token_;
      response.status = status;
      response.set_content(body, "application/json");
    });
  }
  void answer_apps(int status, std::string body) {
    const std::lock_guard lock(mutex_);
    apps_ = {status, std::move(body)};
  }
  void answer_token(int status, std::string body) {
    const std::lock_guard lock(mutex_);
    token_ = {status, std::move(body)};
  }

  test::RunResult run(std::string input, std::string base = "") {
    RunOptions options;
    options.input = std::move(input);
    return run_quillpost({"register", "-H", base.empty() ? server_.url("") : base}, options);
  }

  std::string dialogue(std::string_view base, std::string_view client_id,
                       std::string_view redirect_in_link) const {
    return fmt::format(
        "Click this link to authorize on Mastodon: "
        "{}/oauth/authorize?client_id={}&redirect_uri={}&scope=write&response_type=code\n"
        "Paste the returned authorization code: \n",
        base, client_id, redirect_in_link);
  }

  static std::string block(std::string_view base, std::string_view redirect) {
    return fmt::format(
        "Please insert the following block at the end of your configuration file:\n"
        "[mastodon]\n"
        "base = \"{}\"\n"
        "client_id = \"cid\"\n"
        "client_secret = \"s&cret\"\n"
        "redirect = \"{}\"\n"
        "token = \"tok\"\n"
        "\n",
        base, redirect);
  }

  FakeServer server_;
  std::mutex mutex_;
  std::pair<int, std::string> apps_;
  std::pair<int, std::string> token_;
};

TEST_F(Registration, FullDialogue) {
  const auto result = run("the-code\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  const auto base = server_.url("");
  EXPECT_EQ(result.out, dialogue(base, "cid", oob) + block(base, oob));

  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/api/v1/apps");
  EXPECT_EQ(requests[0].body,
            R"({"client_name":"quillpost","redirect_uris":"urn:ietf:wg:oauth:2.0:oob",)"
            R"("scopes":"write","website":"https://quillpost.invalid/"})");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  EXPECT_EQ(requests[0].header("Authorization"), std::nullopt);

  // The secret and the code travel in the body, never in the URL.
  EXPECT_EQ(requests[1].method, "POST");
  EXPECT_EQ(requests[1].target, "/oauth/token");
  EXPECT_EQ(requests[1].header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[1].header("Authorization"), std::nullopt);
  EXPECT_EQ(requests[1].body,
            "client_id=cid&client_secret=s%26cret&code=the-code&grant_type=authorization_code"
            "&redirect_uri=urn%3Aietf%3Awg%3Aoauth%3A2.0%3Aoob");
}

TEST_F(Registration, BaseEndingInSlashIsKept) {
  const auto base = server_.url("/");
  const auto result = run("c\n", base);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, dialogue(base, "cid", oob) + block(base, oob));
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "//api/v1/apps");
  EXPECT_EQ(requests[1].target, "//oauth/token");
}

TEST_F(Registration, ApplicationReplyIsReadWhateverItsStatus) {
  answer_apps(422, R"({"client_id":"cid","client_secret":"s&cret"})");
  const auto accepted = run("c\n");
  EXPECT_EQ(accepted.status, 0) << accepted.err;

  answer_apps(200, R"({"client_id":"cid"})");
  const auto refused = run("c\n");
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "Cannot build registration object: "
            "Http(\"error decoding response body: missing field `client_secret`\")\n");
  EXPECT_EQ(refused.status, 101);
}

TEST_F(Registration, RedirectFromTheReplyIsUsedThroughout) {
  answer_apps(
      200,
      R"({"client_id":"c i#d","client_secret":"s&cret","redirect_uri":"https://app.example/cb?x=1&y"})");
  const auto result = run("c\n");
  EXPECT_EQ(result.status, 0) << result.err;
  // In the link only the bytes that would change the query are encoded.
  EXPECT_TRUE(result.out.starts_with(
      dialogue(server_.url(""), "c%20i%23d", "https://app.example/cb?x%3D1%26y")))
      << result.out;
  EXPECT_NE(result.out.find("redirect = \"https://app.example/cb?x=1&y\"\n"), std::string::npos);
  EXPECT_NE(result.out.find("client_id = \"c i#d\"\n"), std::string::npos);
  EXPECT_TRUE(server_.requests().at(1).body.ends_with(
      "&redirect_uri=https%3A%2F%2Fapp.example%2Fcb%3Fx%3D1%26y"));
}

TEST_F(Registration, PrintedBlockLoadsAsTheConfiguredMastodonTable) {
  answer_apps(200, R"({"client_id":"quote\"d 'single'","client_secret":"back\\slash\ttab",)"
                   R"("redirect_uri":"line\nfeed\r\n"})");
  answer_token(200, R"({"access_token":"\u0001\u007f\u00e9"})");
  const auto result = run("c\n");
  ASSERT_EQ(result.status, 0) << result.err;
  const auto table = result.out.find("[mastodon]\n");
  ASSERT_NE(table, std::string::npos) << result.out;

  const test::TempDir dir;
  const auto path = dir.write("quillpost.toml",
                              "[twitter]\nusername = \"u\"\nconsumer_key = \"a\"\n"
                              "consumer_secret = \"b\"\naccess_key = \"c\"\naccess_secret = \"d\"\n"
                              "[quillpost]\nlast_tweet_path = \"l\"\ncache_path = \"c\"\n" +
                                  result.out.substr(table));
  const Config config = load_config(path);
  EXPECT_EQ(config.mastodon.base, server_.url(""));
  EXPECT_EQ(config.mastodon.client_id, "quote\"d 'single'");
  EXPECT_EQ(config.mastodon.client_secret, "back\\slash\ttab");
  EXPECT_EQ(config.mastodon.redirect, "line\nfeed\r\n");
  EXPECT_EQ(config.mastodon.token, "\x01\x7f\u00e9");
}

TEST_F(Registration, CodeIsTheFirstLineTrimmedOfWhiteSpace) {
  const std::pair<std::string, std::string> rows[] = {
      {"\t\u00a0 the code\u3000 \r\n", "code=the+code&"},
      {"first\nsecond\n", "code=first&"},
      {"", "code=&"},
      {"  \n", "code=&"},
      {"no line end", "code=no+line+end&"},
      {"a&grant_type=password\n", "code=a%26grant_type%3Dpassword&"},
  };
  for (const auto& [input, form] : rows) {
    SCOPED_TRACE(input);
    const auto before = server_.request_count();
    const auto result = run(input);
    EXPECT_EQ(result.status, 0) << result.err;
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), before + 2);
    EXPECT_NE(requests.back().body.find("&" + form + "grant_type=authorization_code&"),
              std::string::npos)
        << requests.back().body;
  }
}

TEST_F(Registration, FailuresEndTheRunWithTheirMessage) {
  answer_token(400, R"({"error":"invalid_grant"})");
  const auto no_token = run("wrong\n");
  EXPECT_EQ(no_token.out, dialogue(server_.url(""), "cid", oob));
  EXPECT_EQ(no_token.err,
            "Unable to create access token!: "
            "Http(\"error decoding response body: missing field `access_token`\")\n");
  EXPECT_EQ(no_token.status, 101);

  const auto not_utf8 = run("\xff\xfe\n");
  EXPECT_EQ(not_utf8.out, dialogue(server_.url(""), "cid", oob));
  EXPECT_EQ(not_utf8.err,
            "Unable to read back registration code!: "
            "Custom { kind: InvalidData, error: \"stream did not contain valid UTF-8\" }\n");
  EXPECT_EQ(not_utf8.status, 101);
}

TEST_F(Registration, BrokenRepliesFailWithoutShowingTheirSecrets) {
  answer_apps(200, R"({"client_id":"cid","client_secret":"s3cret-value)");
  const auto apps = run("c\n");
  EXPECT_EQ(apps.err,
            "Cannot build registration object: Http(\"error decoding response body: parse error "
            "at line 1, column 49: syntax error while parsing value - invalid string: missing "
            "closing quote\")\n");
  EXPECT_EQ(apps.status, 101);

  answer_apps(200, R"({"client_id":"cid","client_secret":"s&cret"})");
  answer_token(200, R"({"access_token":"t0ken-value)");
  const auto token = run("c\n");
  EXPECT_EQ(token.err,
            "Unable to create access token!: Http(\"error decoding response body: parse error "
            "at line 1, column 29: syntax error while parsing value - invalid string: missing "
            "closing quote\")\n");
  EXPECT_EQ(token.status, 101);
}

TEST_F(Registration, BaseThatIsNoAbsoluteUrlFailsBeforeAnythingIsSent) {
  for (const std::string base : {"", "mastodon.example", "/relative"}) {
    SCOPED_TRACE(base);
    RunOptions options;
    const auto result = run_quillpost({"register", "-H", base}, options);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "Cannot build registration object: "
              "Http(\"builder error: relative URL without a base\")\n");
    EXPECT_EQ(result.status, 101);
  }
  EXPECT_EQ(server_.request_count(), 0u);
}

// Runs `quillpost register -H base` started without the standard descriptor
// closed_fd; the other one of standard input and output is /dev/null. Returns
// standard error and the exit status.
test::RunResult run_without_descriptor(const std::string& base, int closed_fd) {
  int err[2];
  if (pipe2(err, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe failed";
    return {};
  }
  std::string binary = QUILLPOST_BINARY;
  std::vector<std::string> args{"quillpost", "register", "-H", base};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(null);
    close(closed_fd);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  close(err[1]);
  test::RunResult result;
  char buffer[4096];
  for (ssize_t got = 0; (got = read(err[0], buffer, sizeof buffer)) != 0;) {
    if (got > 0) result.err.append(buffer, static_cast<size_t>(got));
    if (got < 0 && errno != EINTR) break;
  }
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// A stream the program was started without stays unusable: no socket or file
// opened later takes its place, so the dialogue never goes anywhere else.
TEST_F(Registration, StartedWithoutStandardOutputOrInputFails) {
  const auto no_output = run_without_descriptor(server_.url(""), STDOUT_FILENO);
  EXPECT_EQ(no_output.err, "failed printing to stdout: Bad file descriptor (os error 9)\n");
  EXPECT_EQ(no_output.status, 101);

  const auto no_input = run_without_descriptor(server_.url(""), STDIN_FILENO);
  EXPECT_EQ(no_input.err,
            "Unable to read back registration code!: "
            "Os { code: 9, message: \"Bad file descriptor\" }\n");
  EXPECT_EQ(no_input.status, 101);

  // Each run stopped after the application was registered.
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) EXPECT_EQ(request.target, "/api/v1/apps");
}

}  // namespace
}  // namespace quillpost
