// The one HTTP client of the program, on libcurl. The Twitter request, the
// Mastodon client and the media download are profiles of it.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillpost::net {

struct Header {
  std::string name{};
  std::string value{};
};

// The first value of the header called name (ASCII case-insensitive), if any.
[[nodiscard]] std::optional<std::string_view> find_header(const std::vector<Header>& headers,
                                                          std::string_view name);

// Where a client's connections go.
enum class ProxyUse {
  none,         // always direct
  environment,  // HTTP_PROXY / http_proxy (not under REQUEST_METHOD), HTTPS_PROXY / https_proxy,
                // NO_PROXY / no_proxy, chosen per hop by our own code
};

// The per-client settings; every client is one of these.
struct ClientProfile {
  // Longest wait from the start of a request to the final response head; zero: none.
  std::chrono::milliseconds head_timeout{0};
  // Longest wait for each further piece of the body; zero: none.
  std::chrono::milliseconds body_read_timeout{0};
  // Longest time from the final response head to the end of its body; zero: none.
  std::chrono::milliseconds body_timeout{0};
  // Redirects (301, 302, 303, 307, 308 with a Location) followed in one chain;
  // the next one fails with "too many redirects". Zero: a redirect is the
  // response. 301-303 turn the request into a GET without body; 307 and 308
  // keep method and body. Authorization and Cookie headers are dropped when a
  // redirect leaves the request's origin.
  int max_redirects = 0;
  // A redirect to an address already visited in the chain fails the request.
  bool reject_redirect_loops = false;
  // Each request after a redirect carries a Referer naming the URL that
  // redirected, without user, password and fragment; none when that URL is
  // https and the next one plain http.
  bool send_referer = false;
  // Sends Accept-Encoding: gzip and decodes gzip bodies.
  bool accept_gzip = false;
  // Sent as User-Agent when set.
  std::optional<std::string> user_agent{};
  ProxyUse proxy = ProxyUse::none;
};

// A file streamed as one part of a multipart/form-data body: its first size
// bytes, read with pread from offset 0 (so a redirect can send it again; the
// descriptor's own position is neither used nor moved). The descriptor is
// borrowed: the caller keeps it open until the request returns.
struct FilePart {
  std::string field_name{};
  std::string file_name{};
  std::string content_type{};
  int fd = -1;
  std::uint64_t size = 0;
};

struct NoBody {};
struct BytesBody {
  std::string content_type{};
  std::string data{};
};
struct MultipartBody {
  std::vector<FilePart> parts{};
};
using RequestBody = std::variant<NoBody, BytesBody, MultipartBody>;

// Every request carries "Accept: */*" unless its headers hold another Accept,
// and never "Expect: 100-continue". A header name that is not a token, or a
// value with a control character (CR, LF, NUL...), fails it before sending.
struct Request {
  std::string method = "GET";
  std::string url{};  // absolute http or https URL
  std::vector<Header> headers{};
  RequestBody body{};  // a BytesBody's content_type becomes its Content-Type
};

struct ResponseHead {
  long status = 0;
  std::vector<Header> headers{};  // of the final response, in the order received
  std::string url{};              // the final URL, after any redirects
};

struct Response {
  ResponseHead head{};
  std::string body{};  // decoded when the client accepts gzip
};

// What failed, in the terms of the error texts below.
enum class HttpErrorKind {
  builder,   // the request or the client could not be made: URL, scheme, header, set-up
  request,   // sending it or receiving the final head failed (connect, TLS, head time-out)
  redirect,  // following a redirect failed (too many, a loop, a bad Location)
  decode,    // the body could not be decoded (gzip), or a body read timed out
  body,      // reading the body failed
};

struct HttpError {
  HttpErrorKind kind = HttpErrorKind::request;
  // The URL concerned: the hop's URL for request errors, the URL that answered
  // for redirect errors, the URL given for a bad scheme; empty for body and
  // decode errors, for a URL that does not parse, and for set-up failures.
  std::string url{};
  std::string cause{};     // the bare cause, e.g. curl's message; may be empty
  bool timed_out = false;  // cause is then "operation timed out"
};

// "error sending request for url (URL): cause", with the kind's phrase
// ("builder error", "error sending request", "error following redirect",
// "error decoding response body", "request or response body error"); the
// " for url (...)" and ": cause" parts only when there is a URL and a cause.
[[nodiscard]] std::string http_error_text(const HttpError& error);
// The error's kind and fields, for a debug form.
[[nodiscard]] std::string http_error_debug(const HttpError& error);

// Receives a streamed response as it arrives.
class ResponseSink {
 public:
  virtual ~ResponseSink() = default;
  // The final response head (never a redirect that is followed); return false
  // to stop without reading the body.
  virtual bool on_head(const ResponseHead& head) = 0;
  // The next piece of the body, at most 8 KiB, in order; return false to stop
  // (the request then returns the head it had).
  virtual bool on_body(std::string_view piece) = 0;
};

class HttpClient {
 public:
  // Sets up curl and TLS for the profile and reads the proxy variables when it
  // uses them; fails with a builder error when curl or TLS cannot be set up or
  // the user agent cannot stand in a header.
  [[nodiscard]] static std::expected<HttpClient, HttpError> create(ClientProfile profile);

  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;
  ~HttpClient();

  // Sends the request, follows redirects as the profile says and reads the
  // whole body. Statuses are results, not errors.
  [[nodiscard]] std::expected<Response, HttpError> send(const Request& request);
  // As send, with the final head and the body handed to sink as they arrive;
  // a sink that stops early is no failure.
  [[nodiscard]] std::expected<ResponseHead, HttpError> send(const Request& request,
                                                            ResponseSink& sink);

 private:
  struct State;
  explicit HttpClient(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace quillpost::net
