// The reply of the user-timeline request turned into a page of tweets or a failure.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "quillpost/error.hpp"
#include "quillpost/net/http_client.hpp"
#include "quillpost/twitter/tweet.hpp"

namespace quillpost::twitter {

// The X-Rate-Limit-* headers of a reply; -1 for a missing one.
struct RateLimitStatus {
  std::int64_t limit = -1;
  std::int64_t remaining = -1;
  std::int64_t reset = -1;
};

struct TimelinePage {
  std::vector<TweetRecord> tweets;  // in the order of the reply
  RateLimitStatus rate_limit;
};

// The page that the reply carries. Fails (a TwitterError), checked in this
// order: a Twitter error document, whatever the status ("Rate limit reached,
// hold until N" for code 88 with an X-Rate-Limit-Reset header, else "Errors
// returned by Twitter: ..."); a status outside 200-299; a body that is not an
// array of decodable tweets, all or nothing; a rate-limit header that is not
// visible ASCII or not a decimal integer.
[[nodiscard]] std::expected<TimelinePage, DynamicErrorPtr> read_timeline_reply(
    long status, const std::vector<net::Header>& headers, std::string_view body);

}  // namespace quillpost::twitter
