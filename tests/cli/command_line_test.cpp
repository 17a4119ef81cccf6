// The command line of the built program: what it prints where, and its exit status.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "support/binary_runner.hpp"

// Starts the built program with many argument lists and compares its output, error text and exit
// status with exact expected strings. Most tests hand a table to expect_cases, which runs each row
// through run_from_build_dir and checks the three results; the expected errors are put together
// from the shared usage and message pieces. Tests about a closed standard output or a changed
// environment pass RunOptions to run_quillpost instead. Colour needs a real terminal, so
// stderr_on_terminal forks the program itself on a pseudo-terminal and copies the environment
// declared here. A change of wording in the program has to be matched here byte for byte.
extern char** environ;

namespace quillpost::test {
namespace {

// Compared whole, including the newline before the closing parenthesis.
// UsageLinesUseTheStartedFileName also cuts this text at "FLAGS:" and reuses the rest, so that
// heading must stay.
const std::string program_help = R"(quillpost 0.2.1
A Twitter to Mastodon bot

USAGE:
    quillpost [OPTIONS] [SUBCOMMAND]

FLAGS:
    -h, --help       Prints help information
    -V, --version    Prints version information

OPTIONS:
    -c, --config <CONFIG_FILE>    TOML config file for quillpost (default /usr/local/etc/quillpost.toml)

SUBCOMMANDS:
    help        Prints this message or the help of the given subcommand(s)
    register    Command to register to a Mastodon Instance
)";

const std::string register_help = R"(quillpost-register 0.2.1
Command to register to a Mastodon Instance

USAGE:
    quillpost register --host <HOST>

FLAGS:
    -h, --help       Prints help information
    -V, --version    Prints version information

OPTIONS:
    -H, --host <HOST>    Base URL of the Mastodon instance to register to (no default)
)";

// The blank after "quillpost-help" is part of the expected output: no version follows the name
// there. An editor that strips trailing blanks would break the comparison.
const std::string help_help = R"(quillpost-help 
Prints this message or the help of the given subcommand(s)

USAGE:
    quillpost help [subcommand]...

ARGS:
    <subcommand>...    The subcommand whose help message to display
)";

// Which usage line an error shows depends on what was matched: program_usage when nothing was,
// config_usage once --config was given or is itself at fault, register_usage inside the
// subcommand.
const std::string program_usage = "quillpost [OPTIONS] [SUBCOMMAND]";
const std::string config_usage = "quillpost --config <CONFIG_FILE>";
const std::string register_usage = "quillpost register --host <HOST>";

// The uncoloured form of a complete usage error. The message may hold line breaks of its own, as
// the "Did you mean" rows do.
std::string usage_error(const std::string& message, const std::string& usage) {
  return "error: " + message + "\n\nUSAGE:\n    " + usage + "\n\nFor more information try --help\n";
}

// Gives the message only; callers wrap it in usage_error and may append a suggestion first.
std::string found(const std::string& argument) {
  return "Found argument '" + argument + "' which wasn't expected, or isn't valid in this context";
}

const std::string config_entry = "'--config <CONFIG_FILE>'";
const std::string host_entry = "'--host <HOST>'";
// Starts with a blank because it is appended directly to config_entry or host_entry; the same goes
// for more_than_once.
const std::string requires_value = " requires a value but none was supplied";
const std::string more_than_once =
    " was provided more than once, but cannot be used multiple times";

// Filled by position in the tables below, so the order of the members matters.
struct Case {
  std::vector<std::string> args;
  std::string out;
  std::string err;
  int status;
};

// started_as becomes argv[0], apart from the binary that is named to run_program. Its last
// component, "quillpost", is what the expected usage lines begin with.
RunResult run_from_build_dir(const std::vector<std::string>& args,
                             const std::string& started_as = "./build/quillpost") {
  std::vector<std::string> argv{started_as};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(QUILLPOST_BINARY, argv);
}

void expect_cases(const std::vector<Case>& cases) {
  for (const auto& row : cases) {
    // Names the row in a failure message; the EXPECT checks below then let the remaining rows run.
    SCOPED_TRACE(testing::PrintToString(row.args));
    const auto result = run_from_build_dir(row.args);
    EXPECT_EQ(result.out, row.out);
    EXPECT_EQ(result.err, row.err);
    EXPECT_EQ(result.status, row.status);
  }
}

