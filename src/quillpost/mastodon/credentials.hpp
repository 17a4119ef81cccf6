// The five texts a Mastodon client works from.
#pragma once

#include <string>

namespace quillpost {

struct MastodonCredentials {
  std::string base;
  std::string client_id;
  std::string client_secret;
  std::string redirect;
  std::string token;
};

}  // namespace quillpost
