#include "quillpost/toml/lexer.hpp"

#include <array>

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

constexpr ByteTable blank_bytes = [] {
  ByteTable table{};
  table[' '] = true;
  table['\t'] = true;
  return table;
}();

// What a comment may hold: anything but control characters other than tab.
constexpr ByteTable comment_bytes = [] {
  ByteTable table{};
  for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(c)] = c == '\t' || c >= 0x20;
  return table;
}();

int hex_digit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

TokenKind single_char_token(unsigned char c) {
  switch (c) {
    case '=':
      return TokenKind::equals;
    case '.':
      return TokenKind::period;
    case ',':
      return TokenKind::comma;
    case ':':
      return TokenKind::colon;
    case '+':
      return TokenKind::plus;
    case '{':
      return TokenKind::left_brace;
    case '}':
      return TokenKind::right_brace;
    case '[':
      return TokenKind::left_bracket;
    case ']':
      return TokenKind::right_bracket;
    default:
      return TokenKind::eof;
  }
}

}  // namespace

std::string_view describe(const Token& token) {
  switch (token.kind) {
    case TokenKind::whitespace:
      return "whitespace";
    case TokenKind::newline:
      return "a newline";
    case TokenKind::comment:
      return "a comment";
    case TokenKind::equals:
      return "an equals";
    case TokenKind::period:
      return "a period";
    case TokenKind::comma:
      return "a comma";
    case TokenKind::colon:
      return "a colon";
    case TokenKind::plus:
      return "a plus";
    case TokenKind::left_brace:
      return "a left brace";
    case TokenKind::right_brace:
      return "a right brace";
    case TokenKind::left_bracket:
      return "a left bracket";
    case TokenKind::right_bracket:
      return "a right bracket";
    case TokenKind::keylike:
      return "an identifier";
    case TokenKind::string:
      return token.multiline ? "a multiline string" : "a string";
    case TokenKind::eof:
      return "eof";
  }
  return "eof";
}

void Lexer::eat_whitespace() { pos_ = skip_bytes(pos_, blank_bytes); }

bool Lexer::eat_newline() {
  if (peek() == '\n') {
    ++pos_;
    return true;
  }
  if (peek() == '\r' && peek_at(pos_ + 1) == '\n') {
    pos_ += 2;
    return true;
  }
  return false;
}

std::expected<bool, Error> Lexer::eat_comment() {
  if (peek() != '#') return false;
  pos_ = skip_bytes(pos_ + 1, comment_bytes);
  if (auto done = eat_newline_or_eof(); !done) return std::unexpected(std::move(done.error()));
  return true;
}

std::expected<void, Error> Lexer::eat_newline_or_eof() {
  if (at_end() || eat_newline()) return {};
  auto token = next();
  if (!token) return std::unexpected(std::move(token.error()));
  return std::unexpected(wanted("newline", *token));
}

std::string_view Lexer::keylike() {
  const std::size_t start = pos_;
  pos_ = skip_bytes(pos_, detail::keylike_bytes);
  return text_.substr(start, pos_ - start);
}

char32_t Lexer::char_at(std::size_t pos) const {
  if (text_[pos] == '\r' && peek_at(pos + 1) == '\n') return U'\n';
  return decode_utf8(text_, pos).code_point;
}

Error Lexer::unexpected_char_here() const {
  return error_at(pos_, message::unexpected_char(char_at(pos_)));
}

Error Lexer::wanted(std::string_view expected, const Token& found) const {
  return error_at(found.start, message::wanted(expected, describe(found)));
}

std::expected<Token, Error> Lexer::next() {
  Token token;
  token.start = pos_;
  if (at_end()) return token;
  const auto c = static_cast<unsigned char>(text_[pos_]);
  switch (c) {
    case '\n':
      ++pos_;
      token.kind = TokenKind::newline;
      return token;
    case '\r':
      if (!eat_newline()) return std::unexpected(unexpected_char_here());
      token.kind = TokenKind::newline;
      return token;
    case ' ':
    case '\t':
      eat_whitespace();
      token.kind = TokenKind::whitespace;
      return token;
    case '#':
      pos_ = skip_bytes(pos_ + 1, comment_bytes);
      token.kind = TokenKind::comment;
      return token;
    case '"':
    case '\'':
      return string(static_cast<char>(c));
    default:
      break;
  }
  if (is_keylike(c)) {
    token.kind = TokenKind::keylike;
    token.text = keylike();
    return token;
  }
  token.kind = single_char_token(c);
  if (token.kind == TokenKind::eof) return std::unexpected(unexpected_char_here());
  ++pos_;
  return token;
}

std::expected<Token, Error> Lexer::expect(TokenKind kind) {
  auto token = next();
  if (!token) return token;
  if (token->kind != kind) {
    Token wanted_token;
    wanted_token.kind = kind;
    return std::unexpected(wanted(describe(wanted_token), *token));
  }
  return token;
}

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
