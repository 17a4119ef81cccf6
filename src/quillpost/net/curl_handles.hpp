// Owners for curl's handles, the one checked way to set an easy handle's
// options, and the one mapping from a CURLcode to our HTTP error.
#pragma once

#include <curl/curl.h>

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "quillpost/net/http_client.hpp"

namespace quillpost::net {

struct CurlEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlMultiDeleter {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct CurlSlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlMimeDeleter {
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlFreeDeleter {
  void operator()(char* text) const { curl_free(text); }
};

using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlMulti = std::unique_ptr<CURLM, CurlMultiDeleter>;
using CurlSlist = std::unique_ptr<curl_slist, CurlSlistDeleter>;
using CurlMime = std::unique_ptr<curl_mime, CurlMimeDeleter>;
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;
using CurlText = std::unique_ptr<char, CurlFreeDeleter>;

// An error of the kind with its cause, and its URL when there is one.
[[nodiscard]] HttpError make_error(HttpErrorKind kind, std::string cause, std::string url = {});

// Initialises libcurl once per process; fails with curl's message.
[[nodiscard]] std::expected<void, HttpError> init_curl_once();

// Sets options on an easy handle, each call checked; the first failure is kept
// and later calls do nothing, so a run of settings is checked once at its end.
class CurlOptions {
 public:
  explicit CurlOptions(CURL* easy) : easy_(easy) {}

  template <typename T>
  CurlOptions& set(CURLoption option, T value) {
    // curl reads integer options as long and sizes as curl_off_t: an int or a
    // bool passed through the variadic call would be read wrongly.
    static_assert(!std::is_same_v<T, int> && !std::is_same_v<T, bool>,
                  "pass long or curl_off_t to curl");
    if (code_ == CURLE_OK) {
      code_ = curl_easy_setopt(easy_, option, value);
      if (code_ != CURLE_OK) failed_option_ = option;
    }
    return *this;
  }

  // Nothing, or a builder error naming the option that curl refused.
  [[nodiscard]] std::expected<void, HttpError> result() const;

 private:
  CURL* easy_;
  CURLcode code_ = CURLE_OK;
  CURLoption failed_option_{};
};

// Where a transfer was when curl failed.
enum class TransferPhase { before_head, body };

// Our error for a failed transfer: the kind from the phase and the code, the
// cause from curl's error buffer (or the code's own text when it is empty);
// the URL only before the head, as the body's errors concern no single URL.
[[nodiscard]] HttpError transfer_error(CURLcode code, std::string_view error_buffer,
                                       TransferPhase phase, std::string_view url);

}  // namespace quillpost::net
