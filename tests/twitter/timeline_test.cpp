/*
 * Runs fetch_timeline against a fake HTTPS server and checks both the request that arrives and the
 * result that comes back. The FetchTimeline fixture prepares the environment, then starts the
 * server, and a test calls answer() before fetching when it needs something other than an empty
 * page. The free functions take a recorded request apart, decode its query and compute the OAuth
 * 1.0 HMAC-SHA1 signature afresh for comparison with the one sent. Further tests cover the texts
 * of failed replies, an untrusted certificate and proxy variables, and check that the secrets stay
 * out of error texts.
 */
#include "quillpost/twitter/timeline.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>

#include "support/fake_server.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_ca.hpp"

namespace quillpost::twitter {
namespace {

using nlohmann::json;
using test::FakeServer;
using test::RecordedRequest;
using test::ScopedEnv;

// Serves as the route of the fake server, the path expected in requests and the end of the URL
// that is signed, so the three can't drift apart.
constexpr std::string_view path = "/1.1/statuses/user_timeline.json";

// The secrets contain characters that must be escaped in the signing key: "access secret%" becomes
// "access%20secret%25". A client that joined them raw would produce a different signature, and the
// & inside the consumer secret would look like the separator between the two.
const TwitterCredentials credentials{
    .consumer_key = "consumer-key",
    .consumer_secret = "consumer&secret+/=",
    .access_key = "12345-access",
    .access_secret = "access secret%",
};

// The server's side of the signature, written apart from the client's.
std::string rfc3986_encode(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // The cast matters because std::isalnum is undefined for negative values, which a plain char
    // can hold for bytes above 127.
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' ||
        c == '~') {
      out += c;
    } else {
      // Room for the percent sign, two hex digits and the terminating null.
      char buffer[4];
      // The digits are upper case, as OAuth requires; %2f instead of %2F would change the
      // signature. A space becomes %20, not a plus.
      std::snprintf(buffer, sizeof buffer, "%%%02X", static_cast<unsigned char>(c));
      out += buffer;
    }
  }
  return out;
}

// A plus is left as it is, so a client that wrote a space as + would fail the comparison of the
// query pairs.
std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Two characters must follow the percent sign: in "%41" i is 0 and 2 < 3 holds. A shorter tail
    // is copied unchanged.
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      // Together with the loop's own step this moves past all three characters of the escape.
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

using Pairs = std::multimap<std::string, std::string>;

// The query of the target, each pair strictly encoded, decoded.
Pairs query_pairs(const std::string& target) {
  // Lower-case escapes and unescaped reserved characters don't match, so a query that merely
  // decodes to the right values still fails.
  static const std::regex encoded("([A-Za-z0-9._~-]|%[0-9A-F]{2})*");
  Pairs pairs;
  const auto question = target.find('?');
  if (question == std::string::npos) return pairs;
  // Views the caller's string directly. Calling substr on the std::string would make a temporary
  // and leave the view dangling.
  std::string_view query = std::string_view(target).substr(question + 1);
  while (!query.empty()) {
    const auto amp = query.find('&');
    // With no further & amp is npos, and substr then takes the rest. For "a=1&b=2" the first round
    // takes "a=1" and leaves "b=2", and the second takes that and ends the loop.
    const std::string_view pair = query.substr(0, amp);
    const auto equals = pair.find('=');
    EXPECT_NE(equals, std::string_view::npos) << pair;
    const std::string key(pair.substr(0, equals));
    const std::string value(pair.substr(equals + 1));
    EXPECT_TRUE(std::regex_match(key, encoded)) << key;
    EXPECT_TRUE(std::regex_match(value, encoded)) << value;
    // The multimap keeps a key that was sent twice, so a repeated parameter shows up when the
    // pairs are compared.
    pairs.emplace(percent_decode(key), percent_decode(value));
    // The npos case needs its own branch: npos + 1 wraps to 0, so substr would return the same
    // query again and the loop would not end.
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
  }
  return pairs;
}

