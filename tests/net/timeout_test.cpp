#include <gtest/gtest.h>

#include <chrono>

#include "quillpost/net/http_client.hpp"
#include "support/fake_server.hpp"
#include "support/http_client_helpers.hpp"

namespace quillpost::net {
namespace {

using namespace std::chrono_literals;
using test::FakeServer;
using test::get_request;
using test::make_client;
using test::RecordingSink;
using Clock = std::chrono::steady_clock;

const ClientProfile short_timeouts{
    .head_timeout = 300ms, .body_read_timeout = 300ms, .max_redirects = 9};

class TimeoutTest : public testing::Test {
 protected:
  FakeServer server_;
  Clock::time_point start_ = Clock::now();
  [[nodiscard]] Clock::duration elapsed() const { return Clock::now() - start_; }
};

TEST_F(TimeoutTest, HeadThatComesTooLateIsASendingTimeout) {
  server_.on("GET", "/slow", [this](const auto&, auto&) { server_.hold(5s); });
  auto client = make_client(short_timeouts);
  const auto response = client.send(get_request(server_.url("/slow")));
  ASSERT_FALSE(response);
  EXPECT_TRUE(response.error().timed_out);
  EXPECT_EQ(http_error_text(response.error()),
            "error sending request for url (" + server_.url("/slow") + "): operation timed out");
  EXPECT_LT(elapsed(), 2s);
}

TEST_F(TimeoutTest, HeadTimeoutCoversTheWholeRedirectChain) {
  server_.on("GET", "/hop", [this](const httplib::Request& request, httplib::Response& response) {
    server_.hold(120ms);
    response.status = 302;
    response.set_header("Location", "/hop?i=" + request.get_param_value("i") + "x");
  });
  auto client = make_client(short_timeouts);
  const auto response = client.send(get_request(server_.url("/hop?i=")));
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, HttpErrorKind::request);
  EXPECT_EQ(response.error().cause, "operation timed out");
  EXPECT_EQ(response.error().url.find(server_.url("/hop?i=x")), 0u) << response.error().url;
  EXPECT_LE(server_.request_count(), 4u);
}

TEST_F(TimeoutTest, BodyThatStallsIsADecodingTimeoutAfterWhatArrived) {
  const std::string first(10000, 'a');
  server_.on("GET", "/stall",
             [&](const auto&, auto& response) { server_.stall_body(response, first, 1'000'000); });
  auto client = make_client(short_timeouts);
  RecordingSink sink;
  const auto head = client.send(get_request(server_.url("/stall")), sink);
  ASSERT_FALSE(head);
  EXPECT_TRUE(head.error().timed_out);
  EXPECT_EQ(http_error_text(head.error()), "error decoding response body: operation timed out");
  EXPECT_EQ(sink.heads, std::vector<long>{200});
  EXPECT_EQ(sink.body, first);
  EXPECT_LT(elapsed(), 2s);
}

class DripTest : public TimeoutTest {
 protected:
  // Six bytes of body, one every 120 ms.
  DripTest() {
    server_.on("GET", "/drip", [this](const auto&, httplib::Response& response) {
      response.set_chunked_content_provider("text/plain",
                                            [this](std::size_t offset, httplib::DataSink& sink) {
                                              if (offset >= 6) {
                                                sink.done();
                                                return true;
                                              }
                                              server_.hold(120ms);
                                              return sink.write("x", 1);
                                            });
    });
  }
};

TEST_F(DripTest, SlowBodyIsFineWhileEachPieceComesInTime) {
  auto client = make_client(short_timeouts);
  const auto response = client.send(get_request(server_.url("/drip")));
  ASSERT_TRUE(response) << http_error_debug(response.error());
  EXPECT_EQ(response->body, "xxxxxx");
  EXPECT_GT(elapsed(), short_timeouts.head_timeout);
}

TEST_F(DripTest, BodyTimeoutLimitsTheWholeBody) {
  auto client = make_client(ClientProfile{.head_timeout = 300ms, .body_timeout = 300ms});
  RecordingSink sink;
  const auto head = client.send(get_request(server_.url("/drip")), sink);
  ASSERT_FALSE(head);
  EXPECT_TRUE(head.error().timed_out);
  EXPECT_EQ(http_error_text(head.error()), "error decoding response body: operation timed out");
  EXPECT_EQ(sink.heads, std::vector<long>{200});
  EXPECT_LT(sink.body.size(), 6u);
}

}  // namespace
}  // namespace quillpost::net
