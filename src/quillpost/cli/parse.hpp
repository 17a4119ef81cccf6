// Matching the process arguments against a command definition.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "quillpost/cli/definition.hpp"
#include "quillpost/cli/matches.hpp"
#include "quillpost/cli/usage_error.hpp"

namespace quillpost::cli {

// A help or version text: the caller prints it on standard output and ends the
// run with info_exit_status.
struct InfoText {
  std::string text;
};

inline constexpr int info_exit_status = 0;

// The matches when the arguments fit the definition, otherwise what to print
// instead: a help or version text, or a usage error.
using ParseOutcome = std::variant<CommandLineMatches, InfoText, UsageError>;

// Matches args (args[0] is the path the process was started under) against
// program, after adding the parser's help and version flags and `help` subcommand.
[[nodiscard]] ParseOutcome parse_command_line(CommandDefinition program,
                                              std::span<const std::string> args);

// The last path component of path when it is a name and UTF-8 ("quillpost"
// for "./build/quillpost"); none for "", "/", "." or "..".
[[nodiscard]] std::optional<std::string> started_file_name(std::string_view path);

}  // namespace quillpost::cli
