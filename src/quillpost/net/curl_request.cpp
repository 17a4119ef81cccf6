/*
 * Translates one request into curl's terms: its header list, its multipart body and the options
 * for method and body. File parts are not loaded; curl pulls them through callbacks that read from
 * open descriptors. The list, the mime handle, the part sources and the request's bytes are used
 * by curl during the transfer, so the caller must keep them alive until it ends.
 */
#include "quillpost/net/curl_request.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quillpost::net {

namespace {

// Returning 0 tells curl the part is complete. pread takes an explicit position and leaves the
// descriptor's own untouched, so progress lives only in the source's offset.
std::size_t read_part(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto& source = *static_cast<PartSource*>(user);
  // The offset never passes the size, so the subtraction cannot wrap. With size 10, offset 8 and a
  // 16-byte buffer, 2 bytes are wanted.
  const auto wanted = std::min<std::uint64_t>(size * count, source.size - source.offset);
  if (wanted == 0) return 0;
  ssize_t got = 0;
  do {
    got = ::pread(source.fd, buffer, wanted, static_cast<off_t>(source.offset));
  } while (got < 0 && errno == EINTR);
  // The size was already announced to curl, so a file that ends early must abort the transfer; the
  // text left in the shared error string says why.
  if (got <= 0) {
    *source.error = got < 0 ? fmt::format("cannot read the file part: {}", std::strerror(errno))
                            : std::string("the file part ended before its size");
    return CURL_READFUNC_ABORT;
  }
  source.offset += static_cast<std::uint64_t>(got);
  return static_cast<std::size_t>(got);
}

// Lets curl rewind a part when it has to send the body again. A position equal to the size is
// accepted and makes the next read report the end.
int seek_part(void* user, curl_off_t offset, int origin) {
  auto& source = *static_cast<PartSource*>(user);
  if (origin != SEEK_SET || offset < 0 || static_cast<std::uint64_t>(offset) > source.size) {
    return CURL_SEEKFUNC_CANTSEEK;
  }
  source.offset = static_cast<std::uint64_t>(offset);
  return CURL_SEEKFUNC_OK;
}

}  // namespace

std::expected<CurlSlist, HttpError> header_list(const HopRequest& request) {
  std::vector<std::string> lines;
  for (const auto& header : request.headers) {
    // curl drops a header written "Name:" and sends "Name;" as one with no value.
    lines.push_back(header.value.empty() ? header.name + ";"
                                         : fmt::format("{}: {}", header.name, header.value));
  }
  if (const auto* bytes = std::get_if<BytesBody>(&request.body);
      bytes != nullptr && !find_header(request.headers, "Content-Type")) {
    // Without this, curl would label the bytes as a form.
    lines.push_back(bytes->content_type.empty() ? "Content-Type:"
                                                : "Content-Type: " + bytes->content_type);
  }
  // A name with a colon and no value removes curl's own header, here the "Expect: 100-continue" it
  // may add to uploads.
  lines.emplace_back("Expect:");
  CurlSlist list;
  for (const auto& line : lines) {
    // Appending to a null list starts one. On failure the old list is untouched and still owned,
    // so it is freed on return.
    curl_slist* longer = curl_slist_append(list.get(), line.c_str());
    if (longer == nullptr) {
      return std::unexpected(make_error(HttpErrorKind::builder, "out of memory"));
    }
    (void)list.release();
    // The longer list contains the old nodes, so ownership had to be released first; a plain reset
    // would free them.
    list.reset(longer);
  }
  return list;
}

std::expected<CurlMime, HttpError> mime_body(CURL* easy, const MultipartBody& body,
                                             std::vector<PartSource>& sources, std::string& error) {
  const auto fail = [](std::string cause) {
    return std::unexpected(make_error(HttpErrorKind::builder, std::move(cause)));
  };
  CurlMime mime(curl_mime_init(easy));
  if (!mime) return fail("out of memory");
  // curl keeps a pointer to each source, so the vector must not reallocate while parts are added.
  // Reserving the part count ensures this only if sources arrives empty.
  sources.reserve(body.parts.size());
  for (const auto& part : body.parts) {
    auto& source = sources.emplace_back(
        PartSource{.fd = part.fd, .size = part.size, .offset = 0, .error = &error});
    curl_mimepart* piece = curl_mime_addpart(mime.get());
    if (piece == nullptr || curl_mime_name(piece, part.field_name.c_str()) != CURLE_OK ||
        curl_mime_filename(piece, part.file_name.c_str()) != CURLE_OK ||
        curl_mime_type(piece, part.content_type.empty() ? nullptr : part.content_type.c_str()) !=
            CURLE_OK ||
        curl_mime_data_cb(piece, static_cast<curl_off_t>(part.size), read_part, seek_part, nullptr,
                          &source) != CURLE_OK) {
      return fail("cannot build the multipart body");
    }
  }
  return mime;
}

// HEAD is handled first and sends no body even when the request has one. A custom method replaces
// just the verb: PUT with bytes is set up as a POST and then renamed.
void set_method_and_body(CurlOptions& options, const HopRequest& request, curl_mime* mime) {
  const auto* bytes = std::get_if<BytesBody>(&request.body);
  if (request.method == "HEAD") {
    options.set(CURLOPT_NOBODY, 1L);
  } else if (bytes != nullptr || mime != nullptr || request.method == "POST") {
    if (bytes != nullptr) {
      // curl does not copy these bytes. The explicit size lets them contain zero bytes.
      options.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes->data.size()))
          .set(CURLOPT_POSTFIELDS, bytes->data.data());
    } else if (mime != nullptr) {
      options.set(CURLOPT_MIMEPOST, mime);
    } else {
      // A POST without a body still needs an explicit empty one, or curl would ask its read
      // callback for data.
      options.set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0}).set(CURLOPT_POSTFIELDS, "");
    }
    if (request.method != "POST") {
      options.set(CURLOPT_CUSTOMREQUEST, std::string(request.method).c_str());
    }
  } else {
    options.set(CURLOPT_HTTPGET, 1L);
    if (request.method != "GET") {
      // curl copies string options, so the temporary may end with this statement.
      options.set(CURLOPT_CUSTOMREQUEST, std::string(request.method).c_str());
    }
  }
}

}  // namespace quillpost::net
