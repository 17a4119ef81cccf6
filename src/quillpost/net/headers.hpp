// Checks on the method and the header fields of a request, before anything is
// sent, and small header helpers.
#pragma once

#include <expected>
#include <string_view>
#include <vector>

#include "quillpost/net/http_client.hpp"

namespace quillpost::net {

// Nothing when every name is a token and no value holds a control character
// other than tab (CR and LF above all) or DEL; otherwise a builder error that
// names the header but never shows its value, which may be a secret.
[[nodiscard]] std::expected<void, HttpError> check_headers(const std::vector<Header>& headers);

// Nothing when the method is a token; otherwise a builder error.
[[nodiscard]] std::expected<void, HttpError> check_method(std::string_view method);

// True when the names are the same ignoring ASCII case.
[[nodiscard]] bool same_header_name(std::string_view a, std::string_view b);

// Removes every header called name.
void remove_header(std::vector<Header>& headers, std::string_view name);

}  // namespace quillpost::net