// Checks the Authorization header's format and recomputes its signature over
// the query as received; returns the nonce.
std::string check_signature(const RecordedRequest& request, const std::string& base_url) {
  const auto header = request.header("Authorization");
  if (!header) {
    ADD_FAILURE() << "no Authorization header";
    return "";
  }
  // Fixes the order of the items and the separators between them. The groups are 1 consumer key, 2
  // nonce, 3 signature, 4 timestamp and 5 token. The re delimiter is needed because the pattern
  // itself contains a parenthesis followed by a quote, which would end a plain raw string.
  static const std::regex format(
      R"re(OAuth oauth_consumer_key="([^"]*)", oauth_nonce="([^"]*)", )re"
      R"re(oauth_signature="([^"]*)", oauth_signature_method="HMAC-SHA1", )re"
      R"re(oauth_timestamp="([^"]*)", oauth_token="([^"]*)", oauth_version="1\.0")re");
  // The matches point into the header's string, so header must stay alive as long as items is
  // used.
  std::smatch items;
  if (!std::regex_match(*header, items, format)) {
    ADD_FAILURE() << "Authorization: " << *header;
    return "";
  }
  EXPECT_EQ(items[1], rfc3986_encode(credentials.consumer_key));
  EXPECT_EQ(items[5], rfc3986_encode(credentials.access_key));
  const std::string nonce = items[2];
  EXPECT_TRUE(std::regex_match(nonce, std::regex("[A-Za-z0-9]{32}"))) << nonce;
  const std::string timestamp = items[4];
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // Allows a minute in either direction, so a slow run doesn't fail while a timestamp in the wrong
  // unit does.
  EXPECT_LE(std::abs(std::stoll(timestamp) - now), 60) << timestamp;

  // The signature covers the query and the oauth_ items together, but not oauth_signature, which
  // can't sign itself. Starting from the received target means that a query altered after signing
  // no longer matches.
  Pairs signed_pairs = query_pairs(request.target);
  signed_pairs.emplace("oauth_consumer_key", credentials.consumer_key);
  signed_pairs.emplace("oauth_nonce", nonce);
  signed_pairs.emplace("oauth_signature_method", "HMAC-SHA1");
  signed_pairs.emplace("oauth_timestamp", timestamp);
  signed_pairs.emplace("oauth_token", credentials.access_key);
  signed_pairs.emplace("oauth_version", "1.0");
  std::vector<std::pair<std::string, std::string>> encoded;
  for (const auto& [key, value] : signed_pairs) {
    encoded.emplace_back(rfc3986_encode(key), rfc3986_encode(value));
  }
  // OAuth orders the pairs by their encoded form, which can differ from the multimap's order: "/"
  // comes after "-", but "%2F" comes before it. Equal keys are ordered by value.
  std::sort(encoded.begin(), encoded.end());
  std::string normalized;
  for (const auto& [key, value] : encoded) {
    normalized += (normalized.empty() ? "" : "&") + key + "=" + value;
  }
  // The normalized pairs are encoded a second time here, so a space in a value, already %20,
  // becomes %2520. The URL goes in without its query.
  const std::string base = "GET&" + rfc3986_encode(base_url) + "&" + rfc3986_encode(normalized);
  // The & between the secrets stays unescaped.
  const std::string key =
      rfc3986_encode(credentials.consumer_secret) + "&" + rfc3986_encode(credentials.access_secret);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(base.data()), base.size(), digest, &size);
  // SHA-1 gives 20 bytes, which are 28 characters in Base64. EVP_EncodeBlock adds a terminating
  // null, which lets the buffer be compared as a C string below.
  unsigned char signature[64];
  EVP_EncodeBlock(signature, digest, static_cast<int>(size));
  // Base64 can contain +, / and =, which are escaped in the header, so the sent value is decoded
  // first.
  EXPECT_EQ(percent_decode(items[3].str()), reinterpret_cast<const char*>(signature));
  return nonce;
}

// Carries its text under text instead of full_text, so these pages go through the reader's last
// fallback.
json tweet(std::uint64_t id, std::string_view text) {
  return {{"created_at", "Wed Oct 10 20:19:24 +0000 2018"},
          {"id", id},
          {"text", text},
          {"truncated", false},
          {"entities",
           {{"urls", {{{"url", "https://t.co/x"}, {"expanded_url", "https://example.com/"}}}},
            {"user_mentions", json::array()}}},
          {"source", "web"},
          {"retweet_count", 1},
          {"favorite_count", 2}};
}

struct Reply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// A fake Twitter API over HTTPS, trusted through SSL_CERT_FILE; no proxy set.
class FetchTimeline : public testing::Test {
 protected:
  // Members are constructed before this body runs, so server_ is ready. Tests that don't call
  // answer() themselves get an empty page.
  FetchTimeline() { answer({200, {}, "[]"}); }

  // Static because it runs while the fixture's members are still being initialized; it may use
  // dir, which is passed in, but no other member. SSL_CERT_DIR points to a directory the fixture
  // puts nothing in, which keeps the system's certificates out and leaves the test CA.
  static std::vector<ScopedEnv::Setting> environment(const test::TempDir& dir) {
    auto settings = test::without_proxy_variables();
    settings.emplace_back("SSL_CERT_FILE", test::test_certificates().ca_file);
    settings.emplace_back("SSL_CERT_DIR", dir.path().string());
    return settings;
  }

