/*
 * Reads the URL of a hop and derives the forms that sending, redirects and TLS need. parse_url has
 * the text normalised, and resolved against the base if there is one, then lets curl split it into
 * a Url. The other functions rely on what that leaves behind: a lower-case scheme and host, and
 * the port filled in. Failures come back as builder errors.
 */
#include "quillpost/net/url.hpp"

#include <charconv>
#include <optional>

#include "quillpost/net/curl_handles.hpp"
#include "quillpost/net/url_normalize.hpp"

namespace quillpost::net {

namespace {

constexpr std::string_view scheme_not_allowed = "URL scheme is not allowed";

// With an empty url, http_error_text leaves out its "for url" part.
HttpError builder_error(std::string url, std::string cause) {
  return make_error(HttpErrorKind::builder, std::move(cause), std::move(url));
}

// A part of the URL, or none when curl holds no such part.
std::optional<std::string> get_part(CURLU* handle, CURLUPart part, unsigned int flags = 0) {
  // curl allocates the text and the caller must release it, so it goes to an owner at once and the
  // result is a copy.
  char* raw = nullptr;
  if (curl_url_get(handle, part, &raw, flags) != CURLUE_OK) return std::nullopt;
  const CurlText owned(raw);
  return std::string(owned.get());
}

// The URL in the normal form every request is sent with; a relative one is
// first resolved against base as a browser resolves a link.
std::expected<std::string, HttpError> normal_form(std::string_view text, const Url* base) {
  auto normal = base == nullptr ? normalize_url(text) : normalize_url(text, base->text);
  if (normal) return std::move(*normal);
  // The cause is recognised by its exact wording, so this constant and the message from
  // normalize_url must stay the same.
  if (normal.error() == scheme_not_allowed) {
    return std::unexpected(builder_error(std::string(text), std::move(normal.error())));
  }
  return std::unexpected(builder_error({}, std::move(normal.error())));
}

}  // namespace

std::expected<Url, HttpError> parse_url(std::string_view raw, const Url* base) {
  // Our own parser resolves, checks and normalises the URL; curl only splits
  // the result into the parts a hop needs.
  const auto normal = normal_form(raw, base);
  if (!normal) return std::unexpected(normal.error());
  const CurlUrl handle(curl_url());
  if (!handle) return std::unexpected(builder_error({}, "out of memory"));
  if (const auto code = curl_url_set(handle.get(), CURLUPART_URL, normal->c_str(), 0);
      code != CURLUE_OK) {
    return std::unexpected(builder_error({}, curl_url_strerror(code)));
  }
  auto whole = get_part(handle.get(), CURLUPART_URL);
  const auto scheme = get_part(handle.get(), CURLUPART_SCHEME);
  const auto host = get_part(handle.get(), CURLUPART_HOST);
  const auto port = get_part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!whole) return std::unexpected(builder_error({}, "URL cannot be written back"));
  // The null tests must come first, as the comparisons read through the optionals. This also has
  // to precede the move of whole below, because the error carries that text.
  if (!scheme || (*scheme != "http" && *scheme != "https") || !host || host->empty()) {
    return std::unexpected(builder_error(*whole, std::string(scheme_not_allowed)));
  }
  Url url{.text = std::move(*whole), .scheme = *scheme, .host = *host};
  if (port) std::from_chars(port->data(), port->data() + port->size(), url.port);
  return url;
}

std::string referer_form(const Url& url) {
  const CurlUrl handle(curl_url());
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.text.c_str(),
                              CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return {};
  }
  curl_url_set(handle.get(), CURLUPART_USER, nullptr, 0);
  curl_url_set(handle.get(), CURLUPART_PASSWORD, nullptr, 0);
  curl_url_set(handle.get(), CURLUPART_FRAGMENT, nullptr, 0);
  return get_part(handle.get(), CURLUPART_URL).value_or(std::string());
}

bool same_origin(const Url& a, const Url& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

// The result points into url.host, so url must outlive it and stay unchanged.
std::string_view bare_host(const Url& url) {
  std::string_view host = url.host;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  return host;
}

}  // namespace quillpost::net
