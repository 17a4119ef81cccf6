/*
 * Sends a request and follows its redirects, one CurlSession::run per hop. create() sets up curl,
 * tries TLS and gathers what all requests share in State. send() checks the request, fixes the
 * settings for the whole chain and then loops: it picks a proxy, runs the hop, and either returns
 * the head or resolves the Location and lets follow() rewrite the hop. The sink hears only of the
 * final response, so nothing from a followed redirect has to be taken back.
 */
#include "quillpost/net/http_client.hpp"

#include <fmt/format.h>
#include <openssl/ssl.h>

#include <algorithm>

#include "quillpost/net/curl_session.hpp"
#include "quillpost/net/headers.hpp"
#include "quillpost/net/proxy.hpp"
#include "quillpost/net/tls.hpp"
#include "quillpost/net/url.hpp"

namespace quillpost::net {

// The client holds this through a pointer, which keeps the curl session types out of its header
// and lets a client move without moving its session.
struct HttpClient::State {
  ClientProfile profile;
  CurlSession session;
  CertificateLocations certificates;
  ProxyEnvironment proxy_environment;
};

namespace {

struct SslContextDeleter {
  void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};

// The TLS set-up tried once on a context of our own, so that a set-up that
// cannot work fails the client's creation rather than its first request.
std::expected<void, HttpError> try_tls_setup() {
  const std::unique_ptr<SSL_CTX, SslContextDeleter> context(SSL_CTX_new(TLS_client_method()));
  if (!context) {
    return std::unexpected(make_error(HttpErrorKind::builder,
                                      fmt::format("TLS set-up failed: {}", openssl_error_text())));
  }
  // No connection is made here, so there is no host name to pass.
  if (auto done = configure_tls_context(context.get(), std::nullopt); !done) {
    return std::unexpected(
        make_error(HttpErrorKind::builder, fmt::format("TLS set-up failed: {}", done.error())));
  }
  return {};
}

HttpError redirect_error(const Url& answered, std::string cause) {
  return make_error(HttpErrorKind::redirect, std::move(cause), answered.text);
}

// The request as it goes from hop to hop.
struct Hop {
  // Changed by follow() between hops, while the caller's Request stays as it was.
  Url url;
  std::string method;
  std::vector<Header> headers;
  RequestBody body;
};

// Turns the hop into the one that follows a redirect with status to next.
void follow(Hop& hop, long status, Url next, bool send_referer) {
  // A 303 to a PUT continues as a GET without body, while a HEAD stays a HEAD. The fields removed
  // below described the body that is gone.
  if ((status == 301 || status == 302 || status == 303) && hop.method != "HEAD") {
    hop.method = "GET";
    hop.body = NoBody{};
    for (const auto* name :
         {"Content-Type", "Content-Length", "Content-Encoding", "Transfer-Encoding"}) {
      remove_header(hop.headers, name);
    }
  }
  // Credentials meant for one origin never travel to another.
  if (!same_origin(hop.url, next)) {
    for (const auto* name : {"Authorization", "Cookie", "Proxy-Authorization"}) {
      remove_header(hop.headers, name);
    }
  }
  if (send_referer) {
    // Removed even when no new one is added below, so neither the caller's Referer nor that of an
    // earlier hop is carried on.
    remove_header(hop.headers, "Referer");
    // Leaving HTTPS for plain HTTP names no page at all.
    const bool leaves_tls = hop.url.scheme == "https" && next.scheme == "http";
    if (auto referer = referer_form(hop.url); !leaves_tls && !referer.empty()) {
      hop.headers.push_back(Header{.name = "Referer", .value = std::move(referer)});
    }
  }
  // Comes last, because the origin and Referer steps above need the old URL.
  hop.url = std::move(next);
}

// Appends to a string it borrows, which must outlive it, and never stops the transfer.
class BodyCollector final : public ResponseSink {
 public:
  explicit BodyCollector(std::string& body) : body_(body) {}
  bool on_head(const ResponseHead& /*head*/) override { return true; }
  bool on_body(std::string_view piece) override {
    body_.append(piece);
    return true;
  }

