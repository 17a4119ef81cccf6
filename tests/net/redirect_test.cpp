#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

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
using test::request_with_body;
using test::ScopedEnv;
using test::TempDir;

const ClientProfile media_profile{.max_redirects = 9, .send_referer = true};
const ClientProfile api_profile{.max_redirects = 9, .reject_redirect_loops = true};

void redirect(httplib::Response& response, int status, const std::string& location) {
  response.status = status;
  response.set_header("Location", location);
}

// "/hop?i=I&n=N" redirects to hop I+1 until I reaches N, then answers 200.
void serve_hops(FakeServer& server) {
  server.on("*", "/hop", [](const httplib::Request& request, httplib::Response& response) {
    const int i = std::stoi(request.get_param_value("i"));
    const int n = std::stoi(request.get_param_value("n"));
    if (i < n) {
      redirect(response, 302, "/hop?i=" + std::to_string(i + 1) + "&n=" + std::to_string(n));
    } else {
      response.set_content("arrived", "text/plain");
    }
  });
}

class RedirectTest : public testing::Test {
 protected:
  FakeServer server_;
};

TEST_F(RedirectTest, NineRedirectsAreFollowedAndTheTenthFails) {
  serve_hops(server_);
  auto client = make_client(media_profile);
  const auto nine = client.send(get_request(server_.url("/hop?i=0&n=9")));
  ASSERT_TRUE(nine) << http_error_debug(nine.error());
  EXPECT_EQ(nine->head.status, 200);
  EXPECT_EQ(nine->body, "arrived");
  EXPECT_EQ(nine->head.url, server_.url("/hop?i=9&n=9"));
  EXPECT_EQ(server_.request_count(), 10u);

  const auto ten = client.send(get_request(server_.url("/hop?i=0&n=10")));
  ASSERT_FALSE(ten);
  EXPECT_EQ(http_error_text(ten.error()), "error following redirect for url (" +
                                              server_.url("/hop?i=9&n=10") +
                                              "): too many redirects");
  EXPECT_EQ(server_.request_count(), 20u);
}

TEST_F(RedirectTest, WithoutRedirectsTheRedirectIsTheResponse) {
  serve_hops(server_);
  auto client = make_client();
  const auto response = client.send(get_request(server_.url("/hop?i=0&n=3")));
  ASSERT_TRUE(response) << http_error_debug(response.error());
  EXPECT_EQ(response->head.status, 302);
  EXPECT_EQ(find_header(response->head.headers, "Location"), "/hop?i=1&n=3");
  EXPECT_EQ(server_.request_count(), 1u);
}

TEST_F(RedirectTest, LoopFailsWhenLoopsAreRejectedAndRunsIntoTheLimitOtherwise) {
  server_.on("GET", "/a", [](const auto&, auto& response) { redirect(response, 302, "/b"); });
  server_.on("GET", "/b",
             [this](const auto&, auto& response) { redirect(response, 301, server_.url("/a")); });
  auto api = make_client(api_profile);
  const auto looped = api.send(get_request(server_.url("/a")));
  ASSERT_FALSE(looped);
  EXPECT_EQ(http_error_text(looped.error()),
            "error following redirect for url (" + server_.url("/b") + "): redirect loop detected");
  EXPECT_EQ(server_.request_count(), 2u);

  auto media = make_client(media_profile);
  const auto limited = media.send(get_request(server_.url("/a")));
  ASSERT_FALSE(limited);
  EXPECT_EQ(limited.error().cause, "too many redirects");
}

TEST_F(RedirectTest, MethodAndBodyFollowTheStatus) {
  struct Row {
    int status;
    std::string method;
    std::string body;
  };
  const Row rows[] = {
      {301, "GET", ""},         {302, "GET", ""},         {303, "GET", ""},
      {307, "POST", "payload"}, {308, "POST", "payload"},
  };
  server_.on("POST", "/moved", [](const httplib::Request& request, httplib::Response& response) {
    redirect(response, std::stoi(request.get_param_value("status")), "/target");
  });
  server_.on("*", "/target", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("done", "text/plain");
  });
  auto client = make_client(api_profile);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.status);
    const auto before = server_.request_count();
    const auto response = client.send(
        request_with_body("POST", server_.url("/moved?status=" + std::to_string(row.status)),
                          BytesBody{.content_type = "text/plain", .data = "payload"}));
    ASSERT_TRUE(response) << http_error_debug(response.error());
    EXPECT_EQ(response->body, "done");
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), before + 2);
    EXPECT_EQ(requests.back().method, row.method);
    EXPECT_EQ(requests.back().body, row.body);
    EXPECT_EQ(requests.back().header("Content-Type").has_value(), !row.body.empty());
  }
}

TEST_F(RedirectTest, FilePartIsSentAgainAfterA307) {
  server_.on("POST", "/upload",
             [](const auto&, auto& response) { redirect(response, 307, "/upload2"); });
  server_.on("POST", "/upload2", [](const auto&, auto&) {});
  TempDir dir;
  const std::string content = test::streamed_text(20000);
  const int fd = ::open(dir.write("clip.mp4", content).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  auto client = make_client(api_profile);
  const auto response =
      client.send(request_with_body("POST", server_.url("/upload"),
                                    MultipartBody{.parts = {FilePart{.field_name = "file",
                                                                     .file_name = "clip.mp4",
                                                                     .content_type = "video/mp4",
                                                                     .fd = fd,
                                                                     .size = content.size()}}}));
  ::close(fd);
  ASSERT_TRUE(response) << http_error_debug(response.error());
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    ASSERT_EQ(request.files.size(), 1u);
    EXPECT_TRUE(request.files[0].content == content);
  }
}

