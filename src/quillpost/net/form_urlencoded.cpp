/*
 * Encodes single texts and lists of pairs for a form body; the list version encodes each name and
 * value on its own, so a "&" or "=" inside the data cannot pass for a separator.
 */
#include "quillpost/net/form_urlencoded.hpp"

#include "quillpost/ascii.hpp"
#include "quillpost/net/percent_encode.hpp"

namespace quillpost::net {

namespace {

bool is_unreserved(unsigned char c) {
  return is_ascii_alnum(static_cast<char>(c)) || c == '*' || c == '-' || c == '.' || c == '_';
}

}  // namespace

std::string form_urlencode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char byte : text) {
    const auto c = static_cast<unsigned char>(byte);
    if (is_unreserved(c)) {
      out += byte;
    } else if (c == ' ') {
      out += '+';
    } else {
      percent_encode_byte(out, c);
    }
  }
  return out;
}

std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    // Each pair adds at least "=", so out is empty only before the first one.
    if (!out.empty()) out += '&';
    out += form_urlencode(name);
    out += '=';
    out += form_urlencode(value);
  }
  return out;
}

}  // namespace quillpost::net
