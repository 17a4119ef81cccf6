// Percent-encoding of single bytes as "%XX" with upper-case hex digits.
#pragma once

#include <string>
#include <string_view>

namespace quillpost::net {

// Appends byte as "%" and its two upper-case hex digits.
inline void percent_encode_byte(std::string& out, unsigned char byte) {
  static constexpr char hex[] = "0123456789ABCDEF";
  out += '%';
  out += hex[byte >> 4];
  out += hex[byte & 0x0F];
}

// text with each byte for which encode(byte) holds written as "%XX", every other byte unchanged.
template <typename Predicate>
[[nodiscard]] std::string percent_encode_if(std::string_view text, Predicate encode) {
  std::string out;
  out.reserve(text.size());
  for (const char byte : text) {
    const auto c = static_cast<unsigned char>(byte);
    if (encode(c)) {
      percent_encode_byte(out, c);
    } else {
      out += byte;
    }
  }
  return out;
}

}  // namespace quillpost::net
