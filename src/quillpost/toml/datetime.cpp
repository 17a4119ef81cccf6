/*
 * Checks date-times in place and answers with the position where one ends, not with its parts. A
 * caller can test the shape of a value cheaply with starts_datetime, then have datetime_end do the
 * strict reading. That runs one cursor through date, time and offset in turn, where a step moves
 * past what it accepts and does not go back on failure, so a reader serves for a single read.
 */
#include "quillpost/toml/datetime.hpp"

#include "quillpost/toml/lexer.hpp"

namespace quillpost::toml {

namespace {

// Takes an int so that the -1 which at() gives past the end simply counts as no digit.
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Date-times: the text is read by the grammar of RFC 3339 as TOML uses it.
class DatetimeReader {
 public:
  DatetimeReader(std::string_view text, std::size_t pos) : text_(text), pos_(pos) {}

  // The end of the date-time that starts at pos, or nothing when it is malformed.
  std::optional<std::size_t> read() {
    // The fifth character tells the two forms apart: "1979-05-27" has "-" there, while "07:32:00"
    // has a digit.
    if (at(pos_ + 4) == '-') {
      if (!date()) return std::nullopt;
      const int delimiter = at(pos_);
      // A space joins date and time only if a digit follows. In "1979-05-27 # note" the date-time
      // ends before the space.
      const bool spaced = delimiter == ' ' && is_digit(at(pos_ + 1));
      if (delimiter == 'T' || delimiter == 't' || spaced) {
        ++pos_;
        if (!time() || !offset()) return std::nullopt;
      }
    } else if (!time()) {
      return std::nullopt;
    }
    // Nothing that continues a value may follow directly.
    const int next = at(pos_);
    // The test for the end comes first, since -1 cast to a byte would look up entry 255. This
    // check also refuses "07:32:00Z": a time without a date takes no offset, so the "Z" is left
    // over.
    if (next >= 0 && (is_keylike(static_cast<unsigned char>(next)) || next == '.' || next == ':' ||
                      next == '+')) {
      return std::nullopt;
    }
    return pos_;
  }

 private:
  int at(std::size_t pos) const {
    return pos < text_.size() ? static_cast<unsigned char>(text_[pos]) : -1;
  }
  // Exactly `count` digits, as a number.
  std::optional<int> digits(int count) {
    int value = 0;
    for (int k = 0; k < count; ++k) {
      if (!is_digit(at(pos_))) return std::nullopt;
      value = value * 10 + (at(pos_) - '0');
      ++pos_;
    }
    return value;
  }
  bool literal(char c) {
    if (at(pos_) != c) return false;
    ++pos_;
    return true;
  }
  static int days_in_month(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Years divisible by 100 need 400 as well: 2000 has a 29 February, 1900 does not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The index needs a month from 1 to 12, which date() has checked before it calls.
    return month == 2 && leap ? 29 : days[month - 1];
  }
  bool date() {
    const auto year = digits(4);
    if (!year || !literal('-')) return false;
    const auto month = digits(2);
    if (!month || *month < 1 || *month > 12 || !literal('-')) return false;
    const auto day = digits(2);
    return day && *day >= 1 && *day <= days_in_month(*year, *month);
  }
  bool time() {
    const auto hour = digits(2);
    if (!hour || *hour > 23 || !literal(':')) return false;
    const auto minute = digits(2);
    if (!minute || *minute > 59 || !literal(':')) return false;
    const auto second = digits(2);
    if (!second || *second > 60) return false;  // 60: a leap second
    if (literal('.')) {
      // A point needs at least one digit after it; further digits are skipped, however many there
      // are.
      if (!is_digit(at(pos_))) return false;
      while (is_digit(at(pos_))) ++pos_;
    }
    return true;
  }
  bool offset() {
    if (literal('Z') || literal('z')) return true;
    if (!literal('+') && !literal('-')) return true;  // a local date-time
    const auto hour = digits(2);
    if (!hour || *hour > 23 || !literal(':')) return false;
    const auto minute = digits(2);
    return minute && *minute <= 59;
  }

  std::string_view text_;
  std::size_t pos_;
};

}  // namespace

// Looks at the shape alone: "1979-99" passes here and is then refused by datetime_end.
bool starts_datetime(std::string_view text, std::size_t pos) {
  auto digit_at = [&](std::size_t i) { return pos + i < text.size() && is_digit(text[pos + i]); };
  auto char_at = [&](std::size_t i, char c) { return pos + i < text.size() && text[pos + i] == c; };
  const bool date = digit_at(0) && digit_at(1) && digit_at(2) && digit_at(3) && char_at(4, '-');
  const bool time = digit_at(0) && digit_at(1) && char_at(2, ':');
  return date || time;
}

std::optional<std::size_t> datetime_end(std::string_view text, std::size_t pos) {
  return DatetimeReader(text, pos).read();
}

}  // namespace quillpost::toml
