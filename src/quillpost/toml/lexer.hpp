// The tokens of a TOML text, read in one pass over its bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "quillpost/toml/document_builder.hpp"
#include "quillpost/toml/error.hpp"

namespace quillpost::toml {

enum class TokenKind : std::uint8_t {
  whitespace,
  newline,
  comment,
  equals,
  period,
  comma,
  colon,
  plus,
  left_brace,
  right_brace,
  left_bracket,
  right_bracket,
  keylike,  // a run of A-Z a-z 0-9 _ -
  string,
  eof,
};

struct Token {
  TokenKind kind = TokenKind::eof;
  bool multiline = false;  // a string in triple quotes
  std::size_t start = 0;
  std::string_view text;  // keylike: as written; string: its content
};

// How messages name a token: "an identifier", "a comma", "eof", ...
[[nodiscard]] std::string_view describe(const Token& token);

namespace detail {
constexpr std::array<bool, 256> keylike_bytes = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) {
    table[static_cast<std::size_t>(c)] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                         (c >= '0' && c <= '9') || c == '_' || c == '-';
  }
  return table;
}();
}  // namespace detail

// A character of a bare key: A-Z a-z 0-9 _ -
[[nodiscard]] constexpr bool is_keylike(unsigned char c) { return detail::keylike_bytes[c]; }

// A cursor over the text. A carriage return directly before a line feed belongs to
// that line break; anywhere else it is an ordinary (and mostly unexpected) character.
class Lexer {
 public:
  Lexer(std::string_view text, DocumentBuilder& builder) : text_(text), builder_(builder) {}

  [[nodiscard]] std::size_t pos() const { return pos_; }
  void set_pos(std::size_t pos) { pos_ = pos; }
  [[nodiscard]] bool at_end() const { return pos_ >= text_.size(); }
  // The byte at the cursor, or -1 at the end.
  [[nodiscard]] int peek() const {
    return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1;
  }
  [[nodiscard]] int peek_at(std::size_t pos) const {
    return pos < text_.size() ? static_cast<unsigned char>(text_[pos]) : -1;
  }
  [[nodiscard]] std::string_view text() const { return text_; }

  void eat_whitespace();
  // Eats "\n" or "\r\n".
  bool eat_newline();
  // Eats a comment and the line break (or end) after it; false when none starts here.
  [[nodiscard]] std::expected<bool, Error> eat_comment();
  // The next token must be a line break or the end: "expected newline, found ...".
  [[nodiscard]] std::expected<void, Error> eat_newline_or_eof();
  // The run of key characters at the cursor (empty when none).
  std::string_view keylike();

  // Reads the next token, whatever it is (kind eof at the end).
  [[nodiscard]] std::expected<Token, Error> next();
  // Reads the next token; it must be of the given kind, else "expected {}, found {}".
  [[nodiscard]] std::expected<Token, Error> expect(TokenKind kind);
  // The failure for a token other than the one wanted.
  [[nodiscard]] Error wanted(std::string_view expected, const Token& found) const;

  // The character at pos for a message: a line break for "\r\n", U+FFFD for a
  // byte that starts no UTF-8 sequence.
  [[nodiscard]] char32_t char_at(std::size_t pos) const;
  [[nodiscard]] Error unexpected_char_here() const;

 private:
  [[nodiscard]] std::expected<Token, Error> string(char delim);
  [[nodiscard]] std::expected<void, Error> escape(std::size_t start, bool multiline);
  // The position after the run of bytes from pos that table accepts.
  template <class Table>
  [[nodiscard]] std::size_t skip_bytes(std::size_t pos, const Table& table) const {
    // A local pointer: stores through pos_ would otherwise be redone for every byte,
    // since the text's bytes might alias it.
    const auto* p = reinterpret_cast<const unsigned char*>(text_.data()) + pos;
    const auto* end = reinterpret_cast<const unsigned char*>(text_.data()) + text_.size();
    while (p != end && table[*p]) ++p;
    return static_cast<std::size_t>(p - reinterpret_cast<const unsigned char*>(text_.data()));
  }

  std::string_view text_;
  DocumentBuilder& builder_;
  std::size_t pos_ = 0;
  std::string scratch_;  // content of the string being read, once it differs from its source
};

}  // namespace quillpost::toml