TEST_F(RedirectTest, LocationIsResolvedAgainstTheUrlThatAnswered) {
  server_.on("GET", "/dir/start", [](const auto&, auto& response) {
    redirect(response, 302, "../other/./page?x=1#part");
  });
  server_.on("GET", "/other/page", [](const auto&, auto&) {});
  auto client = make_client(media_profile);
  const auto response = client.send(get_request(server_.url("/dir/start")));
  ASSERT_TRUE(response) << http_error_debug(response.error());
  EXPECT_EQ(response->head.url, server_.url("/other/page?x=1#part"));
  EXPECT_EQ(server_.requests().back().target, "/other/page?x=1");
}

TEST_F(RedirectTest, BadLocationIsARedirectError) {
  server_.on("GET", "/ftp",
             [](const auto&, auto& response) { redirect(response, 302, "ftp://127.0.0.1/file"); });
  auto client = make_client(media_profile);
  const auto response = client.send(get_request(server_.url("/ftp")));
  ASSERT_FALSE(response);
  EXPECT_EQ(
      http_error_text(response.error()),
      "error following redirect for url (" + server_.url("/ftp") + "): URL scheme is not allowed");
}

TEST_F(RedirectTest, CredentialsStayWithTheirOrigin) {
  FakeServer other;
  other.on("GET", "*", [](const auto&, auto&) {});
  server_.on("GET", "/same", [](const auto&, auto& response) { redirect(response, 302, "/here"); });
  server_.on("GET", "/here", [](const auto&, auto&) {});
  server_.on("GET", "/away", [&other](const auto&, auto& response) {
    redirect(response, 302, other.url("/there"));
  });
  auto client = make_client(api_profile);
  const std::vector<Header> headers{{"Authorization", "Bearer secret"}, {"X-Kept", "yes"}};
  ASSERT_TRUE(client.send(get_request(server_.url("/same"), headers)));
  ASSERT_TRUE(client.send(get_request(server_.url("/away"), headers)));
  EXPECT_EQ(server_.requests().at(1).header("Authorization"), "Bearer secret");
  const auto elsewhere = other.requests().at(0);
  EXPECT_EQ(elsewhere.header("Authorization"), std::nullopt);
  EXPECT_EQ(elsewhere.header("X-Kept"), "yes");
}

TEST_F(RedirectTest, RefererNamesTheUrlThatRedirectedWithoutCredentialsOrFragment) {
  serve_hops(server_);
  const auto start =
      "http://user:password@127.0.0.1:" + std::to_string(server_.port()) + "/hop?i=0&n=2#fragment";
  auto client = make_client(media_profile);
  ASSERT_TRUE(client.send(get_request(start)));
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].header("Referer"), std::nullopt);
  EXPECT_EQ(requests[1].header("Referer"), server_.url("/hop?i=0&n=2"));
  EXPECT_EQ(requests[2].header("Referer"), server_.url("/hop?i=1&n=2"));

  auto without = make_client(api_profile);
  ASSERT_TRUE(without.send(get_request(server_.url("/hop?i=0&n=1"))));
  EXPECT_EQ(server_.requests().back().header("Referer"), std::nullopt);
}

TEST(RedirectAcrossSchemes, PlainHttpAfterHttpsCarriesNoRefererAtAll) {
  TempDir dir;
  const ScopedEnv certificates({{"SSL_CERT_FILE", test::test_certificates().ca_file},
                                {"SSL_CERT_DIR", dir.path().string()}});
  FakeServer plain;
  FakeServer tls(test::test_certificates());
  // plain /start -> tls /middle -> tls /last -> plain /end
  plain.on("GET", "/start",
           [&tls](const auto&, auto& response) { redirect(response, 302, tls.url("/middle")); });
  tls.on("GET", "/middle", [](const auto&, auto& response) { redirect(response, 302, "/last"); });
  tls.on("GET", "/last",
         [&plain](const auto&, auto& response) { redirect(response, 302, plain.url("/end")); });
  plain.on("GET", "/end", [](const auto&, auto&) {});
  auto client = make_client(media_profile);
  const auto response = client.send(get_request(plain.url("/start")));
  ASSERT_TRUE(response) << http_error_debug(response.error());
  EXPECT_EQ(response->head.url, plain.url("/end"));
  const auto tls_requests = tls.requests();
  ASSERT_EQ(tls_requests.size(), 2u);
  EXPECT_EQ(tls_requests[0].header("Referer"), plain.url("/start"));
  EXPECT_EQ(tls_requests[1].header("Referer"), tls.url("/middle"));
  EXPECT_EQ(plain.requests().back().path, "/end");
  EXPECT_EQ(plain.requests().back().header("Referer"), std::nullopt);
}

}  // namespace
}  // namespace quillpost::net
