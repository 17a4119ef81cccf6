// The host of an http or https URL, read as a browser reads it (the URL Standard's host parser).
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace quillpost::net {

// The serialised host for the host text of a URL (tabs and line ends already removed): a
// bracketed IPv6 address in its compressed form, a dotted IPv4 address (also from hexadecimal,
// octal or fewer parts, as in "0x7f.1"), or a domain, percent-decoded and put through IDNA
// (UTS #46, non-transitional) into lower-case ASCII. Fails with the URL parser's message.
[[nodiscard]] std::expected<std::string, std::string> parse_url_host(std::string_view input);

}  // namespace quillpost::net