  void answer(Reply reply) {
    server_.on("GET", std::string(path),
               [reply](const httplib::Request&, httplib::Response& response) {
                 // The handler holds its own copy of reply, because it runs when a request
                 // arrives, after answer() has returned.
                 response.status = reply.status;
                 for (const auto& [name, value] : reply.headers) response.set_header(name, value);
                 response.set_content(reply.body, "application/json");
               });
  }

  [[nodiscard]] std::string root() const { return server_.url(""); }
  [[nodiscard]] std::string base_url() const { return server_.url(std::string(path)); }

  // The order of these members matters: env_ reads dir_, and the environment must be set before
  // the server starts and a fetch is made. Destruction runs the other way round, the server first.
  test::TempDir dir_;
  ScopedEnv env_{environment(dir_)};
  FakeServer server_{test::test_certificates()};
};

TEST_F(FetchTimeline, SendsTheSignedQueryAndReturnsThePage) {
  answer({200,
          {{"X-Rate-Limit-Remaining", "899"}},
          json::array({tweet(20, "newest"), tweet(10, "older")}).dump()});
  struct Row {
    std::string username;
    std::optional<std::uint64_t> last_id;
  };
  // No last_id must leave since_id out, while 0 must still send since_id=0. The third id needs
  // unsigned formatting. The last name would add a second since_id and start a fragment at # if it
  // were not escaped.
  const Row rows[] = {
      {"quillpost", std::nullopt},
      {"quillpost", 0},
      {"someone", 18'446'744'073'709'551'615u},
      {"a b&since_id=1#x/y?+", 7},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.username + " " + (row.last_id ? std::to_string(*row.last_id) : "none"));
    // The server is shared by the rows, so each one checks that the count grew by exactly one.
    const std::size_t before = server_.request_count();
    auto tweets = fetch_timeline(row.username, credentials, row.last_id, root());
    ASSERT_TRUE(tweets.has_value()) << display_text(*tweets.error());
    ASSERT_EQ(tweets->size(), 2u);
    EXPECT_EQ((*tweets)[0].id, 20u);
    EXPECT_EQ((*tweets)[0].text, "newest");
    EXPECT_EQ((*tweets)[0].entities.urls.at(0).expanded_url, "https://example.com/");
    EXPECT_EQ((*tweets)[1].id, 10u);

    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), before + 1);
    const RecordedRequest& request = requests.back();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, path);
    EXPECT_EQ(request.body, "");
    Pairs expected = {
        {"screen_name", row.username},
        {"exclude_replies", "false"},
        {"include_rts", "false"},
        {"tweet_mode", "extended"},
        {"count", "200"},
        {"include_ext_alt_text", "true"},
    };
    if (row.last_id) expected.emplace("since_id", std::to_string(*row.last_id));
    // Compares the whole set, so an extra, missing or repeated parameter fails as well as a wrong
    // value.
    EXPECT_EQ(query_pairs(request.target), expected);
    check_signature(request, base_url());
  }
}

TEST_F(FetchTimeline, DrawsANewNonceForEachRequest) {
  ASSERT_TRUE(fetch_timeline("a", credentials, std::nullopt, root()).has_value());
  ASSERT_TRUE(fetch_timeline("a", credentials, std::nullopt, root()).has_value());
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  // The two calls are alike and may fall in the same second, so the nonce is what must set them
  // apart. Both signatures are checked on the way.
  EXPECT_NE(check_signature(requests[0], base_url()), check_signature(requests[1], base_url()));
}

