#include "quillpost/registration.hpp"

#include "quillpost/error.hpp"

namespace quillpost {

void register_app(std::string_view /*host*/, Output& /*out*/) {
  fail("Registration is not available yet");
}

}  // namespace quillpost
