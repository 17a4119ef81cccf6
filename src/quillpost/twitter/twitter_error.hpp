// The failures of the timeline request, held behind DynamicError.
#pragma once

#include <string>
#include <string_view>

#include "quillpost/error.hpp"

namespace quillpost::twitter {

enum class TwitterErrorKind {
  rate_limit,         // "Rate limit reached, hold until ..."
  error_document,     // "Errors returned by Twitter: ..."
  bad_status,         // "Error status received: ..."
  network,            // "Network error: ..."
  json,               // "JSON deserialize error: ..."
  header_decoding,    // "Error decoding headers: ..."
  header_conversion,  // "Error converting headers: ..."
  signing,            // "Error signing request: ..."
};

// The name of the kind in the debug text, e.g. "RateLimit".
[[nodiscard]] std::string_view kind_name(TwitterErrorKind kind);

// One failure of the Twitter API: its kind and the complete display text,
// which never holds a secret.
class TwitterError final : public MessageError {
 public:
  TwitterError(TwitterErrorKind kind, std::string message)
      : MessageError(std::move(message)), kind_(kind) {}

  [[nodiscard]] TwitterErrorKind kind() const { return kind_; }
  // TwitterError { kind: RateLimit, message: "Rate limit reached, hold until 1700000000" }
  std::ostream& error_debug(std::ostream& sink) const override;

 private:
  TwitterErrorKind kind_;
};

// A TwitterError put behind DynamicError.
[[nodiscard]] DynamicErrorPtr make_twitter_error(TwitterErrorKind kind, std::string message);

}  // namespace quillpost::twitter
