/*
 * Turns process arguments into matches, or into the text that ends the run instead. The program
 * definition first gets its built-in entries, then a parser walks the arguments from left to
 * right; on meeting a subcommand it hands the shared position to a nested parser, which takes the
 * rest. Help texts, version texts and usage errors travel alike, as the error side of each step,
 * and become the public outcome at the end. Required options, missing values and repeats are
 * checked after the walk, the inner command before the outer, so an unknown argument is reported
 * ahead of them.
 */
#include "quillpost/cli/parse.hpp"

#include <algorithm>
#include <expected>
#include <set>
#include <vector>

#include "quillpost/cli/help.hpp"
#include "quillpost/cli/similarity.hpp"
#include "quillpost/utf8.hpp"

namespace quillpost::cli {

namespace {

// What ends the parse before the arguments are all matched.
using Stop = std::variant<InfoText, UsageError>;

template <typename T>
using Step = std::expected<T, Stop>;

// Matches the arguments of one command, from position onwards; a subcommand
// takes over the rest of the arguments with a parser of its own.
class CommandParser {
 public:
  // The command, the arguments and the position are held by reference or view and must outlive the
  // parser.
  CommandParser(const CommandDefinition& command, CommandPath path,
                std::span<const std::string> args, std::size_t& position)
      : command_(command), path_(std::move(path)), args_(args), position_(position) {}

  // Runs once per parser, because success moves matches_ out.
  [[nodiscard]] Step<CommandLineMatches> run();

 private:
  [[nodiscard]] Step<void> parse_long(std::string_view arg);
  [[nodiscard]] Step<void> parse_short(std::string_view arg);
  [[nodiscard]] Step<void> take_flag(const OptionDefinition& flag);
  void take_option(const OptionDefinition& option, std::optional<std::string_view> attached);
  [[nodiscard]] Step<void> validate() const;
  [[nodiscard]] Stop help_subcommand() const;

  [[nodiscard]] const OptionDefinition* find_long(std::string_view name) const;
  [[nodiscard]] const OptionDefinition* find_short(char32_t letter) const;
  [[nodiscard]] const CommandDefinition* find_subcommand(const CommandDefinition& command,
                                                         std::string_view name) const;
  [[nodiscard]] std::set<std::string> given_names() const;
  [[nodiscard]] std::string usage() const { return error_usage(command_, path_, given_names()); }

