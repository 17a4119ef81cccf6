/*
 * Turns an HTTP reply into tweets with rate-limit numbers, or into one error that says what went
 * wrong. read_timeline_reply parses the body first but holds a parse failure back until the error
 * document and the status have been looked at. The tweets are then decoded through decode_tweet,
 * and the rate-limit headers are read last. Decoding works on the parsed JSON, so the place of a
 * bad tweet is found by a second scan of the raw body.
 */
#include "quillpost/twitter/timeline_reply.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "quillpost/net/status.hpp"
#include "quillpost/twitter/tweet_json.hpp"
#include "quillpost/twitter/twitter_error.hpp"

namespace quillpost::twitter {

namespace {

using nlohmann::json;

constexpr std::string_view limit_header = "X-Rate-Limit-Limit";
constexpr std::string_view remaining_header = "X-Rate-Limit-Remaining";
constexpr std::string_view reset_header = "X-Rate-Limit-Reset";
constexpr std::int64_t rate_limit_code = 88;

struct ErrorEntry {
  std::int64_t code = 0;
  std::string message;
};

// The entries of a Twitter error document: an object whose `errors` is a list
// of objects with an integer `code` and a text `message`. None when the body
// is not one.
std::optional<std::vector<ErrorEntry>> read_error_document(const json& document) {
  // A timeline is an array, so it leaves here at once and goes on to decode_tweets.
  if (!document.is_object()) return std::nullopt;
  const auto errors = document.find("errors");
  if (errors == document.end() || !errors->is_array()) return std::nullopt;
  std::vector<ErrorEntry> entries;
  for (const json& entry : *errors) {
    // One malformed entry makes the whole body count as no error document, whereas an empty list
    // counts as one with no entries.
    if (!entry.is_object()) return std::nullopt;
    const auto code = entry.find("code");
    const auto message = entry.find("message");
    if (code == entry.end() || message == entry.end() || !message->is_string()) {
      return std::nullopt;
    }
    if (code->is_number_unsigned()) {
      // nlohmann stores parsed non-negative integers as unsigned, so a code above INT64_MAX would
      // not fit the conversion to int64_t below.
      if (code->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    } else if (!code->is_number_integer()) {
      return std::nullopt;
    }
    entries.push_back({code->get<std::int64_t>(), message->get<std::string>()});
  }
  return entries;
}

// The value of a rate-limit header as an integer; none when it is missing.
std::expected<std::optional<std::int64_t>, DynamicErrorPtr> read_rate_header(
    const std::vector<net::Header>& headers, std::string_view name) {
  const auto value = net::find_header(headers, name);
  if (!value) return std::nullopt;
  for (const char c : *value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 0x20 || byte > 0x7e)) {
      return std::unexpected(make_twitter_error(
          TwitterErrorKind::header_decoding,
          fmt::format("Error decoding headers: the value of {} is not visible ASCII text", name)));
    }
  }
  std::string_view digits = *value;
  // from_chars takes a minus sign but no plus sign, so one leading plus is removed: "+15" reads as
  // 15. In "+-15" the plus stays and makes the parse fail, where removing it would have let -15
  // through.
  if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-') digits.remove_prefix(1);
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // The end check refuses trailing text: "15 " parses as 15 but stops one character early. An
  // empty value fails as not a decimal integer.
  if (error != std::errc() || end != digits.data() + digits.size()) {
    const std::string_view reason =
        error == std::errc::result_out_of_range ? "out of range" : "not a decimal integer";
    return std::unexpected(
        make_twitter_error(TwitterErrorKind::header_conversion,
                           fmt::format("Error converting headers: the value {} of {} is {}",
                                       debug_quote(*value), name, reason)));
  }
  return number;
}

std::expected<RateLimitStatus, DynamicErrorPtr> read_rate_limit(
    const std::vector<net::Header>& headers) {
  RateLimitStatus status;
  // Each header name is paired with the address of the field it fills. The first bad header ends
  // the loop, so no half-filled status is returned.
  for (auto [name, field] :
       {std::pair{limit_header, &status.limit}, std::pair{remaining_header, &status.remaining},
        std::pair{reset_header, &status.reset}}) {
    auto value = read_rate_header(headers, name);
    if (!value) return std::unexpected(std::move(value.error()));
    *field = value->value_or(-1);
  }
  return status;
}

DynamicErrorPtr error_document_failure(const std::vector<ErrorEntry>& entries,
                                       const std::vector<net::Header>& headers) {
  const bool rate_limited = std::any_of(entries.begin(), entries.end(), [](const ErrorEntry& e) {
    return e.code == rate_limit_code;
  });
  if (rate_limited) {
    auto reset = read_rate_header(headers, reset_header);
    if (!reset) return std::move(reset.error());
    // Without a reset time there is nothing to hold until, so the failure falls through to the
    // plain list. A reset header that cannot be read was returned above in place of the rate-limit
    // error.
    if (*reset) {
      return make_twitter_error(TwitterErrorKind::rate_limit,
                                fmt::format("Rate limit reached, hold until {}", **reset));
    }
  }
  std::string list;
  for (const auto& entry : entries) {
    if (!list.empty()) list += ",\n";
    list += fmt::format("#{}: {}", entry.code, entry.message);
  }
  return make_twitter_error(TwitterErrorKind::error_document,
                            "Errors returned by Twitter: " + list);
}

// " at line L column C" of the byte at offset, both counted from 1; at the
// end of the input the last byte is meant (column 0 for an empty input).
std::string position_text(std::string_view body, std::size_t offset) {
  if (body.empty()) return " at line 1 column 0";
  offset = std::min(offset, body.size() - 1);
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (body[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return fmt::format(" at line {} column {}", line, offset - line_start + 1);
}

// The offset of the last byte of each element of the array that body, valid
// JSON, holds.
std::vector<std::size_t> element_ends(std::string_view body) {
  // last holds the latest byte seen that can end a value. It is stored when a comma at depth 1 or
  // the closing bracket of the array ends the element. For [1, {"a":2}] the result is 1 and 10.
  std::vector<std::size_t> ends;
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  constexpr std::size_t none = std::string_view::npos;
  std::size_t last = none;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    // Brackets and commas inside strings are text, not structure. A backslash hides the next
    // character, so an escaped quotation mark does not close the string.
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
        last = i;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        ++depth;
        break;
      case ']':
      case '}':
        if (--depth == 0) {
          if (last != none) ends.push_back(last);
          return ends;
        }
        last = i;
        break;
      case ',':
        if (depth == 1) {
          if (last != none) ends.push_back(last);
          last = none;
        }
        break;
      case ' ':
      case '\t':
      case '\n':
      case '\r':
        break;
      default:
        last = i;
    }
  }
  return ends;
}

DynamicErrorPtr json_failure(std::string_view reason, std::string_view body, std::size_t offset) {
  return make_twitter_error(
      TwitterErrorKind::json,
      fmt::format("JSON deserialize error: {}{}", reason, position_text(body, offset)));
}

struct ParseFailure {
  std::string reason;
  std::size_t offset = 0;  // the byte where reading stopped, from 0
};

// The JSON document of body, or nlohmann's reason without its
// "[json.exception...] parse error at ...: " prefix, whose position is written
// our way.
std::expected<json, ParseFailure> parse_body(std::string_view body) {
  // nlohmann throws on malformed input; the exception becomes a value here so that the caller can
  // decide when to report it.
  try {
    return json::parse(body);
  } catch (const json::parse_error& error) {
    const std::string_view what = error.what();
    const auto separator = what.find(": ");
    // byte counts from 1.
    return std::unexpected(ParseFailure{
        std::string(separator == std::string_view::npos ? what : what.substr(separator + 2)),
        error.byte == 0 ? 0 : error.byte - 1});
  }
}

std::expected<std::vector<TweetRecord>, DynamicErrorPtr> decode_tweets(const json& document,
                                                                       std::string_view body) {
  if (!document.is_array()) {
    // Leading white space is skipped so that the position names the value itself.
    const auto start = body.find_first_not_of(" \t\r\n");
    return std::unexpected(json_failure(
        fmt::format("invalid type: {}, expected an array of tweets", document.type_name()), body,
        start == std::string_view::npos ? body.size() : start));
  }
  std::vector<TweetRecord> tweets;
  tweets.reserve(document.size());
  for (std::size_t i = 0; i < document.size(); ++i) {
    auto tweet = decode_tweet(document[i]);
    if (!tweet) {
      // The body is scanned for positions only once a tweet has failed. Index i matches the end at
      // i because both follow the order of the array. One bad tweet discards those already
      // decoded.
      const auto ends = element_ends(body);
      return std::unexpected(
          json_failure(tweet.error(), body, i < ends.size() ? ends[i] : body.size()));
    }
    tweets.push_back(std::move(*tweet));
  }
  return tweets;
}

}  // namespace

std::expected<TimelinePage, DynamicErrorPtr> read_timeline_reply(
    long status, const std::vector<net::Header>& headers, std::string_view body) {
  const auto document = parse_body(body);
  if (document) {
    if (auto entries = read_error_document(*document)) {
      return std::unexpected(error_document_failure(*entries, headers));
    }
  }
  // Tested before the parse failure, so an HTML page sent with status 503 is reported by its
  // status and not as bad JSON.
  if (status < 200 || status > 299) {
    return std::unexpected(make_twitter_error(
        TwitterErrorKind::bad_status, "Error status received: " + net::status_text(status)));
  }
  if (!document) {
    return std::unexpected(json_failure(document.error().reason, body, document.error().offset));
  }
  auto tweets = decode_tweets(*document, body);
  if (!tweets) return std::unexpected(std::move(tweets.error()));
  auto rate_limit = read_rate_limit(headers);
  if (!rate_limit) return std::unexpected(std::move(rate_limit.error()));
  return TimelinePage{std::move(*tweets), *rate_limit};
}

}  // namespace quillpost::twitter
