// The instance's side of registration: the application, the authorization
// URL and the code exchange, on the Mastodon client's common requests.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "quillpost/mastodon/client.hpp"
#include "quillpost/mastodon/error.hpp"
#include "quillpost/net/http_client.hpp"

namespace quillpost {

inline constexpr std::string_view out_of_band_redirect = "urn:ietf:wg:oauth:2.0:oob";

// The application record sent to the instance.
struct ApplicationDescriptor {
  std::string client_name;
  std::string redirect_uris;
  std::string scopes;  // the scope set's text form
  std::string website;
};

// An application that the instance has registered, with the HTTP client of
// the registration, which the exchanged client goes on using.
struct RegisteredApplication {
  std::string base;
  std::string client_id;
  std::string client_secret;
  std::string redirect;
  std::string scopes;
  net::HttpClient http;
};

// POST base + "/api/v1/apps" with the descriptor as compact JSON. The reply's
// status is not looked at; a body without `client_id` and `client_secret`
// fails with the HTTP-client kind. `redirect_uri` defaults to out of band.
[[nodiscard]] std::expected<RegisteredApplication, MastodonError> create_application(
    std::string base, const ApplicationDescriptor& descriptor, net::HttpClient http);

// base + "/oauth/authorize?client_id=…&redirect_uri=…&scope=…&response_type=code".
// client_id and redirect keep ordinary text as it is; only the bytes that
// could end or alter a query value are percent-encoded.
[[nodiscard]] std::string authorization_url(const RegisteredApplication& application);

// POST base + "/oauth/token" with client_id, client_secret, code, grant_type
// and redirect_uri as a form body, so no secret stands in the URL. A reply
// without `access_token` fails with the HTTP-client kind.
[[nodiscard]] std::expected<MastodonClient, MastodonError> exchange_code(
    RegisteredApplication application, std::string_view code);

}  // namespace quillpost
