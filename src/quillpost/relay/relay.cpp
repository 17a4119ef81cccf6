/*
 * Drives one pass from the stored tweet id to posted statuses. The id bounds the timeline fetch,
 * and the result is turned round and handled one tweet at a time: filter, compose, attach media,
 * post, store the id. Progress is stored after each post, not at the end, so a run that stops
 * midway keeps what it achieved. Errors from the fetch, a post or the state file end the run.
 */
#include "quillpost/relay/relay.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "quillpost/error.hpp"
#include "quillpost/relay/media_transfer.hpp"
#include "quillpost/relay/reply_filter.hpp"
#include "quillpost/relay/state_file.hpp"
#include "quillpost/relay/status_text.hpp"

namespace quillpost {

namespace {

[[noreturn]] void abort_timeline_fetch(std::string_view username, const DynamicError& error) {
  fail(fmt::format("Something went wrong when trying to retrieve {}\u2019s timeline: {}", username,
                   display_text(error)));
}

[[noreturn]] void abort_state_write(const OsError& error) {
  fail(fmt::format("Can\u2019t write the last tweet retrieved: {}", error.error_text()));
}

// Does not return after a failed post, so the caller never stores the id of a tweet that was not
// posted.
void post_tweet_as_status(MastodonClient& client, std::string_view text,
                          const std::vector<std::string>& media_ids) {
  auto status = client.post_status(text, media_ids);
  if (!status) {
    fail(fmt::format("Cannot post the status to the Mastodon instance: {}",
                     mastodon_error_debug(status.error())));
  }
}

}  // namespace

void relay_new_tweets(Config config, Output& out) { relay_new_tweets(std::move(config), out, {}); }

void relay_new_tweets(Config config, Output& out, const RelayOptions& options) {
  // An absent value means no usable id was stored; it is handed to the fetch as it is.
  const auto last_id = read_last_tweet_id(config.quillpost.last_tweet_path);

  const TwitterCredentials twitter_credentials{
      config.twitter.consumer_key, config.twitter.consumer_secret, config.twitter.access_key,
      config.twitter.access_secret};
  auto client =
      open_mastodon_client(MastodonCredentials{config.mastodon.base, config.mastodon.client_id,
                                               config.mastodon.client_secret,
                                               config.mastodon.redirect, config.mastodon.token},
                           options.mastodon_profile);

  auto tweets = twitter::fetch_timeline(config.twitter.username, twitter_credentials, last_id,
                                        options.twitter_api_root);
  if (!tweets) abort_timeline_fetch(config.twitter.username, *tweets.error());
  if (tweets->empty()) {
    print_line(out, "Nothing to retrieve since last time, exiting\u2026");
    return;
  }

  // The service delivers newest first.
  std::reverse(tweets->begin(), tweets->end());
  for (const auto& tweet : *tweets) {
    // A skipped reply does not touch the state file, which keeps the id of the last tweet posted.
    if (is_reply_to_other_account(tweet, config.twitter.username)) continue;
    std::string text = compose_status_text(tweet);
    // Must run between composing and posting, as it removes the links of uploaded media from text.
    const auto media_ids = attach_tweet_media(tweet, text, config.quillpost.cache_path, client, out,
                                              options.media_profile);
    post_tweet_as_status(client, text, media_ids);
    if (auto stored = write_last_tweet_id(config.quillpost.last_tweet_path, tweet.id); !stored) {
      abort_state_write(stored.error());
    }
  }
}

}  // namespace quillpost
