// UTF-8 checks and lossy decoding of process arguments, which need not be UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillpost::cli {

// Whether text is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
[[nodiscard]] bool is_utf8(std::string_view text);

// One character read at offset: its code point (U+FFFD for an ill-formed
// sequence, which covers the sequence's maximal subpart) and its length in bytes.
struct DecodedChar {
  char32_t code_point;
  std::size_t length;
};
[[nodiscard]] DecodedChar decode_char(std::string_view text, std::size_t offset);

// The code points of text, each ill-formed sequence as one U+FFFD.
[[nodiscard]] std::u32string code_points(std::string_view text);

// text with each ill-formed sequence replaced by U+FFFD.
[[nodiscard]] std::string lossy_utf8(std::string_view text);

// The UTF-8 form of one code point.
[[nodiscard]] std::string utf8_char(char32_t code_point);

}  // namespace quillpost::cli
