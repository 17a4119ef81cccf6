/*
 * Reads bytes that may not be UTF-8 one character at a time with ICU's macros. The check and the
 * conversions loop over decode_char and advance by the length it reports, so they agree on where
 * an ill-formed sequence ends.
 */
#include "quillpost/cli/utf8.hpp"

#include <unicode/utf8.h>

#include <cstdint>

namespace quillpost::cli {

namespace {

constexpr char32_t replacement_character = 0xFFFD;

}  // namespace

// offset must lie before the end of text, because U8_NEXT reads its first byte without a bounds
// check. ICU indexes are 32-bit, so the size of text must fit int32_t.
DecodedChar decode_char(std::string_view text, std::size_t offset) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  auto index = static_cast<int32_t>(offset);
  UChar32 c = 0;
  // U8_NEXT skips the maximal subpart of an ill-formed sequence, as Unicode recommends.
  U8_NEXT(bytes, index, length, c);
  // U8_NEXT reports an ill-formed sequence as a negative value.
  const char32_t code_point = c < 0 ? replacement_character : static_cast<char32_t>(c);
  return {code_point, static_cast<std::size_t>(index) - offset};
}

bool is_utf8(std::string_view text) {
  for (std::size_t offset = 0; offset < text.size();) {
    const auto decoded = decode_char(text, offset);
    // U+FFFD may also be written in the text itself, which is well-formed, so the bytes decide: a
    // lone FF decodes to U+FFFD but is not its three-byte form.
    if (decoded.code_point == replacement_character &&
        text.substr(offset, decoded.length) != "\xEF\xBF\xBD") {
      return false;
    }
    offset += decoded.length;
  }
  return true;
}

std::u32string code_points(std::string_view text) {
  std::u32string result;
  for (std::size_t offset = 0; offset < text.size();) {
    const auto decoded = decode_char(text, offset);
    result.push_back(decoded.code_point);
    offset += decoded.length;
  }
  return result;
}

std::string utf8_char(char32_t code_point) {
  char buffer[U8_MAX_LENGTH];
  int32_t length = 0;
  UBool error = false;
  U8_APPEND(reinterpret_cast<uint8_t*>(buffer), length, U8_MAX_LENGTH,
            static_cast<UChar32>(code_point), error);
  // Reached for surrogates and values past U+10FFFF, which have no UTF-8 form.
  if (error) return "\xEF\xBF\xBD";
  return std::string(buffer, static_cast<std::size_t>(length));
}

std::string lossy_utf8(std::string_view text) {
  std::string result;
  // Only a first estimate: one bad byte grows into three.
  result.reserve(text.size());
  for (std::size_t offset = 0; offset < text.size();) {
    const auto decoded = decode_char(text, offset);
    if (decoded.code_point == replacement_character) {
      result += utf8_char(decoded.code_point);
    } else {
      result.append(text.substr(offset, decoded.length));
    }
    offset += decoded.length;
  }
  return result;
}

}  // namespace quillpost::cli