// Help and version requests end the parse with status 0 at the point where they are met: "--help
// --bogus" never reports --bogus, and "register -H h --help" does not try the host "h". The text
// follows the subcommand reached by then, so "register -V" names quillpost-register.
TEST(CommandLine, HelpAndVersion) {
  expect_cases({
      {{"--help"}, program_help, "", 0},
      {{"-h"}, program_help, "", 0},
      {{"help"}, program_help, "", 0},
      {{"-c", "x.toml", "--help"}, program_help, "", 0},
      {{"-c", "-h"}, program_help, "", 0},  // never a value: it starts with "-"
      {{"--help", "--bogus"}, program_help, "", 0},
      {{"register", "--help"}, register_help, "", 0},
      {{"register", "-h"}, register_help, "", 0},
      {{"help", "register"}, register_help, "", 0},
      {{"-c", "x.toml", "register", "-H", "h", "--help"}, register_help, "", 0},
      {{"help", "help"}, help_help, "", 0},
      {{"-V"}, "quillpost 0.2.1\n", "", 0},
      {{"--version"}, "quillpost 0.2.1\n", "", 0},
      {{"register", "-V"}, "quillpost-register 0.2.1\n", "", 0},
      {{"register", "--version"}, "quillpost-register 0.2.1\n", "", 0},
  });
}

// Usage errors leave standard output empty and exit with 1, unlike the 101 of a job that fails.
// The reported argument is cut to its name: "--bogus=x" is shown as --bogus and "-Hh" as -H. After
// "--" the word register is no longer a subcommand but a stray argument. A near miss adds a
// suggestion, and for an option the usage line then shows the suggested one, as "--verison" does
// with "quillpost --version".
TEST(CommandLine, UsageErrors) {
  expect_cases({
      {{"-c"}, "", usage_error("The argument " + config_entry + requires_value, config_usage), 1},
      {{"--config"},
       "",
       usage_error("The argument " + config_entry + requires_value, config_usage),
       1},
      {{"-c", "--"},
       "",
       usage_error("The argument " + config_entry + requires_value, config_usage),
       1},
      {{"register", "-H"},
       "",
       usage_error("The argument " + host_entry + requires_value, register_usage),
       1},
      {{"register", "--host"},
       "",
       usage_error("The argument " + host_entry + requires_value, register_usage),
       1},
      {{"register"},
       "",
       usage_error("The following required arguments were not provided:\n    --host <HOST>",
                   register_usage),
       1},
      {{"-c", "a", "register"},
       "",
       usage_error("The following required arguments were not provided:\n    --host <HOST>",
                   register_usage),
       1},
      {{"-c", "a", "-c", "b"},
       "",
       usage_error("The argument " + config_entry + more_than_once, config_usage),
       1},
      {{"-c", "a", "--config=b", "register", "-H", "h"},
       "",
       usage_error("The argument " + config_entry + more_than_once, config_usage),
       1},
      {{"register", "-H", "a", "--host", "b"},
       "",
       usage_error("The argument " + host_entry + more_than_once, register_usage),
       1},
      {{"--bogus"}, "", usage_error(found("--bogus"), program_usage), 1},
      {{"--bogus=x"}, "", usage_error(found("--bogus"), program_usage), 1},
      {{"-x"}, "", usage_error(found("-x"), program_usage), 1},
      {{"-Hh"}, "", usage_error(found("-H"), program_usage), 1},
      {{"stray"}, "", usage_error(found("stray"), program_usage), 1},
      {{"-"}, "", usage_error(found("-"), program_usage), 1},
      {{"-c", "a", "stray"}, "", usage_error(found("stray"), config_usage), 1},
      {{"--", "register"}, "", usage_error(found("register"), program_usage), 1},
      {{"register", "-H", "h", "-c", "x.toml"}, "", usage_error(found("-c"), register_usage), 1},
      {{"register", "-H", "h", "--config", "x.toml"},
       "",
       usage_error(found("--config"), register_usage),
       1},
      {{"register", "-H", "h", "extra"}, "", usage_error(found("extra"), register_usage), 1},
      {{"register", "-H", "h", "help"}, "", usage_error(found("help"), register_usage), 1},
      {{"--confg", "x.toml"},
       "",
       usage_error(found("--confg") + "\n\tDid you mean --config?", config_usage),
       1},
      {{"--verison"},
       "",
       usage_error(found("--verison") + "\n\tDid you mean --version?", "quillpost --version"),
       1},
      {{"register", "--hots", "h"},
       "",
       usage_error(found("--hots") + "\n\tDid you mean --host?", register_usage),
       1},
      {{"regster"},
       "",
       usage_error("The subcommand 'regster' wasn't recognized\n\tDid you mean 'register'?",
                   program_usage),
       1},
      {{"-c", "a", "registe"},
       "",
       usage_error("The subcommand 'registe' wasn't recognized\n\tDid you mean 'register'?",
                   config_usage),
       1},
      {{"hlep"},
       "",
       usage_error("The subcommand 'hlep' wasn't recognized\n\tDid you mean 'help'?",
                   program_usage),
       1},
      {{"help", "foo"},
       "",
       usage_error("The subcommand 'foo' wasn't recognized", "quillpost help <subcommands>..."),
       1},
      {{"help", "register", "foo"},
       "",
       usage_error("The subcommand 'foo' wasn't recognized", "quillpost help <subcommands>..."),
       1},
  });
}

