// The Mastodon API client: credentials plus one HTTP client for all its calls.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "quillpost/mastodon/credentials.hpp"
#include "quillpost/mastodon/error.hpp"
#include "quillpost/net/http_client.hpp"

namespace quillpost {

// A posted status; only its id is kept.
struct MastodonStatus {
  std::string id;
};

// An uploaded media attachment; only its id is kept.
struct MastodonAttachment {
  std::string id;
};

// The HTTP settings of every Mastodon call: 30 s for the reply head and again
// 30 s for the whole body, nine redirects without loops, gzip, no proxy.
[[nodiscard]] net::ClientProfile mastodon_client_profile();

class MastodonClient {
 public:
  MastodonClient(MastodonCredentials credentials, net::HttpClient http)
      : credentials_(std::move(credentials)), http_(std::move(http)) {}

  [[nodiscard]] const MastodonCredentials& credentials() const { return credentials_; }

  // POST base + "/api/v1/statuses" with {"status":…,"media_ids":[…]}. Succeeds
  // when the reply, whatever its status, is a status record.
  [[nodiscard]] std::expected<MastodonStatus, MastodonError> post_status(
      std::string_view text, const std::vector<std::string>& media_ids);

  // POST base + "/api/v1/media" with the file at local_path as the multipart
  // part "file", streamed from the open file. The file is opened before
  // anything is sent; statuses 400 to 599 are failures.
  [[nodiscard]] std::expected<MastodonAttachment, MastodonError> upload_media(
      const std::string& local_path);

 private:
  MastodonCredentials credentials_;
  net::HttpClient http_;
};

// Sends method to url (base and path joined as typed) with the common headers,
// and the bearer token when one is given; the reply body is read whole.
// Transport failures are of the HTTP-client kind.
[[nodiscard]] std::expected<net::Response, MastodonError> send_mastodon_request(
    net::HttpClient& http, std::string_view method, std::string url, net::RequestBody body,
    const std::string* bearer_token);

// Makes the relay's client from its credentials; no network traffic. An HTTP
// client that cannot be set up ends the run.
[[nodiscard]] MastodonClient open_mastodon_client(
    MastodonCredentials credentials, net::ClientProfile profile = mastodon_client_profile());

// An HTTP client with the Mastodon settings; its set-up failure ends the run.
[[nodiscard]] net::HttpClient new_mastodon_http_client(net::ClientProfile profile);

// The content type of a file name by its extension (ASCII case ignored), or
// "application/octet-stream".
[[nodiscard]] std::string_view media_type_for_file_name(std::string_view file_name);

}  // namespace quillpost
