/*
 * Registers an application with a Mastodon instance and turns the user's authorization code into a
 * working client. The calls run in order: create the application, show its authorization URL, then
 * exchange the code the user brings back. The registered application carries the identifiers,
 * redirect and HTTP client from step to step, and the exchange moves them into the final client.
 * Replies are judged by their JSON members, not by their status.
 */
#include "quillpost/mastodon/registration_client.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "quillpost/mastodon/reply.hpp"
#include "quillpost/net/form_urlencoded.hpp"
#include "quillpost/net/percent_encode.hpp"

namespace quillpost {

namespace {

// The decoder's message ends with the text it read last, which may be part of
// the client secret or the token; the error keeps only the position and the cause.
MastodonError undecodable_reply(std::string message) {
  // Cutting at the marker also drops whatever follows the text read. Messages without the marker,
  // such as "missing field `client_id`", pass whole.
  if (const auto read_text = message.find("; last read: "); read_text != std::string::npos) {
    message.resize(read_text);
  }
  return MastodonHttpError{fmt::format("error decoding response body: {}", message)};
}

// Leaves ordinary text alone and encodes the bytes that would end the value,
// start another parameter or change how the query is read.
std::string encode_query_value(std::string_view text) {
  // A colon is not in the set, so the out-of-band redirect stays readable in the URL; "a b&c"
  // becomes "a%20b%26c".
  return net::percent_encode_if(text, [](unsigned char c) {
    return c <= 0x20 || c >= 0x7F || c == '#' || c == '%' || c == '&' || c == '+' || c == '=';
  });
}

}  // namespace

std::expected<RegisteredApplication, MastodonError> create_application(
    std::string base, const ApplicationDescriptor& descriptor, net::HttpClient http) {
  // The ordered variant writes members in the order they are assigned; plain nlohmann::json would
  // sort them by key.
  nlohmann::ordered_json body;
  body["client_name"] = descriptor.client_name;
  body["redirect_uris"] = descriptor.redirect_uris;
  body["scopes"] = descriptor.scopes;
  body["website"] = descriptor.website;
  // No bearer token exists at this stage, hence the null pointer. The URL is built as a new
  // string, leaving base intact for the result below.
  auto response = send_mastodon_request(http, "POST", base + "/api/v1/apps",
                                        net::BytesBody{"application/json", body.dump()}, nullptr);
  if (!response) return std::unexpected(std::move(response.error()));

  auto object = parse_json_object(response->body);
  if (!object) return std::unexpected(undecodable_reply(std::move(object.error())));
  auto client_id = required_text(*object, "client_id");
  if (!client_id) return std::unexpected(undecodable_reply(std::move(client_id.error())));
  auto client_secret = required_text(*object, "client_secret");
  if (!client_secret) return std::unexpected(undecodable_reply(std::move(client_secret.error())));
  std::string redirect(out_of_band_redirect);
  // Only an absent member keeps the default. One that is present but not a string, null included,
  // fails the registration.
  if (object->contains("redirect_uri")) {
    auto given = required_text(*object, "redirect_uri");
    if (!given) return std::unexpected(undecodable_reply(std::move(given.error())));
    redirect = std::move(*given);
  }
  return RegisteredApplication{std::move(base),           std::move(*client_id),
                               std::move(*client_secret), std::move(redirect),
                               descriptor.scopes,         std::move(http)};
}

std::string authorization_url(const RegisteredApplication& application) {
  return fmt::format("{}/oauth/authorize?client_id={}&redirect_uri={}&scope={}&response_type=code",
                     application.base, encode_query_value(application.client_id),
                     encode_query_value(application.redirect),
                     net::form_urlencode(application.scopes));
}

std::expected<MastodonClient, MastodonError> exchange_code(RegisteredApplication application,
                                                           std::string_view code) {
  // The redirect must be the one used in the authorization URL, as OAuth ties the code to it; both
  // are read from the same application. The form holds copies, so the application's fields can
  // still be moved out below.
  const std::string form = net::form_urlencode({
      {"client_id", application.client_id},
      {"client_secret", application.client_secret},
      {"code", std::string(code)},
      {"grant_type", "authorization_code"},
      {"redirect_uri", application.redirect},
  });
  auto response =
      send_mastodon_request(application.http, "POST", application.base + "/oauth/token",
                            net::BytesBody{"application/x-www-form-urlencoded", form}, nullptr);
  if (!response) return std::unexpected(std::move(response.error()));

  auto object = parse_json_object(response->body);
  if (!object) return std::unexpected(undecodable_reply(std::move(object.error())));
  auto token = required_text(*object, "access_token");
  if (!token) return std::unexpected(undecodable_reply(std::move(token.error())));
  // The application is taken apart only after the token has been read, when nothing can fail any
  // more.
  MastodonCredentials credentials{std::move(application.base), std::move(application.client_id),
                                  std::move(application.client_secret),
                                  std::move(application.redirect), std::move(*token)};
  return MastodonClient(std::move(credentials), std::move(application.http));
}

}  // namespace quillpost