// The bytes are ill-formed in different ways: FF can never occur, C3 lacks its second byte, and ED
// A0 80 encodes a surrogate. A bad option value is an error once it is read, whereas a bad
// unexpected argument is still quoted, with U+FFFD for each ill-formed sequence, so FF FE shows
// two. In the last row --bogus comes first and is reported before the bad value of -c.
TEST(CommandLine, NonUtf8Arguments) {
  const std::string invalid = "Invalid UTF-8 was detected in one or more arguments";
  expect_cases({
      {{"-c", "bad\xff.toml"}, "", usage_error(invalid, config_usage), 1},
      {{"--config=\xc3"}, "", usage_error(invalid, config_usage), 1},
      {{"register", "-H", "https://\xed\xa0\x80"}, "", usage_error(invalid, register_usage), 1},
      // The registration path never reads the configuration option.
      {{"-c", "bad\xff.toml", "register", "-H", "h"},
       "",
       "Cannot build registration object: Http(\"builder error: relative URL without a base\")\n",
       101},
      {{"\xff\xfe"}, "", usage_error(found("\uFFFD\uFFFD"), program_usage), 1},
      {{"--bogus\xff", "-c", "\xff"}, "", usage_error(found("--bogus\uFFFD"), program_usage), 1},
  });
}

// Each job ends here with its own first failure, which shows which job the
// command line chose and with which value.
TEST(CommandLine, ChoosesTheJob) {
  // The failure of the run without a subcommand, which opens its config file first. The path
  // stands in the message unquoted, so an empty one leaves two blanks in a row.
  const auto relay = [](std::string_view path) {
    return fmt::format("Cannot open config file {}: No such file or directory (os error 2)\n",
                       path);
  };
  // Rows with this text hold only on a machine that has no file at the default path.
  const std::string default_path = relay("/usr/local/etc/quillpost.toml");
  const std::string registration =
      "Cannot build registration object: Http(\"builder error: relative URL without a base\")\n";
  // An option given with an empty value differs from one left out: "-c" with "" tries to open the
  // empty path, not the default one, and "-H" with "" satisfies the required host and fails later,
  // while building the registration. The config path given before register has no effect on that
  // outcome.
  expect_cases({
      {{}, "", default_path, 101},
      {{"-c", "/nonexistent/x.toml"}, "", relay("/nonexistent/x.toml"), 101},
      {{"-c", ""}, "", relay(""), 101},
      {{"--config="}, "", relay(""), 101},
      {{"--"}, "", default_path, 101},
      {{"-c", "/nonexistent", "register", "-H", "x"}, "", registration, 101},
      // The host reaches the registration with its blanks.
      {{"register", "--host=  http://127.0.0.1:1  "},
       "",
       "Cannot build registration object: Http(\"builder error: invalid port number\")\n",
       101},
      {{"register", "-H", ""}, "", registration, 101},
  });
}

