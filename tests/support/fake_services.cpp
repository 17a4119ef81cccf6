/*
 * Builds two fake services on FakeServer by registering handlers for the paths the relay calls.
 * FakeTwitter serves one fixed reply at a time over HTTPS and adjusts the environment so that
 * clients in this process reach and accept it. FakeMastodon numbers the status posts and can
 * refuse them from a chosen number on. Both read back what clients sent from the server's recorded
 * requests and keep no list of their own.
 */
#include "support/fake_services.hpp"

#include "support/test_ca.hpp"

namespace quillpost::test {

namespace {

constexpr const char* timeline_path = "/1.1/statuses/user_timeline.json";

std::vector<ScopedEnv::Setting> twitter_environment() {
  // A proxy setting inherited from outside could divert requests meant for 127.0.0.1.
  auto settings = without_proxy_variables();
  settings.emplace_back("SSL_CERT_FILE", test_certificates().ca_file);
  return settings;
}

}  // namespace

nlohmann::json tweet_json(std::uint64_t id, std::string text, std::optional<std::string> reply_to) {
  nlohmann::json tweet = {
      {"created_at", "Mon Dec 21 12:00:00 +0000 2026"},
      {"id", id},
      {"id_str", std::to_string(id)},
      {"full_text", std::move(text)},
      {"truncated", false},
      {"source", "web"},
      {"favorite_count", 0},
      {"retweet_count", 0},
      {"entities",
       {{"hashtags", nlohmann::json::array()},
        {"symbols", nlohmann::json::array()},
        {"urls", nlohmann::json::array()},
        {"user_mentions", nlohmann::json::array()}}},
  };
  // The key is present even without a reply, with the value null.
  tweet["in_reply_to_screen_name"] = reply_to ? nlohmann::json(*reply_to) : nlohmann::json();
  return tweet;
}

// env_ is declared before server_, so the variables are set before the server starts and restored
// after it stops. The empty page makes the timeline answer 200 with [] before a test sets
// anything.
FakeTwitter::FakeTwitter() : env_(twitter_environment()), server_(test_certificates()) {
  set_page({});
}

void FakeTwitter::set_page(const std::vector<nlohmann::json>& tweets) {
  set_reply(200, nlohmann::json(tweets).dump());
}

void FakeTwitter::set_reply(int status, std::string body) {
  // Registering the same key again replaces the previous reply; status and body are captured by
  // value because the handler outlives this call.
  server_.on("GET", timeline_path,
             [status, body](const httplib::Request&, httplib::Response& response) {
               response.status = status;
               response.set_content(body, "application/json");
             });
}

std::string FakeTwitter::api_root() const { return server_.url(""); }

std::vector<std::optional<std::string>> FakeTwitter::since_ids() const {
  std::vector<std::optional<std::string>> ids;
  for (const auto& request : server_.requests()) {
    const auto found = request.params.find("since_id");
    ids.push_back(found == request.params.end() ? std::nullopt
                                                : std::optional<std::string>(found->second));
  }
  return ids;
}

FakeMastodon::FakeMastodon() {
  server_.on("POST", "/api/v1/statuses",
             [fail_from = fail_from_, count = count_](const httplib::Request&,
                                                      httplib::Response& response) {
               // Refused posts are counted too. After fail_posts_from(2), post 1 gets the id "1"
               // and each later one gets 422; the initial 0 refuses none.
               const int number = ++*count;
               if (*fail_from > 0 && number >= *fail_from) {
                 response.status = 422;
                 response.set_content(R"({"error":"Validation failed"})", "application/json");
                 return;
               }
               response.set_content(nlohmann::json{{"id", std::to_string(number)}}.dump(),
                                    "application/json");
             });
}

void FakeMastodon::fail_posts_from(int post_number) { *fail_from_ = post_number; }

// Refused posts are included, and a body that is not JSON makes parse throw.
std::vector<nlohmann::json> FakeMastodon::posts() const {
  std::vector<nlohmann::json> bodies;
  for (const auto& request : server_.requests()) {
    if (request.path == "/api/v1/statuses") bodies.push_back(nlohmann::json::parse(request.body));
  }
  return bodies;
}

}  // namespace quillpost::test
