#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quillpost/cli/definition.hpp"
#include "quillpost/cli/matches.hpp"
#include "quillpost/cli/parse.hpp"
#include "quillpost/cli/usage_error.hpp"
#include "quillpost/config.hpp"
#include "quillpost/error.hpp"
#include "quillpost/output.hpp"
#include "quillpost/registration.hpp"
#include "quillpost/relay/relay.hpp"

namespace {

namespace cli = quillpost::cli;

constexpr std::string_view default_config_path = "/usr/local/etc/quillpost.toml";

cli::CommandDefinition define_program() {
  cli::CommandDefinition program = cli::define_command("quillpost");
  program.version = "0.2.1";
  program.description = "A Twitter to Mastodon bot";
  cli::attach_option(
      program,
      cli::define_option(
          "config",
          {.short_name = 'c',
           .long_name = "config",
           .value_name = "CONFIG_FILE",
           .help = "TOML config file for quillpost (default /usr/local/etc/quillpost.toml)",
           .takes_value = true,
           .display_order = 1}));

  cli::CommandDefinition register_command = cli::define_command("register");
  register_command.version = "0.2.1";
  register_command.description = "Command to register to a Mastodon Instance";
  cli::attach_option(
      register_command,
      cli::define_option("host",
                         {.short_name = 'H',
                          .long_name = "host",
                          .value_name = "HOST",
                          .help = "Base URL of the Mastodon instance to register to (no default)",
                          .takes_value = true,
                          .required = true,
                          .display_order = 1}));
  cli::attach_subcommand(program, std::move(register_command));
  return program;
}

int report_usage_error(const cli::UsageError& error) {
  const std::string text = error.render(cli::stderr_takes_colour());
  std::fwrite(text.data(), 1, text.size(), stderr);
  return cli::usage_error_exit_status;
}

// Parses the command line and runs the chosen job; returns the exit status.
int run(const std::vector<std::string>& args, quillpost::Output& out) {
  const cli::ParseOutcome outcome = cli::parse_command_line(define_program(), args);
  if (const auto* info = std::get_if<cli::InfoText>(&outcome)) {
    quillpost::print(out, info->text);
    return cli::info_exit_status;
  }
  if (const auto* error = std::get_if<cli::UsageError>(&outcome)) return report_usage_error(*error);
  const auto& matches = std::get<cli::CommandLineMatches>(outcome);

  if (const auto* subcommand = cli::matched_subcommand(matches);
      subcommand != nullptr && subcommand->name == "register") {
    const auto host = cli::option_value(subcommand->matches, "host");
    if (!host) return report_usage_error(host.error());
    // The parse fails without a host, since the option is required.
    quillpost::register_app(host->value_or(""), out);
    return 0;
  }
  const auto path = cli::option_value(matches, "config");
  if (!path) return report_usage_error(path.error());
  quillpost::relay_new_tweets(quillpost::load_config(path->value_or(default_config_path)), out);
  return 0;
}

// Holds each standard descriptor that the process was started without with
// /dev/null, opened so that using it fails as the closed one would (reading
// standard input, writing standard output or error). Otherwise the next file or
// socket opened would take that number, and the dialogue and the notices would
// be written into it.
void hold_closed_standard_descriptors() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      close(held);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  hold_closed_standard_descriptors();
  // A closed standard output must end the run with our own message, not a signal.
  std::signal(SIGPIPE, SIG_IGN);
  quillpost::StdoutOutput out;
  try {
    return run(std::vector<std::string>(argv, argv + argc), out);
  } catch (const quillpost::FatalError& failure) {
    std::fprintf(stderr, "%s\n", failure.message().c_str());
    return quillpost::fatal_exit_status;
  }
}