  const CommandDefinition& command_;
  CommandPath path_;
  std::span<const std::string> args_;
  // Shared with the nested parser, which goes on where its parent stopped.
  std::size_t& position_;
  CommandLineMatches matches_;
  const OptionDefinition* pending_ = nullptr;  // an option that still waits for its value
  bool after_separator_ = false;               // "--" was seen
};

Step<CommandLineMatches> CommandParser::run() {
  const CommandDefinition* subcommand = nullptr;
  while (position_ < args_.size()) {
    // The position moves on before the word is handled, so a nested parser or the help lookup
    // starts at the word after it.
    const std::string& arg = args_[position_++];
    // A lone "-" is a word (by convention standard input); anything else starting with "-" is an
    // option.
    const bool is_option = arg.starts_with('-') && arg.size() > 1;
    // Tested first, so an option that waits for a value does not take "--" as that value. Nothing
    // after the separator can match: each later word, even a second "--", ends in the unknown
    // argument error below.
    if (!after_separator_ && arg == "--") {
      after_separator_ = true;
      continue;
    }
    if (!after_separator_) {
      // A waiting option has first claim on a plain word: in `-c run`, with c taking a value,
      // "run" is that value even if a subcommand has the same name.
      if (pending_ == nullptr) {
        if (const auto* found = find_subcommand(command_, arg)) {
          if (found->is_help_subcommand) return std::unexpected(help_subcommand());
          subcommand = found;
          break;
        }
      }
      // Comes before the waiting value, so "-x" is read as an option there too. A value with a
      // leading dash has to be attached, as in --name=-x.
      if (is_option) {
        if (auto step = arg.starts_with("--") ? parse_long(arg) : parse_short(arg); !step) {
          return std::unexpected(std::move(step.error()));
        }
        continue;
      }
      if (pending_ != nullptr) {
        matches_.options[pending_->name].values.push_back(arg);
        pending_ = nullptr;
        continue;
      }
      // The word fits nothing. If it is close to a subcommand name it is reported as a mistyped
      // subcommand, otherwise as an unknown argument.
      std::vector<std::string> names;
      for (const auto& candidate : command_.subcommands) names.push_back(candidate.name);
      if (const auto suggestion = closest_name(lossy_utf8(arg), names)) {
        return std::unexpected(invalid_subcommand_error(lossy_utf8(arg), *suggestion, usage()));
      }
    }
    return std::unexpected(unknown_argument_error(lossy_utf8(arg), std::nullopt, usage()));
  }

  if (subcommand != nullptr) {
    CommandParser parser(*subcommand, path_.child(subcommand->name), args_, position_);
    auto sub_matches = parser.run();
    if (!sub_matches) return std::unexpected(std::move(sub_matches.error()));
    matches_.subcommand = std::make_unique<SubcommandMatches>(
        SubcommandMatches{subcommand->name, std::move(*sub_matches)});
  }
  // Reached only when the subcommand, if any, has parsed and passed its own checks.
  if (auto valid = validate(); !valid) return std::unexpected(std::move(valid.error()));
  // The usage line lists the names given so far, so it is built before matches_ is moved away. The
  // move is spelled out because a member is not moved by a plain return.
  matches_.usage = usage();
  return std::move(matches_);
}

// For --out=a=b the name is "out" and the attached part "=a=b", from which take_option strips the
// leading "=". An argument of dashes alone, such as "---", has no other character; the search
// result is clamped to the size, which leaves an empty name that find_long never matches.
Step<void> CommandParser::parse_long(std::string_view arg) {
  // Every leading "-" belongs to the form; the name ends at the first "=".
  std::string_view body = arg.substr(std::min(arg.find_first_not_of('-'), arg.size()));
  std::optional<std::string_view> attached;
  if (const auto equals = body.find('='); equals != std::string_view::npos) {
    attached = body.substr(equals);
    body = body.substr(0, equals);
  }
  if (const auto* option = find_long(body)) {
    if (!option->settings.takes_value) return take_flag(*option);  // a value after "=" is ignored
    take_option(*option, attached);
    return {};
  }

  // Flags come before options among the candidates, so a tie goes to a flag.
  std::vector<std::string> longs;
  // The negation binds before the comparison: the first pass collects the options without a value,
  // the second those with one.
  for (const bool flags : {true, false}) {
    for (const auto& option : command_.options) {
      if (!option.settings.takes_value == flags && !option.settings.long_name.empty()) {
        longs.push_back(option.settings.long_name);
      }
    }
  }
  const std::string word = lossy_utf8(body);
  const auto suggestion = closest_name(word, longs);
  // The usage line shows the suggested option as though it had been given.
  auto shown = given_names();
  // The lookup cannot come back null, since the suggestion was picked from the long names of these
  // same options.
  if (suggestion) shown.insert(find_long(*suggestion)->name);
  return std::unexpected(
      unknown_argument_error("--" + word, suggestion, error_usage(command_, path_, shown)));
}

// Letters are read one after another until one takes a value. With v a flag and c taking a value,
// -vcFILE counts v, then stands at offset 2, and "FILE" goes to c.
Step<void> CommandParser::parse_short(std::string_view arg) {
  const std::string_view letters = arg.substr(1);
  for (std::size_t offset = 0; offset < letters.size();) {
    // Decoded rather than read as a byte, so that the error can show a whole character.
    const auto letter = decode_utf8(letters, offset);
    offset += letter.length;
    const auto* option = find_short(letter.code_point);
    if (option == nullptr) {
      std::string shown = "-";
      append_utf8(shown, letter.code_point);
      return std::unexpected(unknown_argument_error(shown, std::nullopt, usage()));
    }
    if (option->settings.takes_value) {
      // The rest of the argument, if any, is the value: -cFILE, -c=FILE.
      take_option(*option,
                  offset < letters.size() ? std::optional(letters.substr(offset)) : std::nullopt);
      return {};
    }
    if (auto step = take_flag(*option); !step) return step;
  }
  return {};
}

// Help and version end the parse at once, before validate runs, so they work even when required
// options are absent.
Step<void> CommandParser::take_flag(const OptionDefinition& flag) {
  switch (flag.role) {
    case OptionRole::help_flag:
      return std::unexpected(InfoText{help_text(command_, path_)});
    case OptionRole::version_flag:
      return std::unexpected(InfoText{version_text(command_, path_)});
    case OptionRole::defined:
      break;
  }
  ++matches_.options[flag.name].occurrences;
  pending_ = nullptr;
  return {};
}

void CommandParser::take_option(const OptionDefinition& option,
                                std::optional<std::string_view> attached) {
  auto& matched = matches_.options[option.name];
  ++matched.occurrences;
  // The occurrence is counted before the value is known, so validate finds an entry for a waiting
  // option. pending_ points into the definition, whose options must stay in place during the
  // parse.
  if (!attached) {
    pending_ = &option;
    return;
  }
  // Every "=" at the start of an attached value belongs to the option's form.
  const auto start = attached->find_first_not_of('=');
  // For --name= only "=" is attached, and the value is the empty string; the npos test keeps
  // substr from throwing.
  matched.values.emplace_back(start == std::string_view::npos ? "" : attached->substr(start));
  pending_ = nullptr;
}

// Reports one kind of failure, in this order: required options that are missing, a last option
// without its value, then a repeated option. A required option given without a value has an entry,
// so it counts as lacking a value and not as missing.
Step<void> CommandParser::validate() const {
  std::vector<const OptionDefinition*> missing;
  for (const auto& option : command_.options) {
    if (option.settings.required && !matches_.options.contains(option.name)) {
      missing.push_back(&option);
    }
  }
  if (!missing.empty()) {
    // Sorted by name, so the message does not depend on the order of definition.
    std::ranges::sort(missing, {}, &OptionDefinition::name);
    std::vector<std::string> entries;
    for (const auto* option : missing) entries.push_back(usage_form(*option));
    return std::unexpected(missing_required_error(entries, usage()));
  }
  // In `-c a -c` the option waits again but already has a value, so it passes here and is reported
  // as repeated below.
  if (pending_ != nullptr && matches_.options.at(pending_->name).values.empty()) {
    return std::unexpected(requires_value_error(usage_form(*pending_), usage()));
  }
  for (const auto& [name, matched] : matches_.options) {
    if (matched.occurrences > 1) {
      for (const auto& option : command_.options) {
        if (option.name == name) {
          return std::unexpected(used_more_than_once_error(usage_form(option), usage()));
        }
      }
    }
  }
  return {};
}

// `help` [names...]: the help of the program or of the named subcommand.
Stop CommandParser::help_subcommand() const {
  const CommandDefinition* shown = &command_;
  CommandPath path = path_;
  for (std::size_t i = position_; i < args_.size(); ++i) {
    const auto* found = find_subcommand(*shown, args_[i]);
    if (found == nullptr) {
      // The usage line names the command that received `help`, not the deepest name reached.
      return unrecognized_subcommand_error(lossy_utf8(args_[i]), path_.bin_name());
    }
    if (shown != &command_) path = path.child(shown->name);
    shown = found;
  }
  if (shown == &command_) return InfoText{help_text(command_, path_)};
  path = path.child(shown->name);
  if (shown->is_help_subcommand) return InfoText{help_subcommand_help_text(*shown, path)};
  return InfoText{help_text(*shown, path)};
}

const OptionDefinition* CommandParser::find_long(std::string_view name) const {
  for (const auto& option : command_.options) {
    // An empty long name means the option has none. Without this test --=x, whose name part is
    // empty, would match such an option.
    if (!option.settings.long_name.empty() && option.settings.long_name == name) return &option;
  }
  return nullptr;
}

const OptionDefinition* CommandParser::find_short(char32_t letter) const {
  for (const auto& option : command_.options) {
    const char short_name = option.settings.short_name;
    // '\0' means no short name. The cast keeps a negative char from widening into a huge code
    // point.
    if (short_name != '\0' && static_cast<unsigned char>(short_name) == letter) return &option;
  }
  return nullptr;
}

const CommandDefinition* CommandParser::find_subcommand(const CommandDefinition& command,
                                                        std::string_view name) const {
  for (const auto& subcommand : command.subcommands) {
    if (subcommand.name == name) return &subcommand;
  }
  return nullptr;
}

std::set<std::string> CommandParser::given_names() const {
  std::set<std::string> names;
  for (const auto& [name, matched] : matches_.options) names.insert(name);
  return names;
}

}  // namespace

// Empty and "." components are passed over, so "build/quillpost/." still gives "quillpost". A
// final ".." is kept as the last component and then refused, so "a/.." does not give "a". At the
// last component end is clamped to the size, and end + 1 stops the loop.
std::optional<std::string> started_file_name(std::string_view path) {
  std::string_view last;
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view component = path.substr(start, end - start);
    if (!component.empty() && component != ".") last = component;
    start = end + 1;
  }
  if (last.empty() || last == ".." || !is_valid_utf8(last)) return std::nullopt;
  return std::string(last);
}

// The definition is taken by value, so the built-in entries go into a private copy; they must be
// added before the parser looks anything up.
ParseOutcome parse_command_line(CommandDefinition program, std::span<const std::string> args) {
  add_builtins(program);
  std::optional<std::string> started;
  if (!args.empty()) started = started_file_name(args.front());
  // Without a usable file name the program's own name stands in for it.
  CommandPath path{{started.value_or(program.name)}};
  // Skips the path of the process; with no arguments at all the walk ends at once.
  std::size_t position = args.empty() ? 0 : 1;
  auto matches = CommandParser(program, std::move(path), args, position).run();
  if (matches) return std::move(*matches);
  return std::visit([](auto&& stop) -> ParseOutcome { return std::move(stop); },
                    std::move(matches.error()));
}

}  // namespace quillpost::cli
