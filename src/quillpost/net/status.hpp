// Standard reason phrases of HTTP statuses.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillpost::net {

// The standard reason phrase of code, or none for a code without one.
[[nodiscard]] std::optional<std::string_view> reason_phrase(long code);

// "503 Service Unavailable"; "599 <unknown status code>" for a code without a phrase.
[[nodiscard]] std::string status_text(long code);

}  // namespace quillpost::net
