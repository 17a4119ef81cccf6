// Downloading one media file of a tweet into the media cache directory.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "quillpost/error.hpp"
#include "quillpost/net/http_client.hpp"

namespace quillpost {

// The settings of a media download's own client: 30 s up to the final head and
// 30 s for each body read, nine redirects with a Referer, proxies from the
// environment, no user agent and no compression.
[[nodiscard]] net::ClientProfile media_download_profile();

// Fetches address into cache_path (made with its parents when it is not a
// directory) under the last path segment of the final URL, and returns the
// local path cache_path + "/" + name. Fails with an OsError (directory, file,
// write), an HttpClientError (the request, or a final status from 400 to 599),
// a BodyReadError (a body read that fails or stalls; the partial file stays) or
// a QuillpostError (no file name). A client that cannot be set up ends the run.
[[nodiscard]] std::expected<std::string, DynamicErrorPtr> download_media(
    std::string_view address, std::string_view cache_path,
    const net::ClientProfile& profile = media_download_profile());

}  // namespace quillpost
