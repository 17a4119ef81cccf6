/*
 * Holds the shared curl plumbing: one-time library set-up and the conversion of curl's result
 * codes into HttpError values. Failures of set-up and of options become builder errors, while
 * failures of a running transfer are sorted by code and phase.
 */
#include "quillpost/net/curl_handles.hpp"

#include <fmt/format.h>

#include <mutex>
#include <string>

namespace quillpost::net {

HttpError make_error(HttpErrorKind kind, std::string cause, std::string url) {
  HttpError error;
  error.kind = kind;
  error.url = std::move(url);
  error.cause = std::move(cause);
  return error;
}

std::expected<void, HttpError> init_curl_once() {
  // The result is kept beside the flag, so each later call reports the same failure instead of
  // trying again. Concurrent first callers wait until the initialisation ends.
  static std::once_flag once;
  static CURLcode code = CURLE_OK;
  std::call_once(once, [] { code = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (code != CURLE_OK) {
    return std::unexpected(
        make_error(HttpErrorKind::builder,
                   fmt::format("cannot initialise libcurl: {}", curl_easy_strerror(code))));
  }
  return {};
}

std::expected<void, HttpError> CurlOptions::result() const {
  if (code_ == CURLE_OK) return {};
  return std::unexpected(
      make_error(HttpErrorKind::builder,
                 fmt::format("curl refused option {}: {}", static_cast<int>(failed_option_),
                             curl_easy_strerror(code_))));
}

HttpError transfer_error(CURLcode code, std::string_view error_buffer, TransferPhase phase,
                         std::string_view url) {
  HttpError error;
  error.cause =
      error_buffer.empty() ? std::string(curl_easy_strerror(code)) : std::string(error_buffer);
  // A time-out replaces curl's own wording with a fixed text and sets the flag that the kind is
  // chosen by below.
  if (code == CURLE_OPERATION_TIMEDOUT) {
    error.timed_out = true;
    error.cause = "operation timed out";
  }
  // A bad content encoding is a decode error in either phase, so it is tested first. A time-out
  // while reading the body also counts as decode; other body failures are of the body kind.
  if (code == CURLE_BAD_CONTENT_ENCODING) {
    error.kind = HttpErrorKind::decode;
  } else if (phase == TransferPhase::body) {
    error.kind = error.timed_out ? HttpErrorKind::decode : HttpErrorKind::body;
  } else {
    error.kind = HttpErrorKind::request;
    error.url = url;
  }
  return error;
}

}  // namespace quillpost::net
