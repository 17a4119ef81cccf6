// Test-only: runs one relay pass with the Twitter API root given on the command
// line, so tests can run the pass as a process of its own.
//   relay_runner CONFIG_FILE TWITTER_API_ROOT
#include <csignal>
#include <cstdio>

#include "quillpost/config.hpp"
#include "quillpost/error.hpp"
#include "quillpost/output.hpp"
#include "quillpost/relay/relay.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: relay_runner CONFIG_FILE TWITTER_API_ROOT\n");
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);
  quillpost::StdoutOutput out;
  try {
    quillpost::relay_new_tweets(quillpost::load_config(argv[1]), out,
                                quillpost::RelayOptions{argv[2]});
  } catch (const quillpost::FatalError& failure) {
    std::fprintf(stderr, "%s\n", failure.message().c_str());
    return quillpost::fatal_exit_status;
  }
  return 0;
}
