/*
 * Talks to a Mastodon server over HTTP: posts statuses and uploads media files. Both methods build
 * a body, send it through send_mastodon_request with the account's token, and take the id out of
 * the reply with decode_reply_id. Their failures come back as a MastodonError value, whereas
 * failing to create the HTTP client ends the run through fail. Media goes up first, since a status
 * refers to its attachments by id.
 */
#include "quillpost/mastodon/client.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "quillpost/error.hpp"
#include "quillpost/file_descriptor.hpp"
#include "quillpost/mastodon/reply.hpp"

namespace quillpost {

using namespace std::chrono_literals;

net::ClientProfile mastodon_client_profile() {
  net::ClientProfile profile;
  profile.head_timeout = 30s;
  profile.body_timeout = 30s;
  profile.max_redirects = 9;
  profile.reject_redirect_loops = true;
  profile.accept_gzip = true;
  // The version is that of the libcurl loaded at run time, which can differ from the headers
  // compiled against.
  profile.user_agent = fmt::format("libcurl/{}", curl_version_info(CURLVERSION_NOW)->version);
  profile.proxy = net::ProxyUse::none;
  return profile;
}

net::HttpClient new_mastodon_http_client(net::ClientProfile profile) {
  auto http = net::HttpClient::create(std::move(profile));
  if (!http) {
    // fail throws, so the dereference below is reached with a client in hand.
    fail(fmt::format("Cannot create the Mastodon API client: {}",
                     net::http_error_debug(http.error())));
  }
  return std::move(*http);
}

MastodonClient open_mastodon_client(MastodonCredentials credentials, net::ClientProfile profile) {
  return MastodonClient(std::move(credentials), new_mastodon_http_client(std::move(profile)));
}

std::expected<net::Response, MastodonError> send_mastodon_request(net::HttpClient& http,
                                                                  std::string_view method,
                                                                  std::string url,
                                                                  net::RequestBody body,
                                                                  const std::string* bearer_token) {
  net::Request request;
  request.method = method;
  request.url = std::move(url);
  request.headers.push_back({"Accept", "*/*"});
  // A null token sends the request without an Authorization header.
  if (bearer_token != nullptr)
    request.headers.push_back({"Authorization", "Bearer " + *bearer_token});
  request.body = std::move(body);
  auto response = http.send(request);
  if (!response) return std::unexpected(MastodonHttpError{net::http_error_text(response.error())});
  return std::move(*response);
}

std::expected<MastodonStatus, MastodonError> MastodonClient::post_status(
    std::string_view text, const std::vector<std::string>& media_ids) {
  // Exactly these two members, in this order; media_ids also when empty.
  nlohmann::ordered_json body;
  // ordered_json keeps the order of insertion; plain nlohmann::json would sort the keys and put
  // media_ids first.
  body["status"] = text;
  body["media_ids"] = media_ids;
  std::string json;
  try {
    // dump throws on ill-formed UTF-8; the exception is caught here and returned as a value like
    // the other request failures.
    json = body.dump();
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(MastodonJsonError{error.what()});  // text that is not UTF-8
  }
  // The base is joined as typed: a base ending in "/" gives two slashes.
  auto response = send_mastodon_request(http_, "POST", credentials_.base + "/api/v1/statuses",
                                        net::BytesBody{"application/json", std::move(json)},
                                        &credentials_.token);
  if (!response) return std::unexpected(std::move(response.error()));
  auto id = decode_reply_id(response->body);
  if (!id) return std::unexpected(std::move(id.error()));
  return MastodonStatus{std::move(*id)};
}

namespace {

std::string last_path_component(const std::string& path) {
  const auto slash = path.rfind('/');
  // "/tmp/cat.png" gives "cat.png"; a path ending in "/" gives an empty name.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::expected<MastodonAttachment, MastodonError> MastodonClient::upload_media(
    const std::string& local_path) {
  // Owns the descriptor until the function returns. The file part below merely borrows the number,
  // so file must outlive the send.
  FileDescriptor file(::open(local_path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return std::unexpected(OsError::last());
  struct stat info {};
  // Asked of the open descriptor and not the path, so the size belongs to the file being sent even
  // if the path is replaced meanwhile.
  if (::fstat(file.get(), &info) != 0) return std::unexpected(OsError::last());

  const auto file_name = last_path_component(local_path);
  net::FilePart part{"file", file_name, std::string(media_type_for_file_name(file_name)),
                     file.get(), static_cast<std::uint64_t>(info.st_size)};
  auto response = send_mastodon_request(http_, "POST", credentials_.base + "/api/v1/media",
                                        net::MultipartBody{{std::move(part)}}, &credentials_.token);
  if (!response) return std::unexpected(std::move(response.error()));
  // Sorted out before the body is decoded: 404 becomes a client error, 503 a server error, and a
  // status outside 400 to 599 goes on to the id.
  const long status = response->head.status;
  if (status >= 400 && status <= 499) return std::unexpected(MastodonClientErrorStatus{status});
  if (status >= 500 && status <= 599) return std::unexpected(MastodonServerErrorStatus{status});
  auto id = decode_reply_id(response->body);
  if (!id) return std::unexpected(std::move(id.error()));
  return MastodonAttachment{std::move(*id)};
}

}  // namespace quillpost
