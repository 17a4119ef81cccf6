// Strict decoding of HTML 4.01 character references.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace quillpost {

// Where decoding stopped: the byte offset of the "&" that opens the reference
// that cannot be decoded.
struct HtmlReferenceError {
  std::size_t offset = 0;
};

// The text with every character reference decoded in one pass: the 252 named
// entities of HTML 4.01 (exact case) and "&#<decimal>;" / "&#x<hex>;" up to
// U+10FFFF, surrogates excluded. All or nothing: any reference that cannot be
// decoded (unknown name, bad digits, no ";", a bare "&") fails the whole text.
[[nodiscard]] std::expected<std::string, HtmlReferenceError> unescape_html(std::string_view text);

}  // namespace quillpost
