// The register dialogue: registers the bot on an instance, leads the user
// through the authorization and prints the [mastodon] table.
#pragma once

#include <unistd.h>

#include <string_view>

#include "quillpost/net/http_client.hpp"
#include "quillpost/output.hpp"

namespace quillpost {

// The website the application names on the instance.
inline constexpr std::string_view quillpost_website = "https://quillpost.invalid/";

// Runs the dialogue against the instance at base (used exactly as typed): the
// link and prompt go to out, the code is one line read from input_fd. Every
// failure ends the run.
void register_app(std::string_view base, Output& out, int input_fd = STDIN_FILENO);

// As register_app, with the HTTP settings given (tests shorten the time-outs).
void register_app(std::string_view base, Output& out, int input_fd, net::ClientProfile profile);

}  // namespace quillpost
