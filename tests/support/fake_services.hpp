// A fake Twitter API (HTTPS, trusted through SSL_CERT_FILE) and a fake
// Mastodon instance (HTTP), both on 127.0.0.1, for tests of whole passes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_server.hpp"
#include "support/scoped_env.hpp"

namespace quillpost::test {

// A tweet object with every key the timeline reply requires.
[[nodiscard]] nlohmann::json tweet_json(std::uint64_t id, std::string text,
                                        std::optional<std::string> reply_to = std::nullopt);

class FakeTwitter {
 public:
  FakeTwitter();
  // The page the timeline answers with, newest first; or a status and a body.
  void set_page(const std::vector<nlohmann::json>& tweets);
  void set_reply(int status, std::string body);
  [[nodiscard]] std::string api_root() const;
  // The since_id of each timeline request, none when it had none.
  [[nodiscard]] std::vector<std::optional<std::string>> since_ids() const;

  FakeServer& server() { return server_; }

 private:
  ScopedEnv env_;
  FakeServer server_;
};

// A status post is answered with {"id": N} counting from 1; post number
// fail_from (1-based) and later are refused with 422.
class FakeMastodon {
 public:
  FakeMastodon();
  void fail_posts_from(int post_number);
  [[nodiscard]] std::string base() const { return server_.url(""); }
  // The JSON bodies of the status posts received, in order.
  [[nodiscard]] std::vector<nlohmann::json> posts() const;

  FakeServer& server() { return server_; }

 private:
  FakeServer server_;
  std::shared_ptr<std::atomic<int>> fail_from_ = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::atomic<int>> count_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace quillpost::test
