#include <csignal>
#include <cstdio>
#include <string_view>

#include "quillpost/config.hpp"
#include "quillpost/error.hpp"
#include "quillpost/output.hpp"
#include "quillpost/relay/relay.hpp"

namespace {

constexpr std::string_view default_config_path = "/usr/local/etc/quillpost.toml";

}  // namespace

int main(int /*argc*/, char** /*argv*/) {
  // A closed standard output must end the run with our own message, not a signal.
  std::signal(SIGPIPE, SIG_IGN);
  quillpost::StdoutOutput out;
  try {
    quillpost::relay_new_tweets(quillpost::load_config(default_config_path), out);
  } catch (const quillpost::FatalError& failure) {
    std::fprintf(stderr, "%s\n", failure.message().c_str());
    return quillpost::fatal_exit_status;
  }
  return 0;
}
