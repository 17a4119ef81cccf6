/*
 * HttpClientError builds its display and debug texts when it is made, so error_debug only streams
 * a stored string. BodyReadError holds such an error as its source and nests that debug form
 * inside its own.
 */
#include "quillpost/relay/media_download_error.hpp"

#include <fmt/format.h>

#include "quillpost/net/status.hpp"

namespace quillpost {

HttpClientError::HttpClientError(const net::HttpError& error)
    : HttpClientError(net::http_error_text(error), net::http_error_debug(error)) {}

HttpClientError HttpClientError::from_status(long status, const std::string& url) {
  // One comparison is enough for statuses from 400 to 599: 404 gives "client", 503 gives "server".
  const std::string_view side = status < 500 ? "client" : "server";
  return HttpClientError(
      fmt::format("HTTP status {} error ({}) for url ({})", side, net::status_text(status), url),
      fmt::format("HttpError {{ kind: Status({}), url: {} }}", status, debug_quote(url)));
}

std::ostream& HttpClientError::error_debug(std::ostream& sink) const { return sink << debug_; }

std::ostream& BodyReadError::error_debug(std::ostream& sink) const {
  sink << "Io { kind: Other, error: ";
  return source_.error_debug(sink) << " }";
}

}  // namespace quillpost
