/*
 * Runs one hop on an easy handle that is kept between hops. run() resets the handle, writes the
 * hop's options to it and drives the transfer through the multi handle, while curl calls the
 * header, body and TLS functions below with one shared HopState. The header callback decides when
 * the final head is complete and whether it is a redirect to follow, and the deadline, the sink
 * calls and the result all depend on that. That state lives in run()'s frame, so a session serves
 * one hop at a time.
 */
#include "quillpost/net/curl_session.hpp"

#include <fmt/format.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <charconv>

#include "quillpost/net/headers.hpp"

namespace quillpost::net {

namespace {

constexpr std::size_t max_piece = 8192;

// What the callbacks of one hop share.
struct HopState {
  ResponseSink* sink = nullptr;
  bool follow_redirects = false;
  ResponseHead head;
  // Set by the blank line that ends the final head. Header lines that come later are ignored.
  bool head_done = false;
  bool redirect = false;
  bool stopped = false;         // the sink asked to stop
  Clock::time_point head_time;  // when the final head was complete
  // Starts equal to head_time and moves with each delivery of body data, so the read time-out
  // measures the gap between deliveries.
  Clock::time_point last_data;
  std::optional<std::string> peer_host;  // checked in the TLS handshake when set
  std::string callback_error;            // why a callback of ours failed the hop
};

// Other 3xx statuses, such as 300 and 304, are final responses even when they carry a Location.
bool is_redirect_status(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The result is a view into text, so a caller that keeps it must copy it.
std::string_view trim_field(std::string_view text) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// The status of a line such as "HTTP/1.1 200 OK" or "HTTP/2 404".
long parse_status(std::string_view line) {
  const auto blank = line.find(' ');
  if (blank == std::string_view::npos) return 0;
  const auto rest = line.substr(blank + 1);
  long status = 0;
  // Parsing stops at the first non-digit, so "200 OK" gives 200. Without a number status stays 0.
  std::from_chars(rest.data(), rest.data() + rest.size(), status);
  return status;
}

// Called once per line of every head, redirects and interim responses included.
std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* user) {
  auto& state = *static_cast<HopState*>(user);
  const std::size_t length = size * count;
  const std::string_view line(data, length);
  if (state.head_done) return length;  // trailers
  if (line.starts_with("HTTP/")) {
    state.head.status = parse_status(line);
    // Drops the fields of an interim response: after a 103 with a Link and then a 200, only the
    // 200's fields remain.
    state.head.headers.clear();
  } else if (trim_field(line).empty()) {
    // head_done stays false, so the next status line starts a fresh head.
    if (state.head.status >= 100 && state.head.status < 200) return length;  // interim
    state.head_done = true;
    state.head_time = state.last_data = Clock::now();
    // A 302 without a Location is not followed but goes to the sink as the response.
    state.redirect = state.follow_redirects && is_redirect_status(state.head.status) &&
                     find_header(state.head.headers, "Location").has_value();
    if (!state.redirect && !state.sink->on_head(state.head)) {
      state.stopped = true;
      // A count other than length makes curl abort the transfer; stopped tells run() that this
      // failure was asked for.
      return 0;
    }
  } else if ((line.front() == ' ' || line.front() == '\t') && !state.head.headers.empty()) {
    // A folded line continues the previous value, joined by one blank: "a" followed by "   b"
    // becomes "a b".
    auto& value = state.head.headers.back().value;
    value += ' ';
    value += trim_field(line);
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    state.head.headers.push_back(Header{.name = std::string(trim_field(line.substr(0, colon))),
                                        .value = std::string(trim_field(line.substr(colon + 1)))});
  }
  return length;
}

std::size_t on_body_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto& state = *static_cast<HopState*>(user);
  const std::size_t length = size * count;
  state.last_data = Clock::now();
  // Reporting the data as taken lets curl read the redirect's body to its end, where an error
  // would abort the transfer.
  if (state.redirect) return length;
  // curl may deliver more than a sink is promised: 10000 bytes go out as 8192 and then 1808.
  for (std::size_t done = 0; done < length; done += max_piece) {
    if (!state.sink->on_body(std::string_view(data + done, std::min(max_piece, length - done)))) {
      state.stopped = true;
      return CURL_WRITEFUNC_ERROR;
    }
  }
  return length;
}

CURLcode on_tls_context(CURL* /*easy*/, void* context, void* user) {
  auto& state = *static_cast<HopState*>(user);
  auto done = configure_tls_context(static_cast<SSL_CTX*>(context), state.peer_host);
  if (done) return CURLE_OK;
  // curl takes back only a code from here, so the text is kept for run() to use as the cause.
  state.callback_error = fmt::format("TLS set-up failed: {}", done.error());
  return CURLE_SSL_CONNECT_ERROR;
}

}  // namespace

