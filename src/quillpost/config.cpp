#include "quillpost/config.hpp"

#include "quillpost/error.hpp"

namespace quillpost {

Config load_config(std::string_view /*path*/) {
  fail("Reading the configuration is not available yet");
}

}  // namespace quillpost
