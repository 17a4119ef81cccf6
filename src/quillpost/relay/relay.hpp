// One relay pass: the new tweets of the configured account posted to Mastodon.
#pragma once

#include "quillpost/config.hpp"
#include "quillpost/output.hpp"

namespace quillpost {

// Runs one pass; notices go to out. A fatal failure ends the run.
void relay_new_tweets(Config config, Output& out);

}  // namespace quillpost
