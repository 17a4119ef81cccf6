/*
 * Turns an HttpError into text in two forms: a sentence for messages and a one-line dump of its
 * fields for logs. Both start from a fixed wording for the kind; the sentence leaves out an empty
 * URL or cause, while the dump shows each field.
 */
#include <fmt/format.h>

#include "quillpost/error.hpp"
#include "quillpost/net/http_client.hpp"

namespace quillpost::net {

namespace {

std::string_view kind_text(HttpErrorKind kind) {
  switch (kind) {
    case HttpErrorKind::builder:
      return "builder error";
    case HttpErrorKind::request:
      return "error sending request";
    case HttpErrorKind::redirect:
      return "error following redirect";
    case HttpErrorKind::decode:
      return "error decoding response body";
    case HttpErrorKind::body:
      return "request or response body error";
  }
  // Reached when kind holds a value outside the enumerators; without it the function would end
  // with no result.
  return "error sending request";
}

std::string_view kind_name(HttpErrorKind kind) {
  switch (kind) {
    case HttpErrorKind::builder:
      return "Builder";
    case HttpErrorKind::request:
      return "Request";
    case HttpErrorKind::redirect:
      return "Redirect";
    case HttpErrorKind::decode:
      return "Decode";
    case HttpErrorKind::body:
      return "Body";
  }
  return "Request";
}

}  // namespace

std::string http_error_text(const HttpError& error) {
  std::string text(kind_text(error.kind));
  if (!error.url.empty()) text += fmt::format(" for url ({})", error.url);
  if (!error.cause.empty()) text += fmt::format(": {}", error.cause);
  return text;
}

std::string http_error_debug(const HttpError& error) {
  // Doubled braces print as single ones. An empty url shows as an unquoted None, which keeps it
  // apart from a quoted text.
  return fmt::format("HttpError {{ kind: {}, url: {}, cause: {}, timed_out: {} }}",
                     kind_name(error.kind), error.url.empty() ? "None" : debug_quote(error.url),
                     debug_quote(error.cause), error.timed_out);
}

}  // namespace quillpost::net
