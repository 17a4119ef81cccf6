#include "quillpost/net/proxy.hpp"

#include <gtest/gtest.h>

#include <map>

#include "quillpost/net/http_client.hpp"
#include "support/fake_server.hpp"
#include "support/http_client_helpers.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_ca.hpp"

namespace quillpost::net {
namespace {

using test::FakeServer;
using test::get_request;
using test::make_client;
using test::ScopedEnv;
using test::TempDir;

using Variables = std::map<std::string, std::string>;

ProxyEnvironment read(const Variables& variables) {
  return read_proxy_environment([&](const char* name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  });
}

TEST(ProxyEnvironment, UpperCaseFirstAndNoPlainHttpProxyUnderCgi) {
  struct Row {
    Variables variables;
    ProxyEnvironment expected;
  };
  const Row rows[] = {
      {{}, {}},
      {{{"HTTP_PROXY", "http://upper:1"}, {"http_proxy", "http://lower:1"}},
       {.http = "http://upper:1"}},
      {{{"http_proxy", "http://lower:1"}}, {.http = "http://lower:1"}},
      {{{"HTTP_PROXY", ""}, {"http_proxy", "http://lower:1"}}, {.http = "http://lower:1"}},
      {{{"HTTP_PROXY", "http://upper:1"},
        {"http_proxy", "http://lower:1"},
        {"HTTPS_PROXY", "http://secure:2"},
        {"REQUEST_METHOD", "GET"}},
       {.https = "http://secure:2"}},
      {{{"HTTPS_PROXY", "http://upper:2"}, {"https_proxy", "http://lower:2"}},
       {.https = "http://upper:2"}},
      {{{"https_proxy", "http://lower:2"}}, {.https = "http://lower:2"}},
      {{{"NO_PROXY", "upper"}, {"no_proxy", "lower"}}, {.no_proxy = "upper"}},
      {{{"no_proxy", "lower"}}, {.no_proxy = "lower"}},
      {{{"ALL_PROXY", "http://all:3"}, {"all_proxy", "http://all:3"}}, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.variables));
    const auto environment = read(row.variables);
    EXPECT_EQ(environment.http, row.expected.http);
    EXPECT_EQ(environment.https, row.expected.https);
    EXPECT_EQ(environment.no_proxy, row.expected.no_proxy);
  }
}

TEST(ProxyExclusion, SuffixesAddressesRangesAndPorts) {
  struct Row {
    std::string no_proxy;
    std::string host;
    long port;
    bool excluded;
  };
  const Row rows[] = {
      {"*", "media.example", 443, true},
      {"example.com", "example.com", 80, true},
      {"example.com", "cdn.example.com", 80, true},
      {"example.com", "badexample.com", 80, false},
      {".example.com", "example.com", 80, true},
      {".example.com", "a.b.example.com", 80, true},
      {"Example.COM", "cdn.example.com", 80, true},
      {"other.org, example.com ,", "cdn.example.com", 80, true},
      {"other.org", "cdn.example.com", 80, false},
      {"example.com:8080", "example.com", 8080, true},
      {"example.com:8080", "example.com", 80, false},
      {"127.0.0.1", "127.0.0.1", 80, true},
      {"127.0.0.1", "127.0.0.2", 80, false},
      {"127.0.0.1:9", "127.0.0.1", 80, false},
      {"10.0.0.0/8", "10.20.30.40", 80, true},
      {"10.0.0.0/8", "11.0.0.1", 80, false},
      {"192.168.1.0/25", "192.168.1.127", 80, true},
      {"192.168.1.0/25", "192.168.1.128", 80, false},
      {"::1", "::1", 80, true},
      {"[::1]:8080", "::1", 8080, true},
      {"[::1]:8080", "::1", 80, false},
      {"fe80::/10", "fe80::1", 80, true},
      {"fe80::/10", "fec0::1", 80, false},
      {"10.0.0.0/8", "ten.example", 80, false},
      {"", "example.com", 80, false},
      {" , ", "example.com", 80, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.no_proxy + " / " + row.host + ":" + std::to_string(row.port));
    EXPECT_EQ(is_excluded_from_proxy(row.no_proxy, row.host, row.port), row.excluded);
  }
}

TEST(ProxyChoice, BySchemeUnlessExcluded) {
  const ProxyEnvironment environment{
      .http = "http://plain:1", .https = "http://secure:2", .no_proxy = "direct.example"};
  EXPECT_EQ(choose_proxy(environment, "http", "media.example", 80), "http://plain:1");
  EXPECT_EQ(choose_proxy(environment, "https", "media.example", 443), "http://secure:2");
  EXPECT_EQ(choose_proxy(environment, "https", "direct.example", 443), "");
  EXPECT_EQ(choose_proxy(ProxyEnvironment{.https = "http://secure:2"}, "http", "media.example", 80),
            "");
}

// A fake origin, a fake proxy (a plain server that gets the absolute-form
// requests) and the proxy variables set for one test.
class ProxyUseTest : public testing::Test {
 protected:
  ProxyUseTest() {
    for (auto* origin : {&origin_, &tls_origin_}) {
      origin->on("*", "*", [](const auto&, httplib::Response& response) {
        response.set_content("from the origin", "text/plain");
      });
    }
    proxy_.on("*", "*", [](const auto&, httplib::Response& response) {
      response.set_content("from the proxy", "text/plain");
    });
  }

