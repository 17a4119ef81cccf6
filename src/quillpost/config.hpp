// The configuration file read into Config.
#pragma once

#include <string>
#include <string_view>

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

// Reads and parses the configuration file; a file that cannot be read or
// parsed ends the run with its message.
[[nodiscard]] Config load_config(std::string_view path);

}  // namespace quillpost