CurlSession::CurlSession(CurlMulti multi, CurlEasy easy)
    : multi_(std::move(multi)), easy_(std::move(easy)) {}

std::expected<CurlSession, HttpError> CurlSession::create() {
  CurlMulti multi(curl_multi_init());
  CurlEasy easy(curl_easy_init());
  if (!multi || !easy) {
    return std::unexpected(make_error(HttpErrorKind::builder, "cannot create a curl handle"));
  }
  // curl refuses the context callback unless it runs on OpenSSL.
  if (auto done = CurlOptions(easy.get()).set(CURLOPT_SSL_CTX_FUNCTION, on_tls_context).result();
      !done) {
    // The option was set only as a probe; run() resets the handle and sets it again with its data
    // pointer.
    return std::unexpected(done.error());
  }
  return CurlSession(std::move(multi), std::move(easy));
}

std::expected<HopResult, HttpError> CurlSession::run(const HopRequest& request,
                                                     const HopSettings& settings,
                                                     ResponseSink& sink) {
  CURL* easy = easy_.get();
  // Clears the last hop's options, whose pointers led into a finished run(), but keeps live
  // connections for reuse.
  curl_easy_reset(easy);
  error_buffer_.fill('\0');

  HopState state;
  state.sink = &sink;
  state.follow_redirects = settings.follow_redirects;
  state.head.url = request.url.text;
  // Through an HTTPS proxy the context callback also serves the proxy's own
  // handshake; curl's check of the name then stands alone.
  if (request.url.scheme == "https" && !std::string_view(request.proxy).starts_with("https:")) {
    state.peer_host = std::string(bare_host(request.url));
  }

  // curl stores the list's pointer without copying it, so headers must outlive the transfer.
  auto headers = header_list(request);
  if (!headers) return std::unexpected(headers.error());
  // Declared before mime and so destroyed after it, because the parts of mime read through these
  // sources.
  std::vector<PartSource> sources;
  CurlMime mime;
  if (const auto* multipart = std::get_if<MultipartBody>(&request.body)) {
    auto built = mime_body(easy, *multipart, sources, state.callback_error);
    if (!built) return std::unexpected(built.error());
    mime = std::move(*built);
  }
  // curl needs a terminated string, which a string_view does not promise.
  const std::string proxy(request.proxy);

  CurlOptions options(easy);
  // curl's own following is off, as each redirect is a separate hop. CONNECT replies are
  // suppressed because on_header_line would take a proxy's 200 for the final head.
  options.set(CURLOPT_ERRORBUFFER, error_buffer_.data())
      .set(CURLOPT_URL, request.url.text.c_str())
      .set(CURLOPT_PROTOCOLS_STR, "http,https")
      .set(CURLOPT_FOLLOWLOCATION, 0L)
      .set(CURLOPT_NOSIGNAL, 1L)
      // Always explicit, so that curl never looks at the environment itself.
      .set(CURLOPT_PROXY, proxy.c_str())
      .set(CURLOPT_NOPROXY, "")
      .set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L)
      .set(CURLOPT_HEADERFUNCTION, on_header_line)
      .set(CURLOPT_HEADERDATA, &state)
      .set(CURLOPT_WRITEFUNCTION, on_body_data)
      .set(CURLOPT_WRITEDATA, &state)
      .set(CURLOPT_HTTPHEADER, headers->get())
      .set(CURLOPT_SSL_VERIFYPEER, 1L)
      .set(CURLOPT_SSL_VERIFYHOST, 2L)
      .set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_0))
      .set(CURLOPT_SSL_CTX_FUNCTION, on_tls_context)
      .set(CURLOPT_SSL_CTX_DATA, &state);
  if (settings.certificates.file) {
    options.set(CURLOPT_CAINFO, settings.certificates.file->c_str())
        .set(CURLOPT_PROXY_CAINFO, settings.certificates.file->c_str());
  }
  if (settings.certificates.dir) {
    options.set(CURLOPT_CAPATH, settings.certificates.dir->c_str())
        .set(CURLOPT_PROXY_CAPATH, settings.certificates.dir->c_str());
  }
  if (settings.accept_gzip) options.set(CURLOPT_ACCEPT_ENCODING, "gzip");
  if (settings.user_agent) options.set(CURLOPT_USERAGENT, settings.user_agent->c_str());
  set_method_and_body(options, request, mime.get());
  if (auto done = options.result(); !done) return std::unexpected(done.error());

  // Once the handle is added, no path returns before it is removed again; otherwise the next hop
  // could not add it.
  if (const auto code = curl_multi_add_handle(multi_.get(), easy); code != CURLM_OK) {
    return std::unexpected(make_error(HttpErrorKind::builder, curl_multi_strerror(code)));
  }
  // Before the final head the request's deadline holds; after it, each piece
  // of the body must come within the read time-out of the one before, and the
  // whole body within the body time-out.
  const auto deadline = [&] {
    // The body of a followed redirect still counts against the head deadline, since the final head
    // is yet to come.
    if (!state.head_done || state.redirect) return settings.head_deadline;
    auto until = Clock::time_point::max();
    if (settings.body_read_timeout.count() > 0) {
      until = state.last_data + settings.body_read_timeout;
    }
    // With a read time-out of 10 s and a body time-out of 60 s, data last seen 55 s after the head
    // gives 60 s, not 65 s.
    if (settings.body_timeout.count() > 0) {
      until = std::min(until, state.head_time + settings.body_timeout);
    }
    return until;
  };
  bool timed_out = false;
  CURLMcode multi_code = CURLM_OK;
  for (;;) {
    int running = 0;
    multi_code = curl_multi_perform(multi_.get(), &running);
    // Zero running transfers means finished or failed; the message queue read below tells which.
    // Leaving before the clock is read means a finished transfer is not called timed out.
    if (multi_code != CURLM_OK || running == 0) break;
    const auto now = Clock::now();
    const auto until = deadline();
    if (now >= until) {
      timed_out = true;
      break;
    }
    // The cast rounds down, so one is added to avoid spinning on the last fraction of a
    // millisecond: 2.7 ms left polls for 3. The cap keeps a missing deadline within an int.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
    multi_code =
        curl_multi_poll(multi_.get(), nullptr, 0,
                        static_cast<int>(std::clamp<long long>(wait + 1, 1, 1000)), nullptr);
    if (multi_code != CURLM_OK) break;
  }
  CURLcode code = CURLE_OK;
  int queued = 0;
  // Read before the handle is removed, since removal invalidates its messages.
  while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == easy) code = message->data.result;
  }
  curl_multi_remove_handle(multi_.get(), easy);

  const auto phase =
      state.head_done && !state.redirect ? TransferPhase::body : TransferPhase::before_head;
  if (timed_out) {
    return std::unexpected(transfer_error(CURLE_OPERATION_TIMEDOUT, {}, phase, request.url.text));
  }
  if (multi_code != CURLM_OK) {
    return std::unexpected(transfer_error(CURLE_FAILED_INIT, curl_multi_strerror(multi_code), phase,
                                          request.url.text));
  }
  // After a stop by the sink, curl reports an error that our own callback caused, so it is passed
  // over.
  if (code != CURLE_OK && !state.stopped) {
    const std::string_view cause = state.callback_error.empty()
                                       ? std::string_view(error_buffer_.data())
                                       : state.callback_error;
    return std::unexpected(transfer_error(code, cause, phase, request.url.text));
  }
  // Even a transfer that curl calls successful fails here if no final head was completed.
  if (!state.head_done) {
    return std::unexpected(transfer_error(CURLE_GOT_NOTHING, {}, phase, request.url.text));
  }
  return HopResult{.head = std::move(state.head), .redirect = state.redirect};
}

}  // namespace quillpost::net
