/*
 * Checks the host part of a URL and writes it in one canonical form, so that different spellings
 * of a host compare equal. A bracketed host goes through parse_ipv6 and serialize_ipv6. Any other
 * is percent-decoded, mapped to ASCII by the IDNA rules, searched for forbidden characters and, if
 * its last label looks like a number, read as IPv4. That order matters, since each step judges the
 * text that the one before it produced. The helpers signal failure with an empty optional, and
 * parse_url_host chooses the message.
 */
#include "quillpost/net/url_host.hpp"

#include <fmt/format.h>
#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "quillpost/ascii.hpp"
#include "quillpost/utf8.hpp"

namespace quillpost::net {

namespace {

constexpr std::string_view invalid_ipv4 = "invalid IPv4 address";
constexpr std::string_view invalid_ipv6 = "invalid IPv6 address";
constexpr std::string_view invalid_idna = "invalid international domain name";
constexpr std::string_view invalid_domain_character = "invalid domain character";

std::unexpected<std::string> failure(std::string_view message) {
  return std::unexpected(std::string(message));
}

bool is_hex_digit(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Call it for hex digits alone. Setting bit 0x20 folds the case: 'B' (0x42) becomes 'b' (0x62),
// giving 1 + 10 = 11.
int hex_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}

// Returns at least one part, even for empty text, so callers may use back() unchecked. Empty
// labels are kept: "a..b" gives "a", "" and "b".
std::vector<std::string_view> split_on_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto dot = text.find('.');
    parts.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    text.remove_prefix(dot + 1);
  }
}

// --- IPv6 -------------------------------------------------------------------------------------

using Ipv6 = std::array<std::uint16_t, 8>;

// Fills the pieces from left to right and notes where "::" stood; the pieces after it are moved to
// the end once their number is known.
std::optional<Ipv6> parse_ipv6(std::string_view input) {
  Ipv6 address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  // Reading past the end gives a zero character, so the look-ahead needs no bounds test.
  const auto at = [&](std::size_t i) { return i < input.size() ? input[i] : '\0'; };
  const auto end = [&] { return p >= input.size(); };

  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    // "::" takes up one zero piece at once, so compress is the index of the first piece after it.
    compress = ++piece;
  }
  while (!end()) {
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      // A second "::" would leave the share of zeros in each gap undecided.
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && !end() && is_hex_digit(at(p))) {
      value = value * 16 + static_cast<unsigned>(hex_value(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {  // an IPv4 address in the last 32 bits
      if (length == 0) return std::nullopt;
      // The digits were read as hexadecimal; going back lets them be read again as decimal.
      p -= length;
      // An IPv4 tail fills two pieces, so it can start at index 6 at the latest.
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (!end()) {
        if (numbers_seen > 0) {
          if (at(p) != '.' || numbers_seen >= 4) return std::nullopt;
          ++p;
        }
        if (end() || !is_ascii_digit(at(p))) return std::nullopt;
        std::optional<unsigned> number;
        while (!end() && is_ascii_digit(at(p))) {
          const auto digit = static_cast<unsigned>(at(p) - '0');
          if (!number) {
            number = digit;
          } else if (*number == 0) {
            return std::nullopt;  // a leading zero
          } else {
            number = *number * 10 + digit;
          }
          if (*number > 255) return std::nullopt;
          ++p;
        }
        // Two numbers share a piece: for "192.168" it is 192 and then 192 * 256 + 168 = 0xc0a8.
        // The index moves on after the second and the fourth.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *number);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      // Leaves the main loop, as the tail is already stored and nothing may follow it.
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single colon at the end is an error. In "1::" the second colon is still unread here, so
      // that passes.
      if (end()) return std::nullopt;
    } else if (!end()) {
      return std::nullopt;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // "1::2" leaves 1 at index 0 and 2 at index 2, with compress 2 and piece 3. One swap exchanges
    // indexes 2 and 7, giving 1:0:0:0:0:0:0:2.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const Ipv6& address) {
  // The first longest run of two or more zero pieces becomes "::".
  std::optional<std::size_t> compress;
  // Starting at 1 excludes a lone zero piece, and the strict comparison below keeps the first of
  // two equal runs.
  std::size_t longest = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t run = i;
    while (run < 8 && address[run] == 0) ++run;
    if (run - i > longest) {
      longest = run - i;
      compress = i;
    }
    i = run;
  }
  std::string out = "[";
  for (std::size_t i = 0; i < 8; ++i) {
    if (compress && i == *compress) {
      // Past the start, the piece before has already written one colon, so one more completes the
      // "::".
      out += i == 0 ? "::" : ":";
      i += longest - 1;
      continue;
    }
    out += fmt::format("{:x}", address[i]);
    if (i != 7) out += ':';
  }
  return out + "]";
}

// --- IPv4 -------------------------------------------------------------------------------------

// One part of an IPv4 address: decimal, octal after "0", hexadecimal after "0x". Values past
// 32 bits are kept as "too large" rather than computed.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  unsigned radix = 10;
  // "0x" with no digits after it reads as 0, and a lone "0" stays decimal.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    radix = 16;
    input.remove_prefix(2);
  } else if (input.size() >= 2 && input[0] == '0') {
    radix = 8;
    input.remove_prefix(1);
  }
  constexpr std::uint64_t too_large = std::uint64_t{1} << 40;
  std::uint64_t value = 0;
  for (const char c : input) {
    unsigned digit = 0;
    if (radix == 16 && is_hex_digit(c)) {
      digit = static_cast<unsigned>(hex_value(c));
    } else if (is_ascii_digit(c) && static_cast<unsigned>(c - '0') < radix) {
      digit = static_cast<unsigned>(c - '0');
    } else {
      return std::nullopt;
    }
    // The cap of 2^40 is above every limit parse_ipv4 tests, and times 16 it still fits 64 bits,
    // so long input cannot wrap round to a small number.
    value = std::min(value * radix + digit, too_large);
  }
  return value;
}

// Whether the domain's last label makes it an IPv4 address (and a failure when it is not one).
bool ends_in_a_number(std::string_view domain) {
  auto parts = split_on_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const auto last = parts.back();
  if (!last.empty() && std::ranges::all_of(last, is_ascii_digit)) return true;
  return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view input) {
  auto parts = split_on_dots(input);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (const auto part : parts) {
    const auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // The last number fills all the bytes that remain. For "127.1" the limit is 2^24, and 1 + (127
  // << 24) gives 127.0.0.1.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    address += numbers[i] << (8 * (3 - i));
  }
  return fmt::format("{}.{}.{}.{}", (address >> 24) & 0xff, (address >> 16) & 0xff,
                     (address >> 8) & 0xff, address & 0xff);
}

// --- Domains ----------------------------------------------------------------------------------

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    // A "%" without two hex digits is kept as it is and later refused as a forbidden character.
    // Decoding runs once, so "%2541" becomes "%41" and is refused too.
    if (input[i] == '%' && i + 2 < input.size() && is_hex_digit(input[i + 1]) &&
        is_hex_digit(input[i + 2])) {
      out += static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2]));
      i += 2;
    } else {
      out += input[i];
    }
  }
  return out;
}

