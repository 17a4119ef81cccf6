/*
 * Moves each media entry of a tweet through a local file: resolve its address, download, upload,
 * delete, then record the attachment id. The caller's text is edited along the way and has to be
 * posted together with the returned ids. An entry's short link is removed only after its upload
 * succeeded, so a failed entry leaves its link in the status.
 */
#include "quillpost/relay/media_transfer.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include "quillpost/relay/media_source.hpp"
#include "quillpost/relay/status_text.hpp"

namespace quillpost {

namespace {

std::expected<void, OsError> delete_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return std::unexpected(OsError::last());
  return {};
}

// The local file of one entry, or the failure to report for it.
std::expected<std::string, DynamicErrorPtr> fetch_media(const TweetMedia& media,
                                                        std::string_view cache_path,
                                                        const net::ClientProfile& profile) {
  // A failure to choose an address takes the same return path as a failed download, so the caller
  // reports both with one message.
  auto address = media_source_url(media);
  if (!address) return std::unexpected(std::move(address.error()));
  return download_media(*address, cache_path, profile);
}

}  // namespace

std::vector<std::string> attach_tweet_media(const TweetRecord& tweet, std::string& text,
                                            std::string_view cache_path, MastodonClient& client,
                                            Output& out,
                                            const net::ClientProfile& download_profile) {
  std::vector<std::string> ids;
  if (!tweet.extended_entities) return ids;
  for (const auto& media : tweet.extended_entities->media) {
    auto local_path = fetch_media(media, cache_path, download_profile);
    if (!local_path) {
      print_line(out, fmt::format("Cannot get tweet media for {}: {}", media.url,
                                  display_text(*local_path.error())));
      continue;
    }
    auto attachment = client.upload_media(*local_path);
    if (!attachment) {
      print_line(out, fmt::format("Cannot attach media {} to Mastodon Instance: {}", *local_path,
                                  mastodon_error_debug(attachment.error())));
      // The local file stays in the cache here, since deletion comes after a successful upload.
      continue;
    }
    // A failed deletion is only printed: the upload already succeeded, so the id is still recorded
    // and the link still removed.
    if (auto deleted = delete_file(*local_path); !deleted) {
      print_line(out,
                 fmt::format("Attachment for {} has been upload, but I\u2019m unable to remove the "
                             "existing file: {}",
                             *local_path, deleted.error().error_text()));
    }
    ids.push_back(std::move(attachment->id));
    // Every occurrence goes at once, so a second entry with the same link finds nothing left to
    // remove.
    text = replace_all(text, media.url, "");
  }
  return ids;
}

}  // namespace quillpost
