/*
 * Cuts the text into tokens on demand, with pos_ as the one cursor that all reading moves. The
 * parser mixes two ways of reading: the eat functions skip blanks, comments and line breaks
 * without making a token, and next() classifies whatever stands at the cursor by its first byte.
 * Runs of similar bytes are skipped with lookup tables indexed by the byte.
 */
#include "quillpost/toml/lexer.hpp"

#include <array>

#include "quillpost/utf8.hpp"

namespace quillpost::toml {

namespace {

using ByteTable = std::array<bool, 256>;

constexpr ByteTable blank_bytes = [] {
  ByteTable table{};
  table[' '] = true;
  table['\t'] = true;
  return table;
}();

// What a comment may hold: anything but control characters other than tab.
constexpr ByteTable comment_bytes = [] {
  ByteTable table{};
  // Bytes from 0x80 up pass without being decoded, so a comment may hold multi-byte characters.
  // Both line break characters stop the run.
  for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(c)] = c == '\t' || c >= 0x20;
  return table;
}();

// Here eof means that the byte forms no token. The real end cannot be confused with it, because
// next() tests for that first.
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
  // A carriage return on its own is left in place, for next() to refuse.
  if (peek() == '\r' && peek_at(pos_ + 1) == '\n') {
    pos_ += 2;
    return true;
  }
  return false;
}

std::expected<bool, Error> Lexer::eat_comment() {
  if (peek() != '#') return false;
  pos_ = skip_bytes(pos_ + 1, comment_bytes);
  // The run also stops at a control character inside the comment; that is no line break, so the
  // comment fails there.
  if (auto done = eat_newline_or_eof(); !done) return std::unexpected(std::move(done.error()));
  return true;
}

std::expected<void, Error> Lexer::eat_newline_or_eof() {
  if (at_end() || eat_newline()) return {};
  // This token is read just to name it in the message. If it cannot be read, its own failure is
  // reported instead.
  auto token = next();
  if (!token) return std::unexpected(std::move(token.error()));
  return std::unexpected(wanted("newline", *token));
}

std::string_view Lexer::keylike() {
  const std::size_t start = pos_;
  pos_ = skip_bytes(pos_, detail::keylike_bytes);
  return text_.substr(start, pos_ - start);
}

// pos must lie inside the text, since the first byte is read without a check.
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
  // A fresh token has kind eof, so reading at the end keeps giving eof, placed at the cursor.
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
      // Unlike eat_comment, this leaves the line break to be the next token.
      pos_ = skip_bytes(pos_ + 1, comment_bytes);
      token.kind = TokenKind::comment;
      return token;
    case '"':
    case '\'':
      return string(static_cast<char>(c));
    default:
      break;
  }
  // Digits and "-" are key characters as well, so 1.5 comes out as three tokens: keylike, period,
  // keylike.
  if (is_keylike(c)) {
    token.kind = TokenKind::keylike;
    token.text = keylike();
    return token;
  }
  token.kind = single_char_token(c);
  // Must come before the cursor moves, as the failure names the character at pos_.
  if (token.kind == TokenKind::eof) return std::unexpected(unexpected_char_here());
  ++pos_;
  return token;
}

// A token of the wrong kind has been consumed by the time the failure is returned.
std::expected<Token, Error> Lexer::expect(TokenKind kind) {
  auto token = next();
  if (!token) return token;
  if (token->kind != kind) {
    // A stand-alone token of the wanted kind lets describe name it in the same words as the one
    // found.
    Token wanted_token;
    wanted_token.kind = kind;
    return std::unexpected(wanted(describe(wanted_token), *token));
  }
  return token;
}

}  // namespace quillpost::toml
