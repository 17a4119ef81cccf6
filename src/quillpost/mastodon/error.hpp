// The Mastodon client's error: one value whose kind says what failed.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "quillpost/error.hpp"

namespace quillpost {

// The instance's own error record.
struct MastodonApiError {
  std::optional<std::string> error;
  std::optional<std::string> error_description;
};

// A reply body that is not the record the call expects.
struct MastodonJsonError {
  std::string message;
};

// Transport, TLS, time-out, redirect, URL and body failures, and, for the
// registration calls, a reply that does not decode.
struct MastodonHttpError {
  std::string message;
};

// A refused media upload: 400 to 499, and 500 to 599.
struct MastodonClientErrorStatus {
  long status = 0;
};
struct MastodonServerErrorStatus {
  long status = 0;
};

struct MastodonMissingField {
  std::string field;
};

using MastodonError =
    std::variant<MastodonApiError, MastodonJsonError, MastodonHttpError, OsError,
                 MastodonClientErrorStatus, MastodonServerErrorStatus, MastodonMissingField>;

// The debug form: the kind and what it carries, e.g.
// Api { error: Some("invalid token"), error_description: None } or
// ClientError(422 Unprocessable Entity). It is also the error's display text.
[[nodiscard]] std::string mastodon_error_debug(const MastodonError& error);

}  // namespace quillpost
