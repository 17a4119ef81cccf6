// One relay pass: the new tweets of the configured account posted to Mastodon.
#pragma once

#include <string_view>

#include "quillpost/config.hpp"
#include "quillpost/mastodon/client.hpp"
#include "quillpost/net/http_client.hpp"
#include "quillpost/output.hpp"
#include "quillpost/relay/media_download.hpp"
#include "quillpost/twitter/timeline.hpp"

namespace quillpost {

// Where the pass sends its requests and with which HTTP settings; tests point
// them at fake servers and shorten the time-outs.
struct RelayOptions {
  std::string_view twitter_api_root = twitter::twitter_api_root;
  net::ClientProfile mastodon_profile = mastodon_client_profile();
  net::ClientProfile media_profile = media_download_profile();
};

// Runs one pass: fetch, filter, compose, attach media, post, record. Notices
// and per-media failures go to out; a fatal failure ends the run.
void relay_new_tweets(Config config, Output& out);
void relay_new_tweets(Config config, Output& out, const RelayOptions& options);

}  // namespace quillpost
