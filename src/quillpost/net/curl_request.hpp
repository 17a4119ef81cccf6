// What one hop sends, written as curl's options: method, body and header list.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "quillpost/net/curl_handles.hpp"
#include "quillpost/net/http_client.hpp"
#include "quillpost/net/url.hpp"

namespace quillpost::net {

struct HopRequest {
  const Url& url;
  std::string_view method;             // a token, already checked
  const std::vector<Header>& headers;  // already checked
  const RequestBody& body;
  std::string_view proxy;  // empty: direct
};

// The header list of the hop: the request's own, the Content-Type of a bytes
// body, and the removal of curl's "Expect: 100-continue", which would hold a
// POST back on servers that never answer it.
[[nodiscard]] std::expected<CurlSlist, HttpError> header_list(const HopRequest& request);

// Where one file part of a multipart body is read from; pread from offset 0,
// so that a body sent again after a redirect starts over. error receives why a
// read failed.
struct PartSource {
  int fd = -1;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
  std::string* error = nullptr;
};

// The multipart body of the hop, reading its parts through sources (one per
// part, owned by the caller until the transfer ends).
[[nodiscard]] std::expected<CurlMime, HttpError> mime_body(CURL* easy, const MultipartBody& body,
                                                           std::vector<PartSource>& sources,
                                                           std::string& error);

// Sets the method and the body (mime, when the body is multipart).
void set_method_and_body(CurlOptions& options, const HopRequest& request, curl_mime* mime);

}  // namespace quillpost::net
