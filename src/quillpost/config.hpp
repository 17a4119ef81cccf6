// The configuration file read into Config.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "quillpost/error.hpp"
#include "quillpost/toml/error.hpp"

namespace quillpost {

// Every value is kept exactly as the TOML string was written.
struct TwitterConfig {
  std::string username;
  std::string consumer_key;
  std::string consumer_secret;
  std::string access_key;
  std::string access_secret;
};

struct MastodonConfig {
  std::string base;
  std::string client_id;
  std::string client_secret;
  std::string redirect;
  std::string token;
};

struct QuillpostConfig {
  std::string last_tweet_path;
  std::string cache_path;
};

struct Config {
  TwitterConfig twitter;
  MastodonConfig mastodon;
  QuillpostConfig quillpost;
};

// Reads and parses the configuration file at path (used unchanged); a file that
// cannot be read or parsed ends the run with its message ("Cannot open config
// file {}: {}" or "Cannot parse TOML file {}: {}").
[[nodiscard]] Config load_config(std::string_view path);

// Parses a whole configuration text: the three tables twitter, mastodon and
// quillpost, each exactly once; other keys are ignored. Fails with the first syntax
// failure, else the first failure of the walk, else the first missing table.
[[nodiscard]] std::expected<Config, toml::Error> parse_config(std::string_view text);

// A failure's text: "<message>[ for key `a.b`][ at line L column C]", the position
// counted in text (the text the failure came from).
[[nodiscard]] std::string toml_error_message(const toml::Error& error, std::string_view text);

// End the run: "Cannot open config file {path}: {error display}".
[[noreturn]] void abort_config_read(std::string_view path, const DynamicError& error);
// End the run: "Cannot parse TOML file {path}: {toml_error_message}".
[[noreturn]] void abort_config_parse(std::string_view path, const toml::Error& error,
                                     std::string_view text);

}  // namespace quillpost
