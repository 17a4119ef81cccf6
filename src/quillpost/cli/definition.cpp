/*
 * Builds command definitions as plain value trees, completes them with the parser's own flags and
 * help subcommand, and spells options for usage lines. Options and subcommands are moved into
 * their parent, so a subcommand should be complete before it is attached. The built-ins come last,
 * because they yield to names and letters the command has already taken.
 */
#include "quillpost/cli/definition.hpp"

#include <algorithm>
#include <utility>

namespace quillpost::cli {

CommandDefinition define_command(std::string name) {
  CommandDefinition command;
  command.name = std::move(name);
  return command;
}

OptionDefinition define_option(std::string name, OptionSettings settings) {
  return {std::move(name), std::move(settings), OptionRole::defined};
}

// Duplicate names or letters are not checked here.
void attach_option(CommandDefinition& command, OptionDefinition option) {
  command.options.push_back(std::move(option));
}

void attach_subcommand(CommandDefinition& command, CommandDefinition subcommand) {
  command.subcommands.push_back(std::move(subcommand));
}

namespace {

bool has_long(const CommandDefinition& command, std::string_view long_name) {
  return std::ranges::any_of(command.options, [&](const OptionDefinition& option) {
    return option.settings.long_name == long_name;
  });
}

bool has_short(const CommandDefinition& command, char short_name) {
  return std::ranges::any_of(command.options, [&](const OptionDefinition& option) {
    return option.settings.short_name == short_name;
  });
}

// A flag of the parser's own; its short form only when the command left that letter free.
void add_builtin_flag(CommandDefinition& command, std::string name, char short_name,
                      std::string help, OptionRole role) {
  // A command's own option with this long name replaces the built-in entirely, including its short
  // form and role.
  if (has_long(command, name)) return;
  OptionSettings settings;
  settings.short_name = has_short(command, short_name) ? '\0' : short_name;
  settings.long_name = name;
  settings.help = std::move(help);
  command.options.push_back({std::move(name), std::move(settings), role});
}

}  // namespace

// Call once per tree: a second call would find the flags present but append another help
// subcommand.
void add_builtins(CommandDefinition& command) {
  // Runs before the help subcommand is appended, so that subcommand gets no flags of its own and
  // the vector does not grow while it is being walked.
  for (auto& subcommand : command.subcommands) add_builtins(subcommand);
  add_builtin_flag(command, "help", 'h', "Prints help information", OptionRole::help_flag);
  add_builtin_flag(command, "version", 'V', "Prints version information", OptionRole::version_flag);
  if (!command.subcommands.empty()) {
    CommandDefinition help = define_command("help");
    help.description = "Prints this message or the help of the given subcommand(s)";
    help.is_help_subcommand = true;
    command.subcommands.push_back(std::move(help));
  }
}

// Expects at least one of the two forms to exist. A long name "config" with value name
// "CONFIG_FILE" gives "--config <CONFIG_FILE>"; a short-only flag gives "-c".
std::string usage_form(const OptionDefinition& option) {
  const auto& settings = option.settings;
  std::string form = settings.long_name.empty() ? std::string{'-', settings.short_name}
                                                : "--" + settings.long_name;
  if (settings.takes_value) {
    form += " <";
    form += settings.value_name.empty() ? option.name : settings.value_name;
    form += '>';
  }
  return form;
}

}  // namespace quillpost::cli
