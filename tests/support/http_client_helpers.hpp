// Short ways to make the HTTP client's values in tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quillpost/net/http_client.hpp"

namespace quillpost::test {

// A client with the profile; throws with the error's debug text when it cannot be made.
[[nodiscard]] net::HttpClient make_client(net::ClientProfile profile = {});

// Requests with everything unnamed left empty.
[[nodiscard]] net::Request get_request(std::string url, std::vector<net::Header> headers = {});
[[nodiscard]] net::Request request_with_body(std::string method, std::string url,
                                             net::RequestBody body,
                                             std::vector<net::Header> headers = {});

// Collects a streamed response: the statuses of the heads it saw, the body and
// the size of the largest piece; asks to stop once it holds stop_after bytes.
class RecordingSink final : public net::ResponseSink {
 public:
  explicit RecordingSink(std::size_t stop_after = SIZE_MAX) : stop_after_(stop_after) {}
  bool on_head(const net::ResponseHead& head) override;
  bool on_body(std::string_view piece) override;

  std::vector<long> heads;
  std::string body;
  std::size_t largest_piece = 0;
  bool stop_at_head = false;  // set to stop before the body

 private:
  std::size_t stop_after_;
};

// The first size bytes of FakeServer::stream_body's bodies.
[[nodiscard]] std::string streamed_text(std::size_t size);

}  // namespace quillpost::test
