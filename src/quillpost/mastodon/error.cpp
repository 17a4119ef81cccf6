/*
 * Renders a Mastodon error as one line of debug text. A single visitor holds one rendering for
 * each kind of the variant, and the public function applies it to the value. Texts go through the
 * quoting helper, while refused uploads show their HTTP status as text.
 */
#include "quillpost/mastodon/error.hpp"

#include <fmt/format.h>

#include "quillpost/net/status.hpp"

namespace quillpost {

namespace {

std::string optional_debug(const std::optional<std::string>& text) {
  return text ? fmt::format("Some({})", debug_quote(*text)) : "None";
}

// std::visit needs an overload for each alternative, so a kind added to MastodonError does not
// compile until it has one here. Doubled braces in the format strings print as single ones.
struct DebugForm {
  std::string operator()(const MastodonApiError& api) const {
    return fmt::format("Api {{ error: {}, error_description: {} }}", optional_debug(api.error),
                       optional_debug(api.error_description));
  }
  std::string operator()(const MastodonJsonError& json) const {
    return fmt::format("Json({})", debug_quote(json.message));
  }
  std::string operator()(const MastodonHttpError& http) const {
    return fmt::format("Http({})", debug_quote(http.message));
  }
  std::string operator()(const OsError& os) const { return fmt::format("Io({})", debug_text(os)); }
  std::string operator()(const MastodonClientErrorStatus& refused) const {
    return fmt::format("ClientError({})", net::status_text(refused.status));
  }
  std::string operator()(const MastodonServerErrorStatus& refused) const {
    return fmt::format("ServerError({})", net::status_text(refused.status));
  }
  std::string operator()(const MastodonMissingField& missing) const {
    return fmt::format("MissingField({})", debug_quote(missing.field));
  }
};

}  // namespace

std::string mastodon_error_debug(const MastodonError& error) {
  return std::visit(DebugForm{}, error);
}

}  // namespace quillpost
