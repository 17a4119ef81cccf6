// Carrying the media of one tweet over to the Mastodon instance.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "quillpost/mastodon/client.hpp"
#include "quillpost/net/http_client.hpp"
#include "quillpost/output.hpp"
#include "quillpost/relay/media_download.hpp"
#include "quillpost/twitter/tweet.hpp"

namespace quillpost {

// For each media entry in order: download into cache_path, upload, delete the
// local file, and remove the entry's short link from text. Returns the ids of
// the uploaded attachments in media order. An entry that fails prints one line
// on out and is skipped; only a download client that cannot be set up or a
// failed write to out ends the run.
[[nodiscard]] std::vector<std::string> attach_tweet_media(
    const TweetRecord& tweet, std::string& text, std::string_view cache_path,
    MastodonClient& client, Output& out,
    const net::ClientProfile& download_profile = media_download_profile());

}  // namespace quillpost
