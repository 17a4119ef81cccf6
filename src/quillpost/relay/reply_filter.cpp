/*
 * Decides whether a tweet answers someone else by comparing lower-cased screen names. Lower-casing
 * goes from UTF-8 to UTF-16, through ICU's case mapping, and back to UTF-8. All three steps share
 * one helper that handles buffer sizes, and a failure in one of them makes the whole result empty.
 */
#include "quillpost/relay/reply_filter.hpp"

#include <unicode/ustring.h>
#include <unicode/utypes.h>

namespace quillpost {

namespace {

// Runs an ICU conversion that returns the length it wrote or needs, growing the buffer once when
// the first guess was too small. None on any other ICU failure.
template <typename Char, typename Convert>
std::optional<std::basic_string<Char>> convert(std::size_t guess, Convert convert_into) {
  std::basic_string<Char> out(guess, Char{});
  for (int round = 0; round < 2; ++round) {
    // Reset for each round, because ICU functions return at once when handed a status that already
    // holds a failure.
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = convert_into(out.data(), static_cast<int32_t>(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      // On overflow ICU reports the length it needs, so the second round has exactly enough room.
      // A completely filled buffer only yields a missing-terminator warning, which U_FAILURE does
      // not count.
      out.resize(static_cast<std::size_t>(length));
      continue;
    }
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> unicode_lowercase(std::string_view text) {
  const auto length = static_cast<int32_t>(text.size());
  // UTF-8 never takes fewer bytes than UTF-16 takes units, so this guess always fits.
  auto utf16 = convert<UChar>(text.size(), [&](UChar* out, int32_t capacity, UErrorCode* status) {
    int32_t written = 0;
    u_strFromUTF8(out, capacity, &written, text.data(), length, status);
    return written;
  });
  if (!utf16) return std::nullopt;
  // Lower-casing can lengthen text: "İ" is one unit and becomes two, so the first round overflows
  // and the second succeeds.
  auto lower = convert<UChar>(utf16->size(), [&](UChar* out, int32_t capacity, UErrorCode* status) {
    return u_strToLower(out, capacity, utf16->data(), static_cast<int32_t>(utf16->size()), "",
                        status);
  });
  if (!lower) return std::nullopt;
  // One UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair needs four for its two
  // units.
  return convert<char>(lower->size() * 3, [&](char* out, int32_t capacity, UErrorCode* status) {
    int32_t written = 0;
    u_strToUTF8(out, capacity, &written, lower->data(), static_cast<int32_t>(lower->size()),
                status);
    return written;
  });
}

bool is_reply_to_other_account(const TweetRecord& tweet, std::string_view username) {
  if (!tweet.in_reply_to_screen_name) return false;
  const std::string_view replied_to = *tweet.in_reply_to_screen_name;
  const auto replied_lower = unicode_lowercase(replied_to);
  const auto username_lower = unicode_lowercase(username);
  // One name that cannot be lower-cased is enough to compare both in their original bytes.
  if (!replied_lower || !username_lower) return replied_to != username;
  return *replied_lower != *username_lower;
}

}  // namespace quillpost
