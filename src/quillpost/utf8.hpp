// UTF-8 checks, decoding and encoding on byte strings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillpost {

// True when text is well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF, no truncated sequence.
[[nodiscard]] bool is_valid_utf8(std::string_view text);

// The character that starts at text[pos] (pos < text.size()) and its length in
// bytes. An ill-formed sequence reads as one U+FFFD that covers its maximal
// subpart (the longest start of a well-formed sequence, at least one byte), as
// Unicode recommends; well_formed tells it from a U+FFFD written in the text.
struct DecodedChar {
  char32_t code_point;
  std::size_t length;
  bool well_formed;
};
[[nodiscard]] DecodedChar decode_utf8(std::string_view text, std::size_t pos);

// The code points of text as decode_utf8 reads them, each ill-formed sequence as one U+FFFD.
[[nodiscard]] std::u32string code_points(std::string_view text);

// text with each ill-formed sequence, as decode_utf8 reads it, replaced by U+FFFD.
[[nodiscard]] std::string lossy_utf8(std::string_view text);

// The length in bytes of the character at text[pos] (pos < text.size()), counted
// loosely: the lead byte and the continuation bytes after it, up to as many as the
// lead byte announces, with no check of overlong forms, surrogates or range; any
// other byte counts as one. Agrees with decode_utf8 on well-formed text only.
[[nodiscard]] std::size_t loose_char_length(std::string_view text, std::size_t pos);

// Appends the UTF-8 form of a Unicode scalar value.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace quillpost
