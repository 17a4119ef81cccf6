// The register dialogue.
#pragma once

#include <string_view>

#include "quillpost/output.hpp"

namespace quillpost {

// Registers the bot on the instance at host and prints the [mastodon] block.
void register_app(std::string_view host, Output& out);

}  // namespace quillpost
