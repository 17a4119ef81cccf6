/*
 * Turns text into TOML key lines and fails on input it cannot represent. write_key_value checks
 * the key, hands the value to write_basic_string and joins the two, while write_basic_string walks
 * the value one UTF-8 character at a time. A failure stops at the first bad character and returns
 * no partial output.
 */
#include "quillpost/toml/writer.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "quillpost/ascii.hpp"
#include "quillpost/utf8.hpp"

namespace quillpost::toml {

std::ostream& TomlWriteError::error_debug(std::ostream& sink) const {
  return sink << "TomlWriteError { message: " << debug_quote(error_text()) << " }";
}

namespace {

bool is_bare_key_char(char c) { return is_ascii_alnum(c) || c == '_' || c == '-'; }

// The two-character escape of c, or nothing when it has none.
std::string_view short_escape(char32_t c) {
  switch (c) {
    case '\b':
      return "\\b";
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\f':
      return "\\f";
    case '\r':
      return "\\r";
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    default:
      return {};
  }
}

}  // namespace

std::expected<std::string, TomlWriteError> write_basic_string(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  out += '"';
  for (std::size_t pos = 0; pos < value.size();) {
    const DecodedChar decoded = decode_utf8(value, pos);
    const char32_t c = decoded.code_point;
    if (!decoded.well_formed) {
      return std::unexpected(TomlWriteError(fmt::format("not valid UTF-8 at byte {}", pos)));
    }
    if (const auto escape = short_escape(c); !escape.empty()) {
      out += escape;
    } else if (c < 0x20 || c == 0x7f) {
      out += fmt::format("\\u{:04X}", static_cast<unsigned>(c));
    } else {
      // The original bytes are copied, not re-encoded, so well-formed text comes through
      // unchanged.
      out.append(value.substr(pos, decoded.length));
    }
    pos += decoded.length;
  }
  out += '"';
  return out;
}

std::expected<std::string, TomlWriteError> write_key_value(std::string_view key,
                                                           std::string_view value) {
  // all_of holds for an empty range, so the empty key needs its own test.
  if (key.empty() || !std::ranges::all_of(key, is_bare_key_char)) {
    return std::unexpected(TomlWriteError(fmt::format("key {} cannot be written bare", key)));
  }
  auto quoted = write_basic_string(value);
  if (!quoted) {
    return std::unexpected(
        TomlWriteError(fmt::format("value of {}: {}", key, quoted.error().error_text())));
  }
  return fmt::format("{} = {}\n", key, *quoted);
}

}  // namespace quillpost::toml
