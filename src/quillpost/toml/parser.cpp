/*
 * Reads a TOML text line by line into a document. Each round of run() skips blanks, comments and
 * empty lines, then reads one header or one key/value line and hands it to the builder. Two stacks
 * carry the nested state: keys_ holds key parts whose value is still being read, and open_ the
 * arrays and inline tables not yet closed. The first failure ends the parse and no document is
 * returned, so the stacks are not tidied on those paths.
 */
#include "quillpost/toml/parser.hpp"

#include <span>
#include <vector>

#include "quillpost/toml/document_builder.hpp"
#include "quillpost/toml/lexer.hpp"
#include "quillpost/toml/scalars.hpp"

namespace quillpost::toml {

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// An array or inline table whose closing bracket is still ahead.
struct OpenContainer {
  bool array = false;
  std::size_t offset = 0;
  // The list lives here while elements are added and is copied into the finished value on closing.
  // The entries themselves are in the builder's pool, so nested containers can interleave there.
  EntryList entries;
  std::size_t key_begin = 0;  // inline table: the dotted key awaiting its value
};

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text), builder_(text), lexer_(text, builder_) {}

  // Callable on an expiring parser alone, because the document is moved out of the builder at the
  // end.
  std::expected<Document, Error> run() && {
    // The mark is skipped by moving the cursor instead of cutting the text, so offsets in failures
    // still count its three bytes.
    if (text_.starts_with(byte_order_mark)) lexer_.set_pos(byte_order_mark.size());
    for (;;) {
      lexer_.eat_whitespace();
      auto comment = lexer_.eat_comment();
      if (!comment) return std::unexpected(std::move(comment.error()));
      if (*comment || lexer_.eat_newline()) continue;
      // Tested after the skipping above, so that trailing blanks or a last comment end the loop,
      // and a line reader starts with a byte to look at.
      if (lexer_.at_end()) break;
      auto line = lexer_.peek() == '[' ? table_header() : key_value();
      if (!line) return std::unexpected(std::move(line.error()));
    }
    return std::move(builder_).finish();
  }

 private:
  using Done = std::expected<void, Error>;

  // The span points into keys_ and is void once another key is pushed, so it is taken after the
  // last part has been read.
  std::span<const Key> keys_from(std::size_t begin) const {
    return std::span<const Key>(keys_).subspan(begin);
  }

  // [a.b] or [[a.b]], then nothing but a comment before the line break.
  Done table_header() {
    const std::size_t at = lexer_.pos();
    lexer_.set_pos(at + 1);
    // The second bracket must follow directly. In "[ [a]]" it is met where a key is due, and the
    // header fails.
    const bool array = lexer_.peek() == '[';
    if (array) lexer_.set_pos(at + 2);
    const std::size_t begin = keys_.size();
    lexer_.eat_whitespace();
    if (auto key = table_key(); !key) return std::unexpected(std::move(key.error()));
    for (;;) {
      lexer_.eat_whitespace();
      if (lexer_.peek() != '.') break;
      lexer_.set_pos(lexer_.pos() + 1);
      lexer_.eat_whitespace();
      if (auto key = table_key(); !key) return std::unexpected(std::move(key.error()));
    }
    // No blanks are skipped between closing brackets, so "[[a] ]" fails with whitespace found in
    // place of a bracket.
    for (int bracket = 0; bracket < (array ? 2 : 1); ++bracket) {
      if (auto close = lexer_.expect(TokenKind::right_bracket); !close) {
        return std::unexpected(std::move(close.error()));
      }
    }
    // The rest of the line is checked before the table is opened, so a header with text after it
    // adds nothing.
    if (auto end = line_end(); !end) return end;
    builder_.open_table(at, keys_from(begin), array);
    // The builder has copied the parts by now, so they can be dropped.
    keys_.resize(begin);
    return {};
  }

  // key = value, then nothing but a comment before the line break.
  Done key_value() {
    // Keys inside the value are pushed above this mark and removed again as their pairs are
    // stored. For a = {b = 1}, keys_ grows to a, b and is back to a when the line's own pair is
    // added.
    const std::size_t begin = keys_.size();
    if (auto key = dotted_key(); !key) return key;
    lexer_.eat_whitespace();
    if (auto equals = lexer_.expect(TokenKind::equals); !equals) {
      return std::unexpected(std::move(equals.error()));
    }
    lexer_.eat_whitespace();
    auto v = value();
    if (!v) return std::unexpected(std::move(v.error()));
    if (auto end = line_end(); !end) return end;
    // The reference from current_entries() stays good during the call, which adds to the entry
    // pool and not to the tables.
    auto added = builder_.add_dotted_key(builder_.current_entries(), keys_from(begin), *v);
    keys_.resize(begin);
    return added;
  }

  Done line_end() {
    lexer_.eat_whitespace();
    auto comment = lexer_.eat_comment();
    if (!comment) return std::unexpected(std::move(comment.error()));
    // The comment has taken its line break with it. Asking for another one would refuse a key on
    // the following line.
    if (*comment) return {};
    return lexer_.eat_newline_or_eof();
  }

  // One part of a key: bare, or a one-line quoted string that is not empty.
  Done table_key() {
    const std::size_t start = lexer_.pos();
    const int c = lexer_.peek();
    if (c >= 0 && is_keylike(static_cast<unsigned char>(c))) {
      keys_.push_back(Key{lexer_.keylike(), start});
      return {};
    }
    auto token = lexer_.next();
    if (!token) return std::unexpected(std::move(token.error()));
    if (token->kind != TokenKind::string)
      return std::unexpected(lexer_.wanted("a table key", *token));
    if (token->multiline)
      return std::unexpected(error_at(start, std::string(message::multiline_string_key)));
    if (token->text.empty())
      return std::unexpected(error_at(start, std::string(message::empty_table_key)));
    keys_.push_back(Key{token->text, start});
    return {};
  }

  // a, a.b, "a". 'b' . c: the parts are pushed on keys_.
  Done dotted_key() {
    if (auto key = table_key(); !key) return key;
    // Blanks are eaten after a part as well as before it, or the point in "a . b" would not be
    // seen.
    lexer_.eat_whitespace();
    while (lexer_.peek() == '.') {
      lexer_.set_pos(lexer_.pos() + 1);
      lexer_.eat_whitespace();
      if (auto key = table_key(); !key) return key;
      lexer_.eat_whitespace();
    }
    return {};
  }

  // Between the elements of an array: blanks, line breaks and comments.
  Done array_gap() {
    for (;;) {
      lexer_.eat_whitespace();
      if (lexer_.eat_newline()) continue;
      auto comment = lexer_.eat_comment();
      if (!comment) return std::unexpected(std::move(comment.error()));
      // Neither a line break nor a comment was found, so the cursor is at an element, a comma, a
      // bracket or the end, or at something the caller will refuse.
      if (!*comment) return {};
    }
  }

  // In an inline table, before a value: key, blanks, "=", blanks.
  Done inline_key(OpenContainer& table) {
    // Marks where this pair's key starts. The parts stay on keys_ until the value is complete,
    // below those of tables nested in that value.
    table.key_begin = keys_.size();
    if (auto key = dotted_key(); !key) return key;
    lexer_.eat_whitespace();
    if (auto equals = lexer_.expect(TokenKind::equals); !equals) {
      return std::unexpected(std::move(equals.error()));
    }
    lexer_.eat_whitespace();
    return {};
  }

  Value close_container() {
    const OpenContainer& open = open_.back();
    Value closed;
    closed.kind = open.array ? ValueKind::array : ValueKind::inline_table;
    closed.offset = open.offset;
    // Copied before the pop, which destroys what open refers to. Copying the list is enough, as it
    // holds indexes and not the entries.
    closed.children = open.entries;
    open_.pop_back();
    return closed;
  }

  // A scalar value at the cursor (not an array or inline table).
  std::expected<Value, Error> scalar() {
    const int c = lexer_.peek();
    if (c == '"' || c == '\'') {
      auto token = lexer_.next();
      if (!token) return std::unexpected(std::move(token.error()));
      Value string;
      string.kind = ValueKind::string;
      string.offset = token->start;
      string.text = token->text;
      return string;
    }
    if (c >= 0 && is_keylike(static_cast<unsigned char>(c))) return read_bare_value(lexer_);
    if (c == '+') return read_plus_number(lexer_);
    // Tested before a token is read, so a missing value at the end gives the eof message and not
    // "expected a value, found eof".
    if (c < 0) return std::unexpected(error_at(lexer_.pos(), std::string(message::unexpected_eof)));
    // Nothing here can start a value; the token is read for its name, as in "expected a value,
    // found a right bracket".
    auto token = lexer_.next();
    if (!token) return std::unexpected(std::move(token.error()));
    return std::unexpected(lexer_.wanted("a value", *token));
  }

  // The value at the cursor. Arrays and inline tables are read with an explicit
  // stack of open containers, so that deep nesting cannot exhaust the call stack.
  std::expected<Value, Error> value() {
    // Each round either starts a value (have_value false, cursor at its first character) or files
    // the finished one in current. For [1, {a = 2}], the array is opened and 1 appended; the brace
    // opens a table and its key a is read; 2 is stored under a; the closing brace makes the table
    // current, which is appended to the array; the last bracket closes the array, open_ is empty
    // and it is returned.
    Value current;
    bool have_value = false;
    for (;;) {
      if (!have_value) {
        const int c = lexer_.peek();
        if (c == '[') {
          open_.push_back(OpenContainer{true, lexer_.pos(), {}, 0});
          lexer_.set_pos(lexer_.pos() + 1);
          if (auto gap = array_gap(); !gap) return std::unexpected(std::move(gap.error()));
          // An empty array is complete at once. Otherwise the next round reads the first element.
          if (lexer_.peek() == ']') {
            lexer_.set_pos(lexer_.pos() + 1);
            current = close_container();
            have_value = true;
          }
          continue;
        }
        if (c == '{') {
          open_.push_back(OpenContainer{false, lexer_.pos(), {}, 0});
          lexer_.set_pos(lexer_.pos() + 1);
          lexer_.eat_whitespace();
          if (lexer_.peek() == '}') {
            lexer_.set_pos(lexer_.pos() + 1);
            current = close_container();
            have_value = true;
          } else if (auto key = inline_key(open_.back()); !key) {
            return std::unexpected(std::move(key.error()));
          }
          continue;
        }
        auto read = scalar();
        if (!read) return read;
        current = *read;
        have_value = true;
      }

      // A value is complete: it belongs to the innermost open container, if any.
      if (open_.empty()) return current;
      // This reference lasts until the stack is pushed or popped, so it is not used after
      // close_container().
      OpenContainer& open = open_.back();
      if (open.array) {
        builder_.append_element(open.entries, current);
        if (auto gap = array_gap(); !gap) return std::unexpected(std::move(gap.error()));
        if (lexer_.peek() == ',') {
          lexer_.set_pos(lexer_.pos() + 1);
          if (auto gap = array_gap(); !gap) return std::unexpected(std::move(gap.error()));
          // A bracket right after a comma falls through to the close below, so [1, 2,] is
          // accepted. Without a comma the close is required: [1 2] fails at the 2.
          if (lexer_.peek() != ']') {
            have_value = false;
            continue;
          }
        }
        if (auto close = lexer_.expect(TokenKind::right_bracket); !close) {
          return std::unexpected(std::move(close.error()));
        }
        current = close_container();
        // have_value stays true, so the next round files the closed array in the container around
        // it, or returns it.
        continue;
      }
      // The keys of nested tables are gone by now, so the parts from key_begin on are exactly this
      // pair's key.
      auto added = builder_.add_dotted_key(open.entries, keys_from(open.key_begin), current);
      if (!added) return std::unexpected(std::move(added.error()));
      keys_.resize(open.key_begin);
      // Line breaks are not skipped between the pairs of an inline table, unlike in an array; one
      // found here fails as "expected a comma, found a newline".
      lexer_.eat_whitespace();
      if (lexer_.peek() == '}') {
        lexer_.set_pos(lexer_.pos() + 1);
        current = close_container();
        continue;
      }
      if (auto comma = lexer_.expect(TokenKind::comma); !comma) {
        return std::unexpected(std::move(comma.error()));
      }
      lexer_.eat_whitespace();
      // A comma must be followed by a key, so {a = 1,} fails at the closing brace.
      if (auto key = inline_key(open); !key) return std::unexpected(std::move(key.error()));
      have_value = false;
    }
  }

  std::string_view text_;
  // The lexer holds a reference to this member, so a parser must not be copied or moved: the new
  // lexer would still use the old builder.
  DocumentBuilder builder_;
  Lexer lexer_;
  std::vector<Key> keys_;            // parts of the keys being read, innermost last
  std::vector<OpenContainer> open_;  // arrays and inline tables being read, innermost last
};

}  // namespace

// The parser is a temporary; strings stored by its builder survive it because their blocks move
// out with the document.
std::expected<Document, Error> parse_document(std::string_view text) { return Parser(text).run(); }

}  // namespace quillpost::toml
