#include "quillpost/net/http_client.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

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
using test::RecordingSink;
using test::request_with_body;
using test::ScopedEnv;
using test::TempDir;

// The same requests over HTTP and over HTTPS, trusting the test CA alone.
class PlainAndTls : public testing::TestWithParam<bool> {
 protected:
  PlainAndTls()
      : server_(GetParam() ? std::make_unique<FakeServer>(test::test_certificates())
                           : std::make_unique<FakeServer>()) {}

  TempDir empty_dir_;
  ScopedEnv certificates_{{{"SSL_CERT_FILE", test::test_certificates().ca_file},
                           {"SSL_CERT_DIR", empty_dir_.path().string()}}};
  std::unique_ptr<FakeServer> server_;
};

TEST_P(PlainAndTls, GetReturnsTheHeadTheBodyAndTheFinalUrl) {
  server_->on("GET", "/hello", [](const httplib::Request&, httplib::Response& response) {
    response.set_header("X-Answer", "42");
    response.set_content("hi there", "text/plain");
  });
  auto client = make_client();
  const auto response =
      client.send(get_request(server_->url("/hello?name=a%20b"), {{"X-Custom", "custom value"}}));
  ASSERT_TRUE(response) << http_error_debug(response.error());
  EXPECT_EQ(response->head.status, 200);
  EXPECT_EQ(response->body, "hi there");
  EXPECT_EQ(response->head.url, server_->url("/hello?name=a%20b"));
  EXPECT_EQ(find_header(response->head.headers, "x-answer"), "42");
  EXPECT_EQ(find_header(response->head.headers, "Content-Type"), "text/plain");

  const auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/hello");
  EXPECT_EQ(requests[0].params.find("name")->second, "a b");
  EXPECT_EQ(requests[0].header("X-Custom"), "custom value");
  EXPECT_EQ(requests[0].header("Accept"), "*/*");
  EXPECT_EQ(requests[0].header("User-Agent"), std::nullopt);
  EXPECT_EQ(requests[0].header("Accept-Encoding"), std::nullopt);
  EXPECT_EQ(requests[0].body, "");
}

TEST_P(PlainAndTls, PostSendsTheBytesUnderTheirTypeWithoutExpect) {
  server_->on("POST", "/api", [](const httplib::Request& request, httplib::Response& response) {
    response.status = 201;
    response.set_content(std::to_string(request.body.size()), "text/plain");
  });
  // Past curl's threshold for "Expect: 100-continue".
  const std::string body = R"({"status":")" + std::string(2 * 1024 * 1024, 'x') + R"("})";
  auto client = make_client();
  const auto response =
      client.send(Request{.method = "POST",
                          .url = server_->url("/api"),
                          .headers = {{"Authorization", "Bearer t0ken"}},
                          .body = BytesBody{.content_type = "application/json", .data = body}});
  ASSERT_TRUE(response) << http_error_debug(response.error());
  EXPECT_EQ(response->head.status, 201);
  EXPECT_EQ(response->body, std::to_string(body.size()));
  const auto request = server_->requests().at(0);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.body, body);
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  EXPECT_EQ(request.header("Authorization"), "Bearer t0ken");
  EXPECT_EQ(request.header("Expect"), std::nullopt);
}

TEST_P(PlainAndTls, ErrorStatusesAreResults) {
  server_->on("*", "*", [](const httplib::Request&, httplib::Response& response) {
    response.status = 503;
    response.set_content("try later", "text/plain");
  });
  auto client = make_client();
  for (const auto* method : {"GET", "POST"}) {
    SCOPED_TRACE(method);
    const auto response = client.send(request_with_body(method, server_->url("/x"), NoBody{}));
    ASSERT_TRUE(response) << http_error_debug(response.error());
    EXPECT_EQ(response->head.status, 503);
    EXPECT_EQ(response->body, "try later");
  }
}

TEST_P(PlainAndTls, ConnectionsAreReusedAcrossRequests) {
  server_->on("GET", "*", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("ok", "text/plain");
  });
  auto client = make_client();
  ASSERT_TRUE(client.send(get_request(server_->url("/one"))));
  ASSERT_TRUE(client.send(get_request(server_->url("/two"))));
  const auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].remote_port, requests[1].remote_port);
}

INSTANTIATE_TEST_SUITE_P(Schemes, PlainAndTls, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "https" : "http"; });

}  // namespace
}  // namespace quillpost::net
