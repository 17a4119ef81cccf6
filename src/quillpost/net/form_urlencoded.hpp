// The application/x-www-form-urlencoded serializer of the URL Standard.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillpost::net {

// One name or value: ASCII alphanumerics and "*-._" unchanged, a blank as
// "+", every other byte as %XX with upper-case hex digits.
[[nodiscard]] std::string form_urlencode(std::string_view text);

// name=value pairs, each encoded, joined with "&", in the given order.
[[nodiscard]] std::string form_urlencode(
    const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace quillpost::net
