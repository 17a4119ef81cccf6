#include "quillpost/net/url.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

#include "quillpost/net/curl_handles.hpp"
#include "quillpost/net/url_normalize.hpp"

namespace quillpost::net {

namespace {

constexpr std::string_view scheme_not_allowed = "URL scheme is not allowed";

HttpError builder_error(std::string url, std::string cause) {
  return make_error(HttpErrorKind::builder, std::move(cause), std::move(url));
}

// A part of the URL, or none when curl holds no such part.
std::optional<std::string> get_part(CURLU* handle, CURLUPart part, unsigned int flags = 0) {
  char* raw = nullptr;
  if (curl_url_get(handle, part, &raw, flags) != CURLUE_OK) return std::nullopt;
  const CurlText owned(raw);
  return std::string(owned.get());
}

std::string lower(std::string text) {
  std::ranges::transform(text, text.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The scheme that text begins with ("ALPHA *( ALPHA / DIGIT / + / - / . )" and
// a colon), lower case, or none.
std::optional<std::string> leading_scheme(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
  const auto is_alpha = [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  };
  if (!is_alpha(static_cast<unsigned char>(text.front()))) return std::nullopt;
  for (const unsigned char c : text.substr(0, colon)) {
    if (!is_alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') {
      return std::nullopt;
    }
  }
  return lower(std::string(text.substr(0, colon)));
}

// The URL in the normal form every request is sent with; a relative one is
// first resolved against base as a browser resolves a link.
std::expected<std::string, HttpError> normal_form(std::string_view text, const Url* base) {
  auto normal = base == nullptr ? normalize_url(text) : normalize_url(text, base->text);
  if (normal) return std::move(*normal);
  if (normal.error() == scheme_not_allowed) {
    return std::unexpected(builder_error(std::string(text), std::move(normal.error())));
  }
  return std::unexpected(builder_error({}, std::move(normal.error())));
}

}  // namespace

std::expected<Url, HttpError> parse_url(std::string_view raw, const Url* base) {
  const auto normal = normal_form(raw, base);
  if (!normal) return std::unexpected(normal.error());
  const std::string_view text = *normal;
  const CurlUrl handle(curl_url());
  if (!handle) return std::unexpected(builder_error({}, "out of memory"));
  // Any scheme parses here, so that an unsupported one gets our own cause.
  constexpr unsigned int flags = CURLU_NON_SUPPORT_SCHEME;
  if (base != nullptr) {
    if (const auto code = curl_url_set(handle.get(), CURLUPART_URL, base->text.c_str(), flags);
        code != CURLUE_OK) {
      return std::unexpected(builder_error({}, curl_url_strerror(code)));
    }
  }
  const std::string input(text);
  // Rejected before curl reads it, since curl cannot parse every such URL.
  if (const auto scheme = leading_scheme(input);
      scheme && *scheme != "http" && *scheme != "https") {
    return std::unexpected(builder_error(input, std::string(scheme_not_allowed)));
  }
  if (input.find('\0') != std::string::npos) {
    return std::unexpected(builder_error({}, "URL holds a NUL byte"));
  }
  if (const auto code = curl_url_set(handle.get(), CURLUPART_URL, input.c_str(), flags);
      code != CURLUE_OK) {
    if (code == CURLUE_NO_HOST)
      return std::unexpected(builder_error(input, std::string(scheme_not_allowed)));
    return std::unexpected(builder_error({}, curl_url_strerror(code)));
  }
  auto whole = get_part(handle.get(), CURLUPART_URL);
  const auto scheme = get_part(handle.get(), CURLUPART_SCHEME);
  const auto host = get_part(handle.get(), CURLUPART_HOST);
  const auto port = get_part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!whole) return std::unexpected(builder_error({}, "URL cannot be written back"));
  if (!scheme || (*scheme != "http" && *scheme != "https") || !host || host->empty()) {
    return std::unexpected(builder_error(*whole, std::string(scheme_not_allowed)));
  }
  Url url{.text = std::move(*whole), .scheme = *scheme, .host = lower(*host)};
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

std::string_view bare_host(const Url& url) {
  std::string_view host = url.host;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  return host;
}

}  // namespace quillpost::net
