#include "quillpost/relay/media_download.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "quillpost/file_descriptor.hpp"
#include "quillpost/relay/cache_directory.hpp"
#include "quillpost/relay/media_download_error.hpp"
#include "quillpost/relay/media_file_name.hpp"

namespace quillpost {

using namespace std::chrono_literals;

net::ClientProfile media_download_profile() {
  net::ClientProfile profile;
  profile.head_timeout = 30s;
  profile.body_read_timeout = 30s;
  profile.max_redirects = 9;
  profile.send_referer = true;
  profile.accept_gzip = false;
  profile.user_agent = std::nullopt;
  profile.proxy = net::ProxyUse::environment;
  return profile;
}

namespace {

// Writes the body of the final response into the media file. The file is made
// when the head arrives, so that its name comes from the final URL; a failure
// stops the transfer and is kept for download_media to return.
class MediaFileSink final : public net::ResponseSink {
 public:
  MediaFileSink(std::string_view address, std::string_view cache_path)
      : address_(address), cache_path_(cache_path) {}

  bool on_head(const net::ResponseHead& head) override {
    head_seen_ = true;
    // An error page is no media file: it is not saved under the media's name.
    if (head.status >= 400 && head.status <= 599) {
      failure_ =
          std::make_unique<HttpClientError>(HttpClientError::from_status(head.status, head.url));
      return false;
    }
    auto path = media_local_path(cache_path_, address_, head.url);
    if (!path) {
      failure_ = std::move(path.error());
      return false;
    }
    const int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
      failure_ = std::make_unique<OsError>(OsError::last());
      return false;
    }
    file_.reset(fd);
    local_path_ = std::move(*path);
    return true;
  }

  // Each piece is written whole before the client reads the next one.
  bool on_body(std::string_view piece) override {
    while (!piece.empty()) {
      const ssize_t written = ::write(file_.get(), piece.data(), piece.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        failure_ = std::make_unique<OsError>(OsError::last());
        return false;
      }
      piece.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
  }

  [[nodiscard]] bool head_seen() const { return head_seen_; }
  [[nodiscard]] DynamicErrorPtr take_failure() { return std::move(failure_); }
  [[nodiscard]] std::string take_local_path() { return std::move(local_path_); }

 private:
  std::string_view address_;
  std::string_view cache_path_;
  bool head_seen_ = false;
  FileDescriptor file_{-1};
  std::string local_path_;
  DynamicErrorPtr failure_;
};

net::HttpClient new_media_http_client(const net::ClientProfile& profile) {
  auto client = net::HttpClient::create(profile);
  if (!client) {
    fail(fmt::format("Cannot create the HTTP client of the media download: {}",
                     net::http_error_debug(client.error())));
  }
  return std::move(*client);
}

}  // namespace

std::expected<std::string, DynamicErrorPtr> download_media(std::string_view address,
                                                           std::string_view cache_path,
                                                           const net::ClientProfile& profile) {
  if (auto made = ensure_cache_directory(cache_path); !made) {
    return std::unexpected(std::make_unique<OsError>(made.error()));
  }
  // A client of its own for every media file: no connection outlives the download.
  auto client = new_media_http_client(profile);
  // The HTTP layer sends the address in its normal form, from which the file
  // name is later taken.
  net::Request request;
  request.url = address;
  request.headers.push_back({"Accept", "*/*"});

  MediaFileSink sink(address, cache_path);
  auto head = client.send(request, sink);
  if (auto failure = sink.take_failure()) return std::unexpected(std::move(failure));
  if (!head) {
    // Once the final head is in, only the body can have failed.
    if (sink.head_seen()) return std::unexpected(std::make_unique<BodyReadError>(head.error()));
    return std::unexpected(std::make_unique<HttpClientError>(head.error()));
  }
  return sink.take_local_path();
}

}  // namespace quillpost
