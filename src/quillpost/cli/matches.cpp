/*
 * Reads parse results by name, checking a value's encoding when it is asked for rather than during
 * the lookup of other options.
 */
#include "quillpost/cli/matches.hpp"

#include "quillpost/utf8.hpp"

namespace quillpost::cli {

const SubcommandMatches* matched_subcommand(const CommandLineMatches& matches) {
  return matches.subcommand.get();
}

std::expected<std::optional<std::string_view>, UsageError> option_value(
    const CommandLineMatches& matches, std::string_view name) {
  const auto found = matches.options.find(name);
  if (found == matches.options.end() || found->second.values.empty()) return std::nullopt;
  const std::string& value = found->second.values.front();
  // The usage line stored with the matches lets this late error show it without the command
  // definition.
  if (!is_valid_utf8(value)) return std::unexpected(invalid_utf8_error(matches.usage));
  return std::string_view(value);
}

}  // namespace quillpost::cli
