#include "quillpost/toml/writer.hpp"

#include <fmt/format.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace quillpost::toml {

std::ostream& TomlWriteError::error_debug(std::ostream& sink) const {
  return sink << "TomlWriteError { message: " << debug_quote(error_text()) << " }";
}

namespace {

bool is_bare_key_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// The two-character escape of c, or nothing when it has none.
std::string_view short_escape(UChar32 c) {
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
  const auto* bytes = reinterpret_cast<const uint8_t*>(value.data());
  const auto length = static_cast<int32_t>(value.size());
  int32_t i = 0;
  while (i < length) {
    const int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      return std::unexpected(TomlWriteError(fmt::format("not valid UTF-8 at byte {}", start)));
    }
    if (const auto escape = short_escape(c); !escape.empty()) {
      out += escape;
    } else if (c < 0x20 || c == 0x7f) {
      out += fmt::format("\\u{:04X}", static_cast<unsigned>(c));
    } else {
      out.append(
          value.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
  }
  out += '"';
  return out;
}

std::expected<std::string, TomlWriteError> write_key_value(std::string_view key,
                                                           std::string_view value) {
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
