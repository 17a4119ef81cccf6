/*
 * Turns the unquoted text at the lexer's cursor into a Value and, on success, leaves the cursor
 * just past it. The two entry points settle date-times, booleans and the plus sign, then hand the
 * word to number(), which picks integer() or float_number(). Both have integer_part() check the
 * digits before they convert them. A float can span several lexer words, since a point or a plus
 * sign ends a word, so these functions also move the cursor themselves. Each Word carries its own
 * start so that a failure deep inside a number can still be placed in the whole text.
 */
#include "quillpost/toml/scalars.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "quillpost/toml/datetime.hpp"

namespace quillpost::toml {

namespace {

// The starting 99 is above every radix used here, so a character that is neither digit nor letter
// also gives -1. In radix 16 an 'e' is the digit 14; in radix 10 it gives -1 and so ends the
// digits before an exponent.
int digit_value(char c, int radix) {
  int value = 99;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'a' && c <= 'z') value = c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') value = c - 'A' + 10;
  return value < radix ? value : -1;
}

Error invalid_number(std::size_t at) { return error_at(at, std::string(message::invalid_number)); }

// A run of key characters and where it starts in the text.
struct Word {
  std::string_view text;
  std::size_t offset;
};

// The digits (and underscores) at the front of word: where they end, or a failure
// for an underscore first, last or doubled, a leading zero where none may stand, or
// no digit at all.
std::expected<std::size_t, Error> integer_part(Word word, bool allow_sign, bool allow_leading_zeros,
                                               int radix) {
  // Stays true across a sign, so a lone "-" still fails as having no digit.
  bool first = true;
  bool first_zero = false;
  bool underscore = false;
  std::size_t end = word.text.size();
  for (std::size_t i = 0; i < word.text.size(); ++i) {
    const char c = word.text[i];
    if (i == 0 && (c == '+' || c == '-') && allow_sign) continue;
    if (c == '0' && first) {
      first_zero = true;
    } else if (digit_value(c, radix) >= 0) {
      // "0" alone passes but "05" fails at the 5. "0_5" fails too, because first_zero is kept
      // across the underscore.
      if (!first && first_zero && !allow_leading_zeros)
        return std::unexpected(invalid_number(word.offset + i));
      underscore = false;
    } else if (c == '_' && first) {
      return std::unexpected(invalid_number(word.offset + i));
    } else if (c == '_' && !underscore) {
      underscore = true;
    } else {
      // A doubled underscore also stops here with underscore still set, so the check after the
      // loop rejects "1__0" as it does "1_". Otherwise the caller judges what follows the digits:
      // "12e3" in radix 10 gives 2.
      end = i;
      break;
    }
    first = false;
  }
  if (first || underscore) return std::unexpected(invalid_number(word.offset));
  return end;
}

// The word comes without its 0x, 0o or 0b prefix, while value_offset is where the whole value
// starts. A sign is accepted only in radix 10 and leading zeros only in the others.
std::expected<Value, Error> integer(Word word, int radix, std::size_t value_offset) {
  auto end = integer_part(word, radix == 10, radix != 10, radix);
  if (!end) return std::unexpected(std::move(end.error()));
  if (*end != word.text.size()) return std::unexpected(invalid_number(word.offset));
  const bool negative = !word.text.empty() && word.text[0] == '-';
  // Accumulated as a negative number, whose range holds the smallest integer.
  std::int64_t value = 0;
  for (const char c : word.text) {
    const int digit = digit_value(c, radix);
    if (digit < 0) continue;  // sign and underscores
    // Tests before multiplying, as signed overflow is undefined. Division rounds toward zero,
    // which makes the bound exact: in radix 10, -922337203685477580 may still take the digit 8,
    // giving INT64_MIN, but not 9.
    if (value < (INT64_MIN + digit) / radix) return std::unexpected(invalid_number(word.offset));
    value = value * radix - digit;
  }
  if (!negative) {
    // 9223372036854775808 without a minus sign ends up here; it has no positive counterpart in 64
    // bits, and negating it would overflow.
    if (value == INT64_MIN) return std::unexpected(invalid_number(word.offset));
    value = -value;
  }
  Value result;
  result.kind = ValueKind::integer;
  result.offset = value_offset;
  result.integer = value;
  return result;
}

Value floating(double number, std::size_t offset) {
  Value result;
  result.kind = ValueKind::floating;
  result.offset = offset;
  result.floating = number;
  return result;
}

// The key characters right at the cursor, or the failure of what stands there
// instead: the token's own failure, else "invalid number" at `at`.
std::expected<Word, Error> word_here(Lexer& lexer, std::size_t at) {
  const std::size_t start = lexer.pos();
  if (is_keylike(static_cast<unsigned char>(lexer.peek()))) return Word{lexer.keylike(), start};
  // The token is read only for its failure, which says more than "invalid number"; a token that
  // reads well is still not part of a number.
  if (auto token = lexer.next(); !token) return std::unexpected(std::move(token.error()));
  return std::unexpected(invalid_number(at));
}

// A float from its integral word, and the word after the decimal point if any.
std::expected<Value, Error> float_number(Lexer& lexer, Word integral_word,
                                         std::optional<Word> after_point,
                                         std::size_t value_offset) {
  // For "3.14e-2" the integral word is "3" and the word after the point "14e-2": the fraction
  // becomes "14", the suffix "e-2" and the exponent "-2". Without a point, the suffix comes from
  // the integral word itself.
  auto integral_end = integer_part(integral_word, true, false, 10);
  if (!integral_end) return std::unexpected(std::move(integral_end.error()));
  const std::size_t at = integral_word.offset;
  const std::string_view integral = integral_word.text.substr(0, *integral_end);
  Word suffix{integral_word.text.substr(*integral_end), integral_word.offset + *integral_end};

  std::string_view fraction;
  if (after_point) {
    // The digits must reach the point, so "1x.5" fails.
    if (!suffix.text.empty()) return std::unexpected(invalid_number(at));
    auto end = integer_part(*after_point, false, true, 10);
    if (!end) return std::unexpected(std::move(end.error()));
    fraction = after_point->text.substr(0, *end);
    suffix = Word{after_point->text.substr(*end), after_point->offset + *end};
  }

  std::string_view exponent;
  if (!suffix.text.empty() && (suffix.text[0] == 'e' || suffix.text[0] == 'E')) {
    Word digits{suffix.text.substr(1), suffix.offset + 1};
    bool allow_sign = true;
    if (digits.text.empty()) {
      // "1e+5": the plus sign is a character of its own, the digits a word after it.
      if (lexer.peek() == '+') lexer.set_pos(lexer.pos() + 1);
      auto word = word_here(lexer, at);
      if (!word) return std::unexpected(std::move(word.error()));
      digits = *word;
      // The sign has had its chance before this word, so "1e+-5" fails.
      allow_sign = false;
    }
    auto end = integer_part(digits, allow_sign, true, 10);
    if (!end) return std::unexpected(std::move(end.error()));
    if (*end != digits.text.size()) return std::unexpected(invalid_number(at));
    exponent = digits.text;
  } else if (!suffix.text.empty()) {
    return std::unexpected(invalid_number(at));
  }

  std::string number;
  number.reserve(integral.size() + fraction.size() + exponent.size() + 2);
  // from_chars stops at an underscore, so the number is rebuilt without any.
  auto append_digits = [&](std::string_view part) {
    for (const char c : part) {
      if (c != '_') number += c;
    }
  };
  append_digits(integral);
  if (after_point) {
    number += '.';
    append_digits(fraction);
  }
  if (!exponent.empty()) {
    number += 'e';
    append_digits(exponent);
  }
  double value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  // from_chars reports too large and too small alike and leaves value unset. strtod tells them
  // apart: 1e400 becomes infinity, which the finite check rejects.
  if (ec == std::errc::result_out_of_range) {
    value = std::strtod(number.c_str(), nullptr);  // a result too small to represent reads as 0
  } else if (ec != std::errc{} || end != number.data() + number.size()) {
    return std::unexpected(invalid_number(at));
  }
  if (!std::isfinite(value)) return std::unexpected(invalid_number(at));
  return floating(value, value_offset);
}

std::expected<Value, Error> number(Lexer& lexer, Word word, std::size_t value_offset) {
  const std::string_view s = word.text;
  // The prefixes come before the search for an exponent, because "0xe1" holds an 'e' that is a
  // digit. A signed "-0x1" matches no prefix and fails in integer() at the 'x'.
  if (s.starts_with("0x")) return integer({s.substr(2), word.offset + 2}, 16, value_offset);
  if (s.starts_with("0o")) return integer({s.substr(2), word.offset + 2}, 8, value_offset);
  if (s.starts_with("0b")) return integer({s.substr(2), word.offset + 2}, 2, value_offset);
  if (s.find_first_of("eE") != std::string_view::npos) {
    return float_number(lexer, word, std::nullopt, value_offset);
  }
  if (lexer.peek() == '.') {
    // The cursor stands right after the word. If nothing usable follows the point, as in "1.", the
    // failure is placed just after it.
    const std::size_t at = lexer.pos() + 1;
    lexer.set_pos(at);
    auto after = word_here(lexer, at);
    if (!after) return std::unexpected(std::move(after.error()));
    return float_number(lexer, word, *after, value_offset);
  }
  if (s == "inf") return floating(HUGE_VAL, value_offset);
  if (s == "-inf") return floating(-HUGE_VAL, value_offset);
  if (s == "nan") return floating(std::nan(""), value_offset);
  if (s == "-nan") return floating(-std::nan(""), value_offset);
  return integer(word, 10, value_offset);
}

}  // namespace

