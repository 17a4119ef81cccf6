/*
 * Writes error values out as text. An error's own error_display and error_debug write to a stream,
 * and display_text and debug_text collect that in a string. The debug forms here pass their
 * message through debug_quote, so line breaks and quotes in it cannot be mistaken for the text
 * around it.
 */
#include "quillpost/error.hpp"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "quillpost/utf8.hpp"

namespace quillpost {

std::string display_text(const DynamicError& error) {
  std::ostringstream out;
  error.error_display(out);
  return std::move(out).str();
}

std::string debug_text(const DynamicError& error) {
  std::ostringstream out;
  error.error_debug(out);
  return std::move(out).str();
}

namespace {

bool is_escaped_in_debug(UChar32 c) {
  // Asked first, as a combining mark such as U+0301 has none of the categories below yet would
  // fuse with the character before it.
  if (u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND)) return true;
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string debug_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t pos = 0; pos < text.size();) {
    const DecodedChar decoded = decode_utf8(text, pos);
    const auto c = static_cast<UChar32>(decoded.code_point);
    // An ill-formed sequence is shown as the replacement character, escaped.
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\'':
        out += "\\'";
        break;
      default:
        if (!decoded.well_formed || is_escaped_in_debug(c)) {
          out += fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(c));
        } else {
          out.append(text.substr(pos, decoded.length));
        }
    }
    pos += decoded.length;
  }
  out += '"';
  return out;
}

std::ostream& QuillpostError::error_debug(std::ostream& sink) const {
  return sink << "QuillpostError { details: " << debug_quote(details()) << " }";
}

namespace {

// The returned string is built before buffer goes out of scope, so either kind of pointer will do.
std::string os_description(int code) {
  char buffer[256];
  // GNU strerror_r returns a pointer that may or may not be into buffer.
  return strerror_r(code, buffer, sizeof buffer);
}

}  // namespace

// display_ is composed once, so that error_text can hand out a view of it.
OsError::OsError(int code)
    : code_(code), display_(fmt::format("{} (os error {})", os_description(code), code)) {}

// Must come straight after the failed call: a library call in between may change errno.
OsError OsError::last() { return OsError(errno); }

std::ostream& OsError::error_debug(std::ostream& sink) const {
  return sink << "Os { code: " << code_ << ", message: " << debug_quote(os_description(code_))
              << " }";
}

void fail(std::string message) { throw FatalError(std::move(message)); }

}  // namespace quillpost
