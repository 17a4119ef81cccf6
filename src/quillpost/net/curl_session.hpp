// One hop of a request on curl: the easy handle that a client keeps for all of
// its requests (so connections are reused), driven through a multi handle so
// that the head and body time-outs are our own and exact.
#pragma once

#include <array>
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillpost/net/curl_handles.hpp"
#include "quillpost/net/curl_request.hpp"
#include "quillpost/net/http_client.hpp"
#include "quillpost/net/tls.hpp"
#include "quillpost/net/url.hpp"

namespace quillpost::net {

using Clock = std::chrono::steady_clock;

// The settings of one hop that come from the profile and the request's start.
struct HopSettings {
  Clock::time_point head_deadline = Clock::time_point::max();
  std::chrono::milliseconds body_read_timeout{0};  // zero: none
  std::chrono::milliseconds body_timeout{0};       // zero: none
  bool follow_redirects = false;  // a redirect status with a Location is not the response
  bool accept_gzip = false;
  const std::optional<std::string>& user_agent;
  const CertificateLocations& certificates;
};

struct HopResult {
  ResponseHead head;
  // The head is a redirect to follow: its body was read and dropped, and the
  // sink saw neither.
  bool redirect = false;
};

class CurlSession {
 public:
  // The handles, with a check that curl takes our TLS set-up; fails with a
  // builder error.
  [[nodiscard]] static std::expected<CurlSession, HttpError> create();

  // Sends one hop. A head that is not a redirect to follow, and its body in
  // pieces of at most 8 KiB, go to sink; the sink may stop the hop early, which
  // is no failure.
  [[nodiscard]] std::expected<HopResult, HttpError> run(const HopRequest& request,
                                                        const HopSettings& settings,
                                                        ResponseSink& sink);

 private:
  CurlSession(CurlMulti multi, CurlEasy easy);

  CurlMulti multi_;
  CurlEasy easy_;
  std::array<char, CURL_ERROR_SIZE> error_buffer_{};
};

}  // namespace quillpost::net
