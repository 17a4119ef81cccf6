/*
 * Renders help, version and usage texts from a command definition and the path that led to it.
 * Help is a head with the usage line, followed by the sections that have entries; each section
 * measures its longest name first and then pads and wraps against that width. The definition is
 * only read, and the sorted lists hold pointers into it, so it must stay unchanged while a text is
 * built. Built-in flags show up in the help only if they were added to the definition beforehand.
 */
#include "quillpost/cli/help.hpp"

#include <algorithm>
#include <tuple>

#include "quillpost/utf8.hpp"

namespace quillpost::cli {

namespace {

// Help texts that would reach this column are wrapped at word boundaries.
constexpr std::size_t help_width = 120;

// Counts code points rather than bytes, so that accented letters do not upset the alignment.
std::size_t text_width(std::string_view text) { return code_points(text).size(); }

std::string join(const std::vector<std::string>& names, char separator) {
  std::string result;
  for (const auto& name : names) {
    if (!result.empty()) result += separator;
    result += name;
  }
  return result;
}

// The name on the first line of help and in the version line.
std::string title(const CommandDefinition& command, const CommandPath& path) {
  // At the top the defined name is used, even if the program was started under another file name;
  // {"qp", "register"} gives "qp-register".
  return path.names.size() <= 1 ? command.name : join(path.names, '-');
}

// Greedy word wrap; a word longer than width stands on a line of its own.
std::vector<std::string> wrap_words(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t start = 0;
  // The test includes the end position, so an empty text still gives one empty line. Runs of
  // blanks yield empty words, which keeps inner blanks as they were unless a break falls there.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    const std::string_view word = text.substr(start, end - start);
    // The 1 is the blank before the word: at width 9, "one two" plus "three" would take 13
    // columns, so "three" starts a new line.
    if (!line.empty() && text_width(line) + 1 + text_width(word) > width) {
      lines.push_back(std::move(line));
      line.clear();
    } else if (!line.empty()) {
      line += ' ';
    }
    line += word;
    start = end + 1;
  }
  lines.push_back(std::move(line));
  return lines;
}

// Writes help after an entry; help_indent is where continuation lines start.
void append_help(std::string& out, const std::string& help, std::size_t longest,
                 std::size_t help_indent) {
  // For options this is the column where help starts: 4 of indent, 4 for "-c, ", the longest form
  // and a gap of 4. Subcommand help starts 4 columns earlier but is wrapped by the same sum.
  const std::size_t taken = longest + 12;
  // When the names alone pass the limit, the help is written unwrapped; this also keeps the
  // subtraction below from wrapping around. With a longest form of 22, 34 columns are taken, so up
  // to 86 columns of help fit on one line.
  if (taken + text_width(help) < help_width || taken > help_width) {
    out += help;
    return;
  }
  const auto lines = wrap_words(help, help_width - taken);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n' + std::string(help_indent, ' ');
    out += lines[i];
  }
}

bool is_flag(const OptionDefinition& option) { return !option.settings.takes_value; }

// Splits the options by whether they take a value, as flags and valued options have separate
// sections. The pointers are borrowed from the command.
std::vector<const OptionDefinition*> sorted_options(const CommandDefinition& command, bool flags) {
  std::vector<const OptionDefinition*> result;
  for (const auto& option : command.options) {
    if (is_flag(option) == flags) result.push_back(&option);
  }
  std::ranges::sort(result, [](const OptionDefinition* a, const OptionDefinition* b) {
    // The name settles equal display orders, so options left at the default order come out
    // alphabetically.
    return std::tie(a->settings.display_order, a->name) <
           std::tie(b->settings.display_order, b->name);
  });
  return result;
}

// Entries "    -c, --config <CONFIG_FILE>    help", help texts aligned four
// columns after the longest usage form.
std::string option_section(const std::vector<const OptionDefinition*>& options) {
  std::size_t longest = 2;
  for (const auto* option : options) longest = std::max(longest, text_width(usage_form(*option)));
  std::string out;
  for (const auto* option : options) {
    const auto& settings = option->settings;
    if (!out.empty()) out += '\n';
    out += "    ";
    // Four blanks stand in for "-c, ", which lines up long names with and without a short form.
    out += settings.short_name != '\0' ? std::string{'-', settings.short_name} : "    ";
    const bool has_long = !settings.long_name.empty();
    if (has_long) {
      if (settings.short_name != '\0') out += ", ";
      out += "--" + settings.long_name;
    }
    if (settings.takes_value) {
      out += " <" + (settings.value_name.empty() ? option->name : settings.value_name) + ">";
    }
    // The usage form leaves out the short name when a long one exists, so a short-only option has
    // used 4 columns fewer and needs 8 blanks instead of 4. Both cases end at column longest + 12.
    out += std::string(longest - text_width(usage_form(*option)) + (has_long ? 4 : 8), ' ');
    append_help(out, settings.help, longest, longest + 12);
  }
  return out;
}

