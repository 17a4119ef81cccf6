// The lexer's quoted strings: basic ("..."), literal ('...') and their multi-line
// forms.
#include <array>

#include "quillpost/toml/lexer.hpp"
#include "quillpost/utf8.hpp"

namespace quillpost::toml {

namespace {

// Bytes that stand in a string as they are: tab, and everything from space on but
// DEL, the string's delimiter and, in a basic string, the backslash.
using ByteTable = std::array<bool, 256>;

constexpr ByteTable plain_bytes(char delim, bool basic) {
  ByteTable table{};
  for (int c = 0; c < 256; ++c) {
    table[static_cast<std::size_t>(c)] =
        (c == '\t' || (c >= 0x20 && c != 0x7F)) && c != delim && !(basic && c == '\\');
  }
  return table;
}

constexpr ByteTable plain_basic = plain_bytes('"', true);
constexpr ByteTable plain_literal = plain_bytes('\'', false);

int hex_digit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::expected<Token, Error> Lexer::string(char delim) {
  Token token;
  token.kind = TokenKind::string;
  token.start = pos_;
  const std::size_t start = pos_;
  ++pos_;
  if (peek() == delim) {
    ++pos_;
    if (peek() != delim) return token;  // the empty string
    ++pos_;
    token.multiline = true;
  }
  const bool basic = delim == '"';
  const ByteTable& plain = basic ? plain_basic : plain_literal;
  std::size_t content = pos_;
  bool owned = false;  // the content differs from its source and is built in scratch_
  bool first = true;   // nothing read yet after the opening quotes
  for (;;) {
    const std::size_t run = pos_;
    pos_ = skip_bytes(pos_, plain);
    if (pos_ > run) {
      if (owned) scratch_.append(text_.data() + run, pos_ - run);
      first = false;
    }
    if (at_end())
      return std::unexpected(error_at(start, std::string(message::unterminated_string)));

    const std::size_t i = pos_;
    const auto c = static_cast<unsigned char>(text_[pos_]);
    const bool was_first = first;
    first = false;
    const bool crlf = c == '\r' && peek_at(pos_ + 1) == '\n';
    if (c == '\n' || crlf) {
      if (!token.multiline) {
        return std::unexpected(error_at(i, std::string(message::newline_in_string)));
      }
      pos_ += crlf ? 2 : 1;
      if (was_first) {  // a line break right after the opening quotes is not content
        content = pos_;
        owned = false;
        continue;
      }
      if (crlf && !owned) {
        owned = true;
        scratch_.assign(text_.data() + content, i - content);
      }
      if (owned) scratch_ += '\n';
      continue;
    }
    if (c == static_cast<unsigned char>(delim)) {
      std::size_t end = i;
      ++pos_;
      if (token.multiline) {
        if (peek() != delim) {
          if (owned) scratch_ += delim;
          continue;
        }
        ++pos_;
        if (peek() != delim) {
          if (owned) scratch_.append(2, delim);
          continue;
        }
        ++pos_;
        // Up to two more quotes right before the closing ones belong to the content.
        for (int extra = 0; extra < 2 && peek() == delim; ++extra) {
          if (owned) scratch_ += delim;
          ++pos_;
          ++end;
        }
      }
      token.text = owned ? builder_.store(scratch_) : text_.substr(content, end - content);
      return token;
    }
    if (basic && c == '\\') {
      if (!owned) {
        owned = true;
        scratch_.assign(text_.data() + content, i - content);
      }
      if (auto done = escape(start, token.multiline); !done) {
        return std::unexpected(std::move(done.error()));
      }
      continue;
    }
    // A control character: below space but tab, DEL, or a carriage return alone.
    return std::unexpected(error_at(i, message::invalid_char_in_string(c)));
  }
}

std::expected<void, Error> Lexer::escape(std::size_t start, bool multiline) {
  ++pos_;  // the backslash
  if (at_end()) return std::unexpected(error_at(start, std::string(message::unterminated_string)));
  const std::size_t i = pos_;
  const auto c = static_cast<unsigned char>(text_[pos_]);
  char resolved = 0;
  switch (c) {
    case '"':
      resolved = '"';
      break;
    case '\\':
      resolved = '\\';
      break;
    case 'b':
      resolved = '\b';
      break;
    case 'f':
      resolved = '\f';
      break;
    case 'n':
      resolved = '\n';
      break;
    case 'r':
      resolved = '\r';
      break;
    case 't':
      resolved = '\t';
      break;
    case 'u':
    case 'U': {
      const int digits = c == 'u' ? 4 : 8;
      ++pos_;
      std::uint32_t value = 0;
      for (int k = 0; k < digits; ++k) {
        if (at_end()) {
          return std::unexpected(error_at(start, std::string(message::unterminated_string)));
        }
        const int digit = hex_digit(static_cast<unsigned char>(text_[pos_]));
        if (digit < 0)
          return std::unexpected(error_at(pos_, message::invalid_hex_escape(char_at(pos_))));
        value = value * 16 + static_cast<std::uint32_t>(digit);
        ++pos_;
      }
      if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return std::unexpected(error_at(i, message::invalid_escape_value(value)));
      }
      append_utf8(scratch_, value);
      return {};
    }
    default:
      break;
  }
  if (resolved != 0) {
    scratch_ += resolved;
    ++pos_;
    return {};
  }
  const bool line_break = c == '\n' || (c == '\r' && peek_at(pos_ + 1) == '\n');
  if (multiline && (c == ' ' || c == '\t' || line_break)) {
    // A backslash that ends a line drops the line break and the blanks around it;
    // only blanks may stand between the backslash and that line break.
    if (line_break) {
      eat_newline();
    } else {
      ++pos_;
      while (!at_end()) {
        const char w = text_[pos_];
        if (w == ' ' || w == '\t') {
          ++pos_;
        } else if (eat_newline()) {
          break;
        } else {
          return std::unexpected(error_at(i, message::invalid_escape(c)));
        }
      }
    }
    while (!at_end()) {
      const char w = text_[pos_];
      if (w == ' ' || w == '\t') {
        ++pos_;
      } else if (!eat_newline()) {
        break;
      }
    }
    return {};
  }
  return std::unexpected(error_at(i, message::invalid_escape(char_at(i))));
}

}  // namespace quillpost::toml