bool is_forbidden_in_domain(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte <= 0x20 || byte == 0x7f) return true;
  constexpr std::string_view forbidden = "#%/:<>?@[\\]^|";
  return forbidden.find(c) != std::string_view::npos;
}

struct IdnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// The UTS #46 processing a browser applies: non-transitional, bidi and joiner checks, no STD3
// rules, no hyphen or DNS length checks.
const UIDNA* browser_idna() {
  // Opened on first use and shared by all threads. If opening fails, the null result also stays
  // for the life of the process.
  static const std::unique_ptr<UIDNA, IdnaCloser> idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UIDNA, IdnaCloser> made(uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status));
    if (U_FAILURE(status)) made.reset();
    return made;
  }();
  return idna.get();
}

constexpr std::uint32_t ignored_idna_errors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// A label starting with "xn--" claims to be Punycode and has to be checked by ICU, even in an
// all-ASCII name.
bool has_ace_label(std::string_view domain) {
  return std::ranges::any_of(split_on_dots(domain), [](std::string_view label) {
    return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
           label[2] == '-' && label[3] == '-';
  });
}

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  const bool ascii = std::ranges::all_of(domain, [](char c) { return (c & 0x80) == 0; });
  if (ascii && !has_ace_label(domain)) {
    // What UTS #46 does to such a name, without the round trip.
    return ascii_lower(domain);
  }
  const UIDNA* idna = browser_idna();
  if (idna == nullptr || !is_valid_utf8(domain)) return std::nullopt;
  std::string out(domain.size() * 4 + 16, '\0');
  // If the buffer is too small, ICU returns the length it needs, and the second round runs with
  // exactly that size.
  for (int round = 0; round < 2; ++round) {
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                               static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<std::size_t>(length));
      continue;
    }
    // Faults in the name itself arrive in info.errors while status still reads as success, so both
    // must be tested.
    if (U_FAILURE(status) || (info.errors & ~ignored_idna_errors) != 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::nullopt;
}

}  // namespace

std::expected<std::string, std::string> parse_url_host(std::string_view input) {
  if (input.starts_with('[')) {
    if (!input.ends_with(']')) return failure(invalid_ipv6);
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return failure(invalid_ipv6);
    return serialize_ipv6(*address);
  }
  const auto ascii = domain_to_ascii(percent_decode(input));
  // Mapping can remove characters, so a host made up of soft hyphens alone ends up empty here.
  if (!ascii || ascii->empty()) return failure(invalid_idna);
  // Tested after decoding and mapping, so "a%2Fb" is refused for its slash.
  if (std::ranges::any_of(*ascii, is_forbidden_in_domain)) return failure(invalid_domain_character);
  if (ends_in_a_number(*ascii)) {
    auto address = parse_ipv4(*ascii);
    if (!address) return failure(invalid_ipv4);
    return *address;
  }
  return *ascii;
}

}  // namespace quillpost::net
