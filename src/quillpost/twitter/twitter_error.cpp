/*
 * Names failure kinds, formats a TwitterError for debugging and builds one behind DynamicErrorPtr;
 * the message arrives complete and is stored without additions here.
 */
#include "quillpost/twitter/twitter_error.hpp"

#include <memory>

namespace quillpost::twitter {

std::string_view kind_name(TwitterErrorKind kind) {
  switch (kind) {
    case TwitterErrorKind::rate_limit:
      return "RateLimit";
    case TwitterErrorKind::error_document:
      return "TwitterErrors";
    case TwitterErrorKind::bad_status:
      return "BadStatus";
    case TwitterErrorKind::network:
      return "Network";
    case TwitterErrorKind::json:
      return "Deserialize";
    case TwitterErrorKind::header_decoding:
      return "HeaderDecoding";
    case TwitterErrorKind::header_conversion:
      return "HeaderConversion";
    case TwitterErrorKind::signing:
      return "Signing";
  }
  // Reached only for a value outside the cases above, since each of them returns; with no default
  // label, compilers that check enum switches can report a new kind left without a name.
  return "Unknown";
}

std::ostream& TwitterError::error_debug(std::ostream& sink) const {
  return sink << "TwitterError { kind: " << kind_name(kind_)
              << ", message: " << debug_quote(error_text()) << " }";
}

DynamicErrorPtr make_twitter_error(TwitterErrorKind kind, std::string message) {
  return std::make_unique<TwitterError>(kind, std::move(message));
}

}  // namespace quillpost::twitter
