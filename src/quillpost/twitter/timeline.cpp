/*
 * Fetches one page of a user's timeline with a signed GET. fetch_timeline builds the query once,
 * signs it with a fresh nonce and the current time, sends it, and leaves status, headers and body
 * to read_timeline_reply. Failures in signing, sending and reading come back as errors, whereas a
 * client that cannot be created goes to fail.
 */
#include "quillpost/twitter/timeline.hpp"

#include <string>

#include "quillpost/net/http_client.hpp"
#include "quillpost/twitter/oauth.hpp"
#include "quillpost/twitter/timeline_reply.hpp"
#include "quillpost/twitter/twitter_error.hpp"

namespace quillpost::twitter {

namespace {

constexpr std::string_view timeline_path = "/1.1/statuses/user_timeline.json";

std::vector<Parameter> timeline_query(std::string_view username,
                                      std::optional<std::uint64_t> last_id) {
  std::vector<Parameter> query = {
      {"screen_name", std::string(username)},
      {"exclude_replies", "false"},
      {"include_rts", "false"},
      {"tweet_mode", "extended"},
      {"count", "200"},
      {"include_ext_alt_text", "true"},
  };
  // Without a last_id the key is left out altogether; a last_id of 0 is still sent as since_id=0.
  if (last_id) query.push_back({"since_id", std::to_string(*last_id)});
  return query;
}

// Direct connections only; a redirect is the reply itself. The time limits are
// the Mastodon client's, so that a stalled service cannot keep a pass (and the
// state file) busy until the next one starts.
net::ClientProfile twitter_profile() {
  using namespace std::chrono_literals;
  net::ClientProfile profile;
  profile.head_timeout = 30s;
  profile.body_timeout = 30s;
  profile.max_redirects = 0;
  profile.proxy = net::ProxyUse::none;
  return profile;
}

}  // namespace

std::expected<std::vector<TweetRecord>, DynamicErrorPtr> fetch_timeline(
    std::string_view username, const TwitterCredentials& credentials,
    std::optional<std::uint64_t> last_id, std::string_view api_root) {
  // The URL to be signed carries no query. api_root is joined as it stands, so it must not end in
  // a slash.
  const std::string base_url = std::string(api_root) + std::string(timeline_path);
  const std::vector<Parameter> query = timeline_query(username, last_id);

  auto nonce = make_nonce();
  if (!nonce) {
    return std::unexpected(
        make_twitter_error(TwitterErrorKind::signing, "Error signing request: " + nonce.error()));
  }
  auto authorization =
      authorization_header("GET", base_url, query, credentials, *nonce, unix_timestamp());
  if (!authorization) {
    return std::unexpected(make_twitter_error(TwitterErrorKind::signing,
                                              "Error signing request: " + authorization.error()));
  }

  auto client = net::HttpClient::create(twitter_profile());
  if (!client) {
    fail("Cannot create the Twitter API client: " + net::http_error_debug(client.error()));
  }

  net::Request request;
  request.method = "GET";
  // The same query vector goes into the signature and the URL. A parameter added to only one of
  // them would make the service compute a different signature.
  request.url = base_url + "?" + encode_query(query);
  request.headers.push_back({"Authorization", std::move(*authorization)});
  auto response = client->send(request);
  if (!response) {
    return std::unexpected(make_twitter_error(
        TwitterErrorKind::network, "Network error: " + net::http_error_text(response.error())));
  }

  auto page = read_timeline_reply(response->head.status, response->head.headers, response->body);
  if (!page) return std::unexpected(std::move(page.error()));
  // The rate-limit values are dropped here, yet a malformed rate-limit header has already failed
  // the whole fetch above.
  return std::move(page->tweets);
}

}  // namespace quillpost::twitter
