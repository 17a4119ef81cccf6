/*
 * Reads and writes UTF-8 by hand, without a locale or a conversion library. The range checks for
 * decoding sit in scan_sequence; is_valid_utf8 and decode_utf8 both rest on it, so they agree on
 * what is well-formed. code_points and lossy_utf8 step through decode_utf8 by the length it
 * returns, which is at least 1, so they reach the end on damaged input too. loose_char_length and
 * append_utf8 stand apart and do not use the scanner.
 */
#include "quillpost/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace quillpost {

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// How far the sequence that starts at s goes: its whole length when it is
// well-formed, else the length of its maximal subpart.
struct Sequence {
  std::size_t length;
  bool well_formed;
};

// Needs left to be at least 1, because the lead byte is read before any bounds check. For example
// E2 82 at the end of the text gives {2, false}, while ED A0 80 gives {1, false}, since A0 is
// above the 9F allowed after ED.
Sequence scan_sequence(const unsigned char* s, std::size_t left) {
  const unsigned char lead = s[0];
  if (lead < 0x80) return {1, true};
  std::size_t expected = 0;
  // The range of the second byte; later bytes are any continuation byte.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    expected = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    expected = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong below
    if (lead == 0xED) high = 0x9F;  // surrogates above
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    expected = 4;
    if (lead == 0xF0) low = 0x90;   // overlong below
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    // A stray continuation byte (80 to BF), C0 or C1, which could only start overlong forms, or F5
    // and up.
    return {1, false};
  }
  for (std::size_t i = 1; i < expected; ++i) {
    // i bytes were good so far, so i is the length of the maximal subpart; the offending byte is
    // left to start the next sequence.
    if (i >= left || s[i] < low || s[i] > high) return {i, false};
    // The narrowed range holds for the second byte only.
    low = 0x80;
    high = 0xBF;
  }
  return {expected, true};
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    // Eight ASCII bytes at a time: the common case of a configuration file.
    if (i + 8 <= size) {
      std::uint64_t block;
      // memcpy reads the block without needing s + i to be aligned.
      std::memcpy(&block, s + i, sizeof block);
      // Tests the top bit of all eight bytes at once, so byte order does not matter. Skipping
      // eight is right because i stands at the start of a character here.
      if ((block & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    const Sequence sequence = scan_sequence(s + i, size - i);
    if (!sequence.well_formed) return false;
    i += sequence.length;
  }
  return true;
}

DecodedChar decode_utf8(std::string_view text, std::size_t pos) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data()) + pos;
  const Sequence sequence = scan_sequence(s, text.size() - pos);
  if (!sequence.well_formed) return {U'\uFFFD', sequence.length, false};
  switch (sequence.length) {
    case 1:
      return {s[0], 1, true};
    case 2:
      // Shifts need no further checks, as the scan has settled the ranges: C3 A9 gives 3 << 6 |
      // 0x29 = U+00E9.
      return {static_cast<char32_t>((s[0] & 0x1F) << 6 | (s[1] & 0x3F)), 2, true};
    case 3:
      return {static_cast<char32_t>((s[0] & 0x0F) << 12 | (s[1] & 0x3F) << 6 | (s[2] & 0x3F)), 3,
              true};
    default:
      return {static_cast<char32_t>((s[0] & 0x07) << 18 | (s[1] & 0x3F) << 12 | (s[2] & 0x3F) << 6 |
                                    (s[3] & 0x3F)),
              4, true};
  }
}

std::u32string code_points(std::string_view text) {
  std::u32string result;
  for (std::size_t pos = 0; pos < text.size();) {
    const DecodedChar decoded = decode_utf8(text, pos);
    result.push_back(decoded.code_point);
    pos += decoded.length;
  }
  return result;
}

std::string lossy_utf8(std::string_view text) {
  std::string result;
  // Only a first estimate: one bad byte becomes the three bytes of U+FFFD.
  result.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const DecodedChar decoded = decode_utf8(text, pos);
    if (decoded.well_formed) {
      result.append(text.substr(pos, decoded.length));
    } else {
      result.append(replacement_character);
    }
    pos += decoded.length;
  }
  return result;
}

// ED A0 80 counts as 3 here, whereas decode_utf8 takes its bytes one by one as three ill-formed
// sequences.
std::size_t loose_char_length(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t expected = 1;
  if ((lead & 0xE0) == 0xC0) {
    expected = 2;
  } else if ((lead & 0xF0) == 0xE0) {
    expected = 3;
  } else if ((lead & 0xF8) == 0xF0) {
    expected = 4;
  }
  std::size_t length = 1;
  while (length < expected && pos + length < text.size() &&
         (static_cast<unsigned char>(text[pos + length]) & 0xC0) == 0x80) {
    ++length;
  }
  return length;
}

// The lead byte carries the length mark and the top bits, each later byte six more bits: U+20AC
// becomes E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace quillpost
