#include "quillpost/relay/relay.hpp"

#include "quillpost/error.hpp"

namespace quillpost {

void relay_new_tweets(Config /*config*/, Output& /*out*/) {
  fail("The relay is not available yet");
}

}  // namespace quillpost
