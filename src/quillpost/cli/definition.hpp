// The command-line definition: commands, their options and their subcommands.
#pragma once

#include <string>
#include <vector>

namespace quillpost::cli {

// How an option is written and shown. A zero short_name or an empty long_name
// means that form does not exist.
struct OptionSettings {
  char short_name = '\0';
  std::string long_name{};
  std::string value_name{};  // shown as <value_name>; the option's name when empty
  std::string help{};
  bool takes_value = false;  // one value; otherwise the option is a flag
  bool required = false;
  int display_order = 999;  // help lists entries by display order, then by name
};

// What the parser does when it meets an option; only the parser adds the built-in ones.
enum class OptionRole { defined, help_flag, version_flag };

struct OptionDefinition {
  std::string name;  // the key of its value in the matches
  OptionSettings settings;
  OptionRole role = OptionRole::defined;
};

struct CommandDefinition {
  std::string name;
  std::string version;
  std::string description;
  std::vector<OptionDefinition> options;
  std::vector<CommandDefinition> subcommands;
  bool is_help_subcommand = false;  // the `help` subcommand the parser adds
};

// A command with its name and nothing else; the caller sets version and description.
[[nodiscard]] CommandDefinition define_command(std::string name);

[[nodiscard]] OptionDefinition define_option(std::string name, OptionSettings settings);

void attach_option(CommandDefinition& command, OptionDefinition option);

void attach_subcommand(CommandDefinition& command, CommandDefinition subcommand);

// Adds what the parser provides on its own: the help and version flags to
// every command, and the `help` subcommand to each command that has subcommands.
void add_builtins(CommandDefinition& command);

// The option's usage form: its long form (or short form when it has no long
// one) and, when it takes a value, a blank and <value name>.
[[nodiscard]] std::string usage_form(const OptionDefinition& option);

}  // namespace quillpost::cli