// Only argv[0] changes here. Usage lines and subcommand titles follow its last component, "qp",
// while the program's own title stays "quillpost", as the first and third rows show.
TEST(CommandLine, UsageLinesUseTheStartedFileName) {
  const std::string started_as = "/usr/local/bin/qp";
  // Has no status member, because the rows mix successful requests and usage errors and just their
  // texts are compared.
  struct Row {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  };
  // The expected help swaps the heading and usage line and takes the rest, from "FLAGS:" on, out
  // of the shared strings.
  const Row rows[] = {
      {{"-V"}, "quillpost 0.2.1\n", ""},
      {{"register", "-V"}, "qp-register 0.2.1\n", ""},
      {{"--help"},
       "quillpost 0.2.1\nA Twitter to Mastodon bot\n\nUSAGE:\n    qp [OPTIONS] "
       "[SUBCOMMAND]\n\n" +
           program_help.substr(program_help.find("FLAGS:")),
       ""},
      {{"help", "register"},
       "qp-register 0.2.1\nCommand to register to a Mastodon Instance\n\n"
       "USAGE:\n    qp register --host <HOST>\n\n" +
           register_help.substr(register_help.find("FLAGS:")),
       ""},
      {{"register"},
       "",
       usage_error("The following required arguments were not provided:\n    --host <HOST>",
                   "qp register --host <HOST>")},
      {{"help", "foo"},
       "",
       usage_error("The subcommand 'foo' wasn't recognized", "qp help <subcommands>...")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    const auto result = run_from_build_dir(row.args, started_as);
    EXPECT_EQ(result.out, row.out);
    EXPECT_EQ(result.err, row.err);
  }
}

// A failed write must not pass as success: requests that otherwise exit with 0 end with 101 here.
// The three argument lists cover program help, version and subcommand help.
TEST(CommandLine, ClosedStandardOutputIsFatal) {
  for (const auto& args : {std::vector<std::string>{"--help"}, {"-V"}, {"help", "register"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    RunOptions options;
    options.close_stdout = true;
    const auto result = run_quillpost(args, options);
    EXPECT_EQ(result.err, "failed printing to stdout: Broken pipe (os error 32)\n");
    EXPECT_EQ(result.status, 101);
  }
}

// Runs the program with its standard error on a pseudo-terminal and TERM as
// given (unset for none); returns what the terminal received.
std::string stderr_on_terminal(const std::vector<std::string>& args,
                               const std::optional<std::string>& term) {
  std::vector<std::string> env;
  // Copies the environment without TERM, so that the child sees the value asked for below, or
  // none, and not the one of the shell that runs the tests.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!std::string_view(*entry).starts_with("TERM=")) env.emplace_back(*entry);
  }
  if (term) env.push_back("TERM=" + *term);
  // A bare name without a directory gives the usage lines the same "quillpost" as program_usage.
  std::vector<std::string> argv{"quillpost"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> argv_pointers;
  // The pointers refer into the strings of argv, so argv must not change or go away before execve;
  // env is used the same way. Building both lists before the fork also spares the child any
  // allocation.
  for (auto& arg : argv) argv_pointers.push_back(arg.data());
  // execve finds the end of the list by this null pointer, and that of the environment likewise.
  argv_pointers.push_back(nullptr);
  std::vector<char*> env_pointers;
  for (auto& entry : env) env_pointers.push_back(entry.data());
  env_pointers.push_back(nullptr);

  int terminal = -1;
  int child_side = -1;
  if (openpty(&terminal, &child_side, nullptr, nullptr, nullptr) != 0) {
    ADD_FAILURE() << "openpty failed";
    return "";
  }
  termios raw{};
  // The mode is set before the fork, so the first byte the child writes already passes through
  // unchanged.
  tcgetattr(child_side, &raw);
  cfmakeraw(&raw);  // no "\r\n" for "\n"
  tcsetattr(child_side, TCSANOW, &raw);
  const pid_t pid = fork();
  // Between fork and execve the child makes plain system calls only, as a fork from a process with
  // several threads requires.
  if (pid == 0) {
    // Standard output goes elsewhere, so the terminal receives nothing but standard error.
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(child_side, STDERR_FILENO);
    execve(QUILLPOST_BINARY, argv_pointers.data(), env_pointers.data());
    // Reached only when execve fails. _exit skips the exit handlers and buffered output inherited
    // from the test process, and 127 makes the status check below fail.
    _exit(127);
  }
  // While the parent held this side open, the read loop would not see the end after the child's
  // exit.
  close(child_side);
  std::string received;
  char buffer[4096];
  for (;;) {
    // Everything is read before waitpid, since a child blocked on a full terminal buffer would
    // never exit.
    const ssize_t got = read(terminal, buffer, sizeof buffer);
    if (got > 0) {
      received.append(buffer, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;  // EIO once the child has closed its side
    }
  }
  close(terminal);
  int status = 0;
  waitpid(pid, &status, 0);
  // Ties this helper to command lines that end in a usage error, whose status is 1.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  return received;
}

// Covers both conditions for colour: standard error is a terminal, and TERM is not "dumb". A
// missing TERM still gives colour.
TEST(CommandLine, UsageErrorsAreColouredOnATerminalUnlessTermIsDumb) {
  // Bold red marks the label, yellow the faulty word, green what to try. The quotes stay outside
  // the coloured parts, and the text without its escape sequences equals plain.
  const std::string coloured =
      "\x1b[1;31merror:\x1b[0m The subcommand '\x1b[33mregster\x1b[0m' wasn't recognized\n"
      "\tDid you mean '\x1b[32mregister\x1b[0m'?\n\n"
      "USAGE:\n    quillpost [OPTIONS] [SUBCOMMAND]\n\n"
      "For more information try \x1b[32m--help\x1b[0m\n";
  const std::string plain = usage_error(
      "The subcommand 'regster' wasn't recognized\n\tDid you mean 'register'?", program_usage);
  EXPECT_EQ(stderr_on_terminal({"regster"}, "xterm-256color"), coloured);
  EXPECT_EQ(stderr_on_terminal({"regster"}, std::nullopt), coloured);
  EXPECT_EQ(stderr_on_terminal({"regster"}, "dumb"), plain);
  // Here TERM would allow colour, but run_quillpost captures standard error instead of showing it
  // on a terminal, so the text stays plain.
  RunOptions xterm;
  xterm.env["TERM"] = "xterm";
  EXPECT_EQ(run_quillpost({"regster"}, xterm).err, plain);
}

}  // namespace
}  // namespace quillpost::test
