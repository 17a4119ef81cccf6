/*
 * Turns a client's credentials into text to paste into a TOML configuration. The block function
 * wraps what the key-line function returns, and both hand on the writer's error, so a caller gets
 * complete text or none.
 */
#include "quillpost/mastodon/credentials.hpp"

#include <string_view>
#include <utility>

namespace quillpost {

std::expected<std::string, toml::TomlWriteError> credentials_to_toml(
    const MastodonCredentials& credentials) {
  // The pairs hold references, so no secret is copied here; they are valid only while credentials
  // lives.
  const std::pair<std::string_view, const std::string&> fields[] = {
      {"base", credentials.base},
      {"client_id", credentials.client_id},
      {"client_secret", credentials.client_secret},
      {"redirect", credentials.redirect},
      {"token", credentials.token},
  };
  std::string text;
  for (const auto& [key, value] : fields) {
    auto line = toml::write_key_value(key, value);
    if (!line) return std::unexpected(std::move(line.error()));
    text += *line;
  }
  return text;
}

std::expected<std::string, toml::TomlWriteError> credentials_block(
    const MastodonCredentials& credentials) {
  auto lines = credentials_to_toml(credentials);
  if (!lines) return lines;
  return "Please insert the following block at the end of your configuration file:\n"
         "[mastodon]\n" +
         *lines + "\n";
}

}  // namespace quillpost
