// Help, version and usage texts.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "quillpost/cli/definition.hpp"

namespace quillpost::cli {

// Where a command stands: the file name the process was started under,
// then the subcommands down to it ({"quillpost"}, {"qp", "register"}).
struct CommandPath {
  std::vector<std::string> names;

  // The names joined by blanks; usage lines start with it.
  [[nodiscard]] std::string bin_name() const;
  // path + name: the path of a subcommand of this command.
  [[nodiscard]] CommandPath child(const std::string& name) const;
};

// The command's help: name and version, description, usage, then the FLAGS,
// OPTIONS and SUBCOMMANDS sections, ending with a line end.
[[nodiscard]] std::string help_text(const CommandDefinition& command, const CommandPath& path);

// The help of the `help` subcommand itself ("help help").
[[nodiscard]] std::string help_subcommand_help_text(const CommandDefinition& help,
                                                    const CommandPath& path);

// "<name> <version>" and a line end; below the top the name is the path joined by "-".
[[nodiscard]] std::string version_text(const CommandDefinition& command, const CommandPath& path);

// The usage line of the help: the path, " [FLAGS]" and " [OPTIONS]" when
// optional ones exist, the required options, and " [SUBCOMMAND]".
[[nodiscard]] std::string help_usage(const CommandDefinition& command, const CommandPath& path);

// The usage line of an error: the help usage when none of the present options
// counts, otherwise the path with the required and the present options (by name).
// present: the names of the options on the command line.
[[nodiscard]] std::string error_usage(const CommandDefinition& command, const CommandPath& path,
                                      const std::set<std::string>& present);

}  // namespace quillpost::cli
