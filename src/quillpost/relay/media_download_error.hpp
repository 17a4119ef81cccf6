// The error kinds of one media download that the relay holds behind DynamicError
// besides OsError and QuillpostError.
#pragma once

#include <string>

#include "quillpost/error.hpp"
#include "quillpost/net/http_client.hpp"

namespace quillpost {

// A failed GET of a media file, or a final status from 400 to 599. Display: the
// HTTP client's error text, or "HTTP status client error (404 Not Found) for
// url (URL)" and "HTTP status server error (...)" for a status.
class HttpClientError final : public MessageError {
 public:
  explicit HttpClientError(const net::HttpError& error);
  // The failure for a final status from 400 to 599 served from url.
  [[nodiscard]] static HttpClientError from_status(long status, const std::string& url);

  // HttpError { kind: Request, url: "...", cause: "...", timed_out: false }, or
  // HttpError { kind: Status(404), url: "..." } for a status.
  std::ostream& error_debug(std::ostream& sink) const override;

 private:
  HttpClientError(std::string display, std::string debug)
      : MessageError(std::move(display)), debug_(std::move(debug)) {}
  std::string debug_;
};

// An input/output error raised while the body is read: it carries the HTTP
// client's error, whose text is its display text.
class BodyReadError final : public MessageError {
 public:
  explicit BodyReadError(const net::HttpError& error)
      : MessageError(net::http_error_text(error)), source_(error) {}

  [[nodiscard]] const DynamicError* error_source() const override { return &source_; }
  [[nodiscard]] const DynamicError* error_cause() const override { return &source_; }
  // Io { kind: Other, error: <the HTTP client's error in debug form> }
  std::ostream& error_debug(std::ostream& sink) const override;

 private:
  HttpClientError source_;
};

}  // namespace quillpost