std::expected<Value, Error> read_bare_value(Lexer& lexer) {
  const std::size_t start = lexer.pos();
  // Tried before a word is read, since a word would end at the first colon and "07:32:00" would be
  // cut to "07".
  if (starts_datetime(lexer.text(), start)) {
    const auto end = datetime_end(lexer.text(), start);
    if (!end) return std::unexpected(error_at(start, std::string(message::invalid_date)));
    lexer.set_pos(*end);
    Value result;
    result.kind = ValueKind::datetime;
    result.offset = start;
    result.text = lexer.text().substr(start, *end - start);
    return result;
  }
  const Word word{lexer.keylike(), start};
  // The whole word must match; "truex" goes on to number() and fails there.
  if (word.text == "true" || word.text == "false") {
    Value result;
    result.kind = ValueKind::boolean;
    result.offset = start;
    result.boolean = word.text == "true";
    return result;
  }
  return number(lexer, word, start);
}

std::expected<Value, Error> read_plus_number(Lexer& lexer) {
  const std::size_t start = lexer.pos();
  lexer.set_pos(start + 1);
  auto word = word_here(lexer, start);
  if (!word) return std::unexpected(std::move(word.error()));
  // The sign is already written: no second one, and no 0x/0o/0b form after it.
  const std::string_view s = word->text;
  if (s.starts_with('-') || s.starts_with("0x") || s.starts_with("0o") || s.starts_with("0b")) {
    return std::unexpected(invalid_number(start));
  }
  // "+inf" arrives here as "inf". Passing start keeps the value's offset on the sign.
  return number(lexer, *word, start);
}

}  // namespace quillpost::toml