 private:
  std::string& body_;
};

}  // namespace

HttpClient::HttpClient(std::unique_ptr<State> state) : state_(std::move(state)) {}
// The move operations and the destructor are defined here because unique_ptr needs the complete
// State to delete it.
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

std::expected<HttpClient, HttpError> HttpClient::create(ClientProfile profile) {
  if (auto done = init_curl_once(); !done) return std::unexpected(done.error());
  prepare_certificate_variables_once();
  if (profile.user_agent) {
    // Checked once here, because the user agent reaches curl as an option and not through the
    // request's headers that send() checks.
    if (auto done = check_headers({Header{.name = "User-Agent", .value = *profile.user_agent}});
        !done) {
      return std::unexpected(done.error());
    }
  }
  if (auto done = try_tls_setup(); !done) return std::unexpected(done.error());
  auto session = CurlSession::create();
  if (!session) return std::unexpected(session.error());
  auto proxy_environment =
      profile.proxy == ProxyUse::environment ? read_proxy_environment() : ProxyEnvironment{};
  return HttpClient(
      std::make_unique<State>(State{.profile = std::move(profile),
                                    .session = std::move(*session),
                                    .certificates = certificate_locations(),
                                    .proxy_environment = std::move(proxy_environment)}));
}

// The collector writes straight into response.body; on an error the partly filled response is
// dropped.
std::expected<Response, HttpError> HttpClient::send(const Request& request) {
  Response response;
  BodyCollector collector(response.body);
  auto head = send(request, collector);
  if (!head) return std::unexpected(std::move(head.error()));
  response.head = std::move(*head);
  return response;
}

std::expected<ResponseHead, HttpError> HttpClient::send(const Request& request,
                                                        ResponseSink& sink) {
  const auto& profile = state_->profile;
  if (auto done = check_method(request.method); !done) return std::unexpected(done.error());
  if (auto done = check_headers(request.headers); !done) return std::unexpected(done.error());
  auto url = parse_url(request.url);
  if (!url) return std::unexpected(std::move(url.error()));

  // The head deadline is one point in time for the whole chain: with a time-out of 10 s, three
  // redirects and the final head share those 10 s. The user agent and certificates are references
  // into state_, which outlives the call.
  const HopSettings settings{
      .head_deadline = profile.head_timeout.count() > 0 ? Clock::now() + profile.head_timeout
                                                        : Clock::time_point::max(),
      .body_read_timeout = profile.body_read_timeout,
      .body_timeout = profile.body_timeout,
      .follow_redirects = profile.max_redirects > 0,
      .accept_gzip = profile.accept_gzip,
      .user_agent = profile.user_agent,
      .certificates = state_->certificates,
  };
  Hop hop{.url = std::move(*url),
          .method = request.method,
          .headers = request.headers,
          .body = request.body};
  // Holds the first URL too, so a redirect straight back to it counts as a loop.
  std::vector<std::string> visited{hop.url.text};
  for (int redirects = 0;; ++redirects) {
    // Chosen again for each hop, since a redirect can change the scheme, host or port that decides
    // it.
    const std::string proxy = profile.proxy == ProxyUse::environment
                                  ? choose_proxy(state_->proxy_environment, hop.url.scheme,
                                                 bare_host(hop.url), hop.url.port)
                                  : std::string();
    auto result = state_->session.run(HopRequest{.url = hop.url,
                                                 .method = hop.method,
                                                 .headers = hop.headers,
                                                 .body = hop.body,
                                                 .proxy = proxy},
                                      settings, sink);
    if (!result) return std::unexpected(std::move(result.error()));
    if (!result->redirect) return std::move(result->head);

    // redirects counts those already followed: with a maximum of 2, the first two are followed at
    // 0 and 1, and a third fails at 2.
    if (redirects == profile.max_redirects)
      return std::unexpected(redirect_error(hop.url, "too many redirects"));
    const auto location = find_header(result->head.headers, "Location").value_or("");
    // The current URL is the base, so a relative Location such as "/next" resolves against the
    // page that sent it.
    auto next = parse_url(location, &hop.url);
    if (!next) return std::unexpected(redirect_error(hop.url, std::move(next.error().cause)));
    // Only the URL text is compared, not the method, so a POST answered by a 303 to its own URL is
    // also refused.
    if (profile.reject_redirect_loops && std::ranges::find(visited, next->text) != visited.end()) {
      return std::unexpected(redirect_error(hop.url, "redirect loop detected"));
    }
    visited.push_back(next->text);
    follow(hop, result->head.status, std::move(*next), profile.send_referer);
  }
}

}  // namespace quillpost::net
