// UTF-8 checks and conversions on byte strings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillpost {

// True when text is well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF, no truncated sequence.
[[nodiscard]] bool is_valid_utf8(std::string_view text);

// The code point that starts at text[pos] (pos < text.size()) and its length in
// bytes. An ill-formed sequence reads as U+FFFD of length 1.
struct DecodedChar {
  char32_t code_point;
  std::size_t length;
};
[[nodiscard]] DecodedChar decode_utf8(std::string_view text, std::size_t pos);

// Appends the UTF-8 form of a Unicode scalar value.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace quillpost