std::string subcommand_section(const CommandDefinition& command) {
  std::vector<const CommandDefinition*> subcommands;
  std::size_t longest = 2;
  for (const auto& subcommand : command.subcommands) {
    subcommands.push_back(&subcommand);
    longest = std::max(longest, text_width(subcommand.name));
  }
  // Sorting by name places the added help subcommand among the others instead of last.
  std::ranges::sort(subcommands, {}, &CommandDefinition::name);
  std::string out;
  for (const auto* subcommand : subcommands) {
    if (!out.empty()) out += '\n';
    out += "    " + subcommand->name;
    out += std::string(longest + 4 - text_width(subcommand->name), ' ');
    append_help(out, subcommand->description, longest, longest + 8);
  }
  return out;
}

std::string help_head(const CommandDefinition& command, const CommandPath& path,
                      const std::string& usage) {
  std::string out = title(command, path) + " " + command.version + "\n";
  if (!command.description.empty()) out += command.description + "\n";
  out += "\nUSAGE:\n    " + usage + "\n\n";
  return out;
}

// Looks up by the option's key, which may differ from its long name; null when the command has no
// such option.
const OptionDefinition* find_option(const CommandDefinition& command, const std::string& name) {
  for (const auto& option : command.options) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

}  // namespace

std::string CommandPath::bin_name() const { return join(names, ' '); }

CommandPath CommandPath::child(const std::string& name) const {
  CommandPath path = *this;
  path.names.push_back(name);
  return path;
}

std::string help_text(const CommandDefinition& command, const CommandPath& path) {
  std::vector<std::string> sections;
  if (const auto flags = sorted_options(command, true); !flags.empty()) {
    sections.push_back("FLAGS:\n" + option_section(flags));
  }
  if (const auto options = sorted_options(command, false); !options.empty()) {
    sections.push_back("OPTIONS:\n" + option_section(options));
  }
  if (!command.subcommands.empty()) {
    sections.push_back("SUBCOMMANDS:\n" + subcommand_section(command));
  }
  std::string out = help_head(command, path, help_usage(command, path));
  for (std::size_t i = 0; i < sections.size(); ++i) {
    if (i > 0) out += "\n\n";
    out += sections[i];
  }
  return out + "\n";
}

std::string help_subcommand_help_text(const CommandDefinition& help, const CommandPath& path) {
  return help_head(help, path, path.bin_name() + " [subcommand]...") +
         "ARGS:\n    <subcommand>...    The subcommand whose help message to display\n";
}

std::string version_text(const CommandDefinition& command, const CommandPath& path) {
  return title(command, path) + " " + command.version + "\n";
}

std::string help_usage(const CommandDefinition& command, const CommandPath& path) {
  std::string usage = path.bin_name();
  // Built-in flags are left out, so a command with just help and version shows no "[FLAGS]".
  const auto optional_defined = [&](bool flags) {
    return std::ranges::any_of(command.options, [&](const OptionDefinition& option) {
      return option.role == OptionRole::defined && is_flag(option) == flags &&
             !option.settings.required;
    });
  };
  if (optional_defined(true)) usage += " [FLAGS]";
  if (optional_defined(false)) usage += " [OPTIONS]";
  std::vector<const OptionDefinition*> required;
  for (const auto& option : command.options) {
    if (option.settings.required) required.push_back(&option);
  }
  std::ranges::sort(required, {}, &OptionDefinition::name);
  // Required options are spelled out in order of name: a required "host" gives "quillpost register
  // --host <HOST>".
  for (const auto* option : required) usage += " " + usage_form(*option);
  if (!command.subcommands.empty()) usage += " [SUBCOMMAND]";
  return usage;
}

// Names the command does not know are ignored, and if nothing but required options was given, the
// help usage is returned. Given an optional "config", the line becomes "quillpost --config
// <CONFIG_FILE>", without the "[SUBCOMMAND]" mark.
std::string error_usage(const CommandDefinition& command, const CommandPath& path,
                        const std::set<std::string>& present) {
  // Required options are listed anyway; flags and optional options only when given.
  std::set<std::string> listed;
  for (const auto& name : present) {
    const auto* option = find_option(command, name);
    if (option != nullptr && !option->settings.required) listed.insert(name);
  }
  if (listed.empty()) return help_usage(command, path);
  for (const auto& option : command.options) {
    if (option.settings.required) listed.insert(option.name);
  }
  std::string usage = path.bin_name();
  // The lookup cannot give null here, because each listed name was found in this command or taken
  // from its options. The set puts them in order of name.
  for (const auto& name : listed) usage += " " + usage_form(*find_option(command, name));
  return usage;
}

}  // namespace quillpost::cli
