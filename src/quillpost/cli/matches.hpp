// The parse result: what the command line held, looked up by option name.
#pragma once

#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillpost/cli/usage_error.hpp"

namespace quillpost::cli {

struct SubcommandMatches;

struct MatchedOption {
  int occurrences = 0;
  std::vector<std::string> values;  // as given: operating-system strings, not necessarily UTF-8
};

struct CommandLineMatches {
  std::map<std::string, MatchedOption, std::less<>> options;  // only options that were given
  std::unique_ptr<SubcommandMatches> subcommand;
  std::string usage;  // the usage line of this command with the given options, for late errors
};

struct SubcommandMatches {
  std::string name;
  CommandLineMatches matches;
};

// The subcommand on the command line with its own matches, or null when there was none.
[[nodiscard]] const SubcommandMatches* matched_subcommand(const CommandLineMatches& matches);

// The option's first value, or none when the option was not given; a value
// that is not UTF-8 is a usage error ("Invalid UTF-8 was detected ...").
// The text is borrowed from matches.
[[nodiscard]] std::expected<std::optional<std::string_view>, UsageError> option_value(
    const CommandLineMatches& matches, std::string_view name);

}  // namespace quillpost::cli