TEST_F(FetchTimeline, RepliesGiveTheirTexts) {
  const std::string rate_limited = R"({"errors":[{"code":88,"message":"Rate limit exceeded"}]})";
  json no_text = tweet(3, "");
  no_text.erase("text");
  json unknown_media = tweet(4, "x");
  unknown_media["extended_entities"] = {
      {"media",
       {{{"type", "sticker"}, {"media_url_https", "https://p/s"}, {"url", "https://t/s"}}}}};
  // The broken tweet comes last, so its closing brace is the last character but one, which gives
  // the column size() - 1.
  const std::string no_text_page = json::array({tweet(1, "a"), no_text}).dump();

  struct Row {
    std::string name;
    Reply reply;
    // An empty text stands for success with no tweets.
    std::string text;
  };
  const Row rows[] = {
      {"empty page", {200, {}, "[]"}, ""},
      {"error document with status 200",
       {200, {}, R"({"errors":[{"code":50,"message":"User not found."}]})"},
       "Errors returned by Twitter: #50: User not found."},
      {"rate limit",
       {429, {{"X-Rate-Limit-Reset", "1700000900"}}, rate_limited},
       "Rate limit reached, hold until 1700000900"},
      {"code 88 without reset",
       {429, {}, rate_limited},
       "Errors returned by Twitter: #88: Rate limit exceeded"},
      {"not found", {404, {}, "<html></html>"}, "Error status received: 404 Not Found"},
      {"service unavailable", {503, {}, ""}, "Error status received: 503 Service Unavailable"},
      {"status without a phrase",
       {599, {}, "[]"},
       "Error status received: 599 <unknown status code>"},
      {"redirect not followed",
       {301, {{"Location", "/1.1/elsewhere.json"}}, ""},
       "Error status received: 301 Moved Permanently"},
      {"not JSON",
       {200, {}, "Over capacity"},
       "JSON deserialize error: syntax error while parsing value - invalid literal; last read: "
       "'O' at line 1 column 1"},
      {"tweet without text",
       {200, {}, no_text_page},
       "JSON deserialize error: Tweet missing text field at line 1 column " +
           std::to_string(no_text_page.size() - 1)},
      {"unknown media type",
       {200, {}, json::array({unknown_media}).dump()},
       "JSON deserialize error: unknown variant `sticker` for `extended_entities.media[0].type`, "
       "expected one of `photo`, `video`, `animated_gif` at line 1 column " +
           std::to_string(json::array({unknown_media}).dump().size() - 1)},
      {"bad rate-limit header",
       {200, {{"X-Rate-Limit-Limit", "lots"}}, "[]"},
       "Error converting headers: the value \"lots\" of X-Rate-Limit-Limit is not a decimal "
       "integer"},
      {"rate-limit header not ASCII",
       {200, {{"X-Rate-Limit-Reset", "\xe2\x88\x9e"}}, "[]"},
       "Error decoding headers: the value of X-Rate-Limit-Reset is not visible ASCII text"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    answer(row.reply);
    const std::size_t before = server_.request_count();
    auto result = fetch_timeline("quillpost", credentials, 5, root());
    // One request per fetch shows that the redirect is not followed and that replies such as 429
    // and 503 are not retried.
    EXPECT_EQ(server_.request_count(), before + 1);
    if (row.text.empty()) {
      ASSERT_TRUE(result.has_value()) << display_text(*result.error());
      EXPECT_TRUE(result->empty());
      continue;
    }
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(display_text(*result.error()), row.text);
    const std::string debug = debug_text(*result.error());
    EXPECT_EQ(debug.find(credentials.consumer_secret), std::string::npos) << debug;
    EXPECT_EQ(debug.find(credentials.access_secret), std::string::npos) << debug;
  }
}

TEST_F(FetchTimeline, ServerOutsideTheConfiguredCaIsANetworkError) {
  // Its certificate comes from a different CA than the one in SSL_CERT_FILE, so the TLS handshake
  // must fail.
  FakeServer stranger(test::other_certificates());
  const std::string stranger_root = stranger.url("");
  auto result = fetch_timeline("quillpost", credentials, std::nullopt, stranger_root);
  ASSERT_FALSE(result.has_value());
  const std::string text = display_text(*result.error());
  // Compares up to the question mark, so the order of the query parameters doesn't matter here.
  const std::string prefix =
      "Network error: error sending request for url (" + stranger_root + std::string(path) + "?";
  EXPECT_EQ(text.substr(0, prefix.size()), prefix) << text;
  EXPECT_NE(text.find("certificate"), std::string::npos) << text;
  // Both forms of the error are searched, since a log may hold either. The text shows the
  // request's URL, so the signature must not appear there.
  for (const std::string& shown : {text, debug_text(*result.error())}) {
    EXPECT_EQ(shown.find(credentials.consumer_secret), std::string::npos) << shown;
    EXPECT_EQ(shown.find(credentials.access_secret), std::string::npos) << shown;
    EXPECT_EQ(shown.find("oauth_signature"), std::string::npos) << shown;
  }
  // The connection has to break off before any HTTP request is sent, and with it the Authorization
  // header.
  EXPECT_EQ(stranger.request_count(), 0u);
}

TEST_F(FetchTimeline, IgnoresTheProxyOfTheEnvironment) {
  FakeServer proxy;
  // Sets the variables in lower and upper case, on top of the fixture's environment, which has
  // none of the proxy variables.
  ScopedEnv proxies({{"https_proxy", proxy.url("")},
                     {"HTTPS_PROXY", proxy.url("")},
                     {"all_proxy", proxy.url("")},
                     {"ALL_PROXY", proxy.url("")}});
  auto result = fetch_timeline("quillpost", credentials, std::nullopt, root());
  ASSERT_TRUE(result.has_value()) << display_text(*result.error());
  // The reply must come straight from the server; a successful fetch alone would not rule out a
  // detour through the proxy.
  EXPECT_EQ(server_.request_count(), 1u);
  EXPECT_EQ(proxy.request_count(), 0u);
}

}  // namespace
}  // namespace quillpost::twitter
