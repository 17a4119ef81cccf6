// The five texts a Mastodon client works from.
#pragma once

#include <expected>
#include <string>

#include "quillpost/toml/writer.hpp"

namespace quillpost {

struct MastodonCredentials {
  std::string base;
  std::string client_id;
  std::string client_secret;
  std::string redirect;
  std::string token;
};

// The key lines of the [mastodon] table, `key = "value"` each with its line feed, in the order
// base, client_id, client_secret, redirect, token; nothing else. Fails only for a value that
// TOML cannot hold (one that is not valid UTF-8).
[[nodiscard]] std::expected<std::string, toml::TomlWriteError> credentials_to_toml(
    const MastodonCredentials& credentials);

// What registration prints at its end: the lead-in line, "[mastodon]", the key lines and one
// empty line. Fails as credentials_to_toml does.
[[nodiscard]] std::expected<std::string, toml::TomlWriteError> credentials_block(
    const MastodonCredentials& credentials);

}  // namespace quillpost