  [[nodiscard]] std::vector<ScopedEnv::Setting> proxies(
      std::vector<ScopedEnv::Setting> extra = {}) const {
    auto settings = test::without_proxy_variables();
    settings.emplace_back("http_proxy", proxy_.url(""));
    settings.emplace_back("https_proxy", proxy_.url(""));
    settings.insert(settings.end(), extra.begin(), extra.end());
    return settings;
  }

  TempDir dir_;
  ScopedEnv certificates_{{{"SSL_CERT_FILE", test::test_certificates().ca_file},
                           {"SSL_CERT_DIR", dir_.path().string()}}};
  FakeServer origin_;
  FakeServer tls_origin_{test::test_certificates()};
  FakeServer proxy_;
};

TEST_F(ProxyUseTest, EnvironmentProxyCarriesPlainHttpRequests) {
  const ScopedEnv environment(proxies());
  auto client = make_client(ClientProfile{.proxy = ProxyUse::environment});
  const auto response = client.send(get_request(origin_.url("/media/photo.jpg?size=large")));
  ASSERT_TRUE(response) << http_error_debug(response.error());
  EXPECT_EQ(response->body, "from the proxy");
  EXPECT_EQ(origin_.request_count(), 0u);
  const auto request = proxy_.requests().at(0);
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, origin_.url("/media/photo.jpg?size=large"));
}

TEST_F(ProxyUseTest, EnvironmentProxyTunnelsHttpsRequests) {
  const ScopedEnv environment(proxies());
  auto client = make_client(ClientProfile{.proxy = ProxyUse::environment});
  const auto response = client.send(get_request(tls_origin_.url("/media/photo.jpg")));
  ASSERT_FALSE(response);  // the fake proxy cannot tunnel
  EXPECT_EQ(response.error().kind, HttpErrorKind::request);
  const auto request = proxy_.requests().at(0);
  EXPECT_EQ(request.method, "CONNECT");
  EXPECT_EQ(request.target, "127.0.0.1:" + std::to_string(tls_origin_.port()));
  EXPECT_EQ(tls_origin_.request_count(), 0u);
}

TEST_F(ProxyUseTest, NoProxyUseIgnoresTheEnvironment) {
  const ScopedEnv environment(proxies({{"HTTP_PROXY", proxy_.url("")},
                                       {"HTTPS_PROXY", proxy_.url("")},
                                       {"ALL_PROXY", proxy_.url("")}}));
  auto client = make_client();
  const auto plain = client.send(get_request(origin_.url("/status")));
  ASSERT_TRUE(plain) << http_error_debug(plain.error());
  EXPECT_EQ(plain->body, "from the origin");
  const auto tls = client.send(get_request(tls_origin_.url("/status")));
  ASSERT_TRUE(tls) << http_error_debug(tls.error());
  EXPECT_EQ(tls->body, "from the origin");
  EXPECT_EQ(proxy_.request_count(), 0u);
}

TEST_F(ProxyUseTest, ExclusionsAndCgiMakeDirectConnections) {
  const std::vector<std::vector<ScopedEnv::Setting>> cases{
      {{"no_proxy", "localhost,127.0.0.1"}},
      {{"NO_PROXY", "127.0.0.0/8"}, {"no_proxy", "nothing.example"}},
      {{"NO_PROXY", "*"}},
      {{"REQUEST_METHOD", "GET"}, {"HTTP_PROXY", proxy_.url("")}},
  };
  for (const auto& extra : cases) {
    SCOPED_TRACE(testing::PrintToString(extra));
    const ScopedEnv environment(proxies(extra));
    auto client = make_client(ClientProfile{.proxy = ProxyUse::environment});
    const auto response = client.send(get_request(origin_.url("/")));
    ASSERT_TRUE(response) << http_error_debug(response.error());
    EXPECT_EQ(response->body, "from the origin");
  }
  EXPECT_EQ(proxy_.request_count(), 0u);
}

TEST_F(ProxyUseTest, ProxyIsChosenAgainForEachHop) {
  auto settings = test::without_proxy_variables();
  settings.emplace_back("http_proxy", proxy_.url(""));
  const ScopedEnv environment(settings);
  proxy_.on("*", "*", [this](const auto&, httplib::Response& response) {
    response.status = 302;
    response.set_header("Location", tls_origin_.url("/final.jpg"));
  });
  auto client = make_client(ClientProfile{.max_redirects = 9, .proxy = ProxyUse::environment});
  const auto response = client.send(get_request(origin_.url("/start.jpg")));
  ASSERT_TRUE(response) << http_error_debug(response.error());
  EXPECT_EQ(response->head.url, tls_origin_.url("/final.jpg"));
  EXPECT_EQ(response->body, "from the origin");
  EXPECT_EQ(proxy_.requests().at(0).target, origin_.url("/start.jpg"));
  EXPECT_EQ(tls_origin_.requests().at(0).path, "/final.jpg");
}

}  // namespace
}  // namespace quillpost::net
