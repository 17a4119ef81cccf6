/*
 * Checks the command line parser in-process, on a small definition with one option and one
 * subcommand. The parse helper puts a program name in front and returns a ParseOutcome, which
 * holds matches, a help or version text, or a usage error; each test picks the alternative it
 * expects. Values are then read with option_value, a separate step that can fail by itself. The
 * other tests cover the layout of help, the name taken from the started path and the colours of
 * errors.
 */
#include "quillpost/cli/parse.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "quillpost/cli/definition.hpp"
#include "quillpost/cli/matches.hpp"

namespace quillpost::cli {
namespace {

// The program's command line, optionally with an extra flag.
CommandDefinition program(bool with_verbose_flag = false) {
  CommandDefinition quillpost = define_command("quillpost");
  quillpost.version = "0.2.1";
  quillpost.description = "A Twitter to Mastodon bot";
  attach_option(quillpost, define_option("config", {.short_name = 'c',
                                                    .long_name = "config",
                                                    .value_name = "CONFIG_FILE",
                                                    .help = "TOML config file",
                                                    .takes_value = true,
                                                    .display_order = 1}));
  // An option without takes_value acts as a flag. It is added on request because it changes the
  // usage line, which then lists [FLAGS].
  if (with_verbose_flag) {
    attach_option(
        quillpost,
        define_option("verbose", {.short_name = 'v', .long_name = "verbose", .help = "Says more"}));
  }
  CommandDefinition register_command = define_command("register");
  register_command.version = "0.2.1";
  register_command.description = "Command to register to a Mastodon Instance";
  attach_option(register_command, define_option("host", {.short_name = 'H',
                                                         .long_name = "host",
                                                         .value_name = "HOST",
                                                         .help = "Base URL",
                                                         .takes_value = true,
                                                         .required = true,
                                                         .display_order = 1}));
  // The subcommand is moved into its parent, so its options have to be attached before this line.
  attach_subcommand(quillpost, std::move(register_command));
  return quillpost;
}

// Takes args by value and inserts argv[0], so the tests list only what a user would type after the
// program name.
ParseOutcome parse(std::vector<std::string> args, bool with_verbose_flag = false) {
  args.insert(args.begin(), "quillpost");
  return parse_command_line(program(with_verbose_flag), args);
}

// Serves as the expected text in error tests and as the explanation after ASSERT_NE, where it is
// evaluated only on failure. Any outcome other than a usage error adds a failure of its own.
std::string error_text(const ParseOutcome& outcome) {
  if (const auto* error = std::get_if<UsageError>(&outcome)) return error->render(false);
  ADD_FAILURE() << "no usage error";
  return "";
}

// std::nullopt stands for an option that was not given, and an empty string for one given with an
// empty value; the two must not merge.
TEST(ParseCommandLine, ValueForms) {
  struct Row {
    std::vector<std::string> args;
    std::optional<std::string> config;
  };
  // The "=" is dropped only where it joins the value to the option: "--config=a=b" splits at the
  // first one and gives "a=b", while "=a" as an argument of its own is kept whole. After "-c" the
  // next argument is the value even when it is "-" or the name of a subcommand.
  const std::vector<Row> rows = {
      {{}, std::nullopt},
      {{"-c", "a.toml"}, "a.toml"},
      {{"-ca.toml"}, "a.toml"},
      {{"-c=a.toml"}, "a.toml"},
      {{"--config", "a.toml"}, "a.toml"},
      {{"--config=a.toml"}, "a.toml"},
      {{"--config=a=b"}, "a=b"},
      {{"-c==a"}, "a"},  // every "=" before the value belongs to the form
      {{"-c", "=a"}, "=a"},
      {{"-c", ""}, ""},
      {{"-c="}, ""},
      {{"--config="}, ""},
      {{"-c", "-"}, "-"},
      {{"-c", " spaced "}, " spaced "},
      {{"-c", "register"}, "register"},
      {{"-c", "a", "--"}, "a"},
      {{
           "--",
       },
       std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    const auto outcome = parse(row.args);
    const auto* matches = std::get_if<CommandLineMatches>(&outcome);
    ASSERT_NE(matches, nullptr) << error_text(outcome);
    EXPECT_EQ(matched_subcommand(*matches), nullptr);
    // Two layers: the outer one holds a value or the error of reading it, the inner one tells
    // whether the option was given at all.
    const auto config = option_value(*matches, "config");
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(*config, row.config);
  }
}

TEST(ParseCommandLine, RegisterGetsItsHostAsGiven) {
  const auto outcome = parse({"-c", "/nonexistent", "register", "--host", "  https://h.example/ "});
  const auto* matches = std::get_if<CommandLineMatches>(&outcome);
  ASSERT_NE(matches, nullptr) << error_text(outcome);
  const auto* subcommand = matched_subcommand(*matches);
  ASSERT_NE(subcommand, nullptr);
  EXPECT_EQ(subcommand->name, "register");
  EXPECT_EQ(option_value(subcommand->matches, "host").value(), "  https://h.example/ ");
  // Options belong to the level where they are defined: config was given to the program, so the
  // matches of the subcommand do not have it.
  EXPECT_EQ(option_value(subcommand->matches, "config").value(), std::nullopt);
}

// Parsing keeps raw bytes and succeeds; the UTF-8 check comes with option_value. This lets a
// caller ignore a bad value that it does not need.
TEST(ParseCommandLine, NonUtf8ValueFailsOnlyWhenRead) {
  const auto outcome = parse({"-c", "bad\xff.toml", "register", "-H", "h\xc3"});
  const auto* matches = std::get_if<CommandLineMatches>(&outcome);
  ASSERT_NE(matches, nullptr) << error_text(outcome);
  const std::string invalid = "error: Invalid UTF-8 was detected in one or more arguments\n\n";
  const auto config = option_value(*matches, "config");
  ASSERT_FALSE(config.has_value());
  EXPECT_EQ(config.error().render(false), invalid +
                                              "USAGE:\n    quillpost --config <CONFIG_FILE>\n\n"
                                              "For more information try --help\n");
  // The same kind of error carries the usage of its own level, here that of register.
  const auto host = option_value(matched_subcommand(*matches)->matches, "host");
  ASSERT_FALSE(host.has_value());
  EXPECT_EQ(host.error().render(false), invalid +
                                            "USAGE:\n    quillpost register --host <HOST>\n\n"
                                            "For more information try --help\n");
}

// In "-vcx.toml" the flag v takes nothing, so the parse goes on to c, which takes the rest of the
// argument, "x.toml", as its value.
TEST(ParseCommandLine, DefinedFlagsGroupWithOptionsAndCount) {
  const auto outcome = parse({"-vcx.toml"}, true);
  const auto* matches = std::get_if<CommandLineMatches>(&outcome);
  ASSERT_NE(matches, nullptr) << error_text(outcome);
  EXPECT_EQ(matches->options.at("verbose").occurrences, 1);
  EXPECT_EQ(option_value(*matches, "config").value(), "x.toml");

  // Two letters in one group count like two arguments, so the second v is a repetition.
  EXPECT_EQ(
      error_text(parse({"-vv"}, true)),
      "error: The argument '--verbose' was provided more than once, but cannot be used "
      "multiple times\n\nUSAGE:\n    quillpost --verbose\n\nFor more information try --help\n");
  // A flag's help stops the parse wherever it stands in a group.
  EXPECT_TRUE(std::holds_alternative<InfoText>(parse({"-vh"}, true)));
}

// The defined flag is listed between the built-in help and version, and it brings [FLAGS] into the
// usage line. Each section is aligned by itself: flags are padded to the width of "--verbose",
// options to their own longest entry.
TEST(HelpText, ListsDefinedFlagsFirstInUsageAndAligned) {
  const auto outcome = parse({"--help"}, true);
  EXPECT_EQ(std::get<InfoText>(outcome).text,
            "quillpost 0.2.1\n"
            "A Twitter to Mastodon bot\n\n"
            "USAGE:\n    quillpost [FLAGS] [OPTIONS] [SUBCOMMAND]\n\n"
            "FLAGS:\n"
            "    -h, --help       Prints help information\n"
            "    -v, --verbose    Says more\n"
            "    -V, --version    Prints version information\n\n"
            "OPTIONS:\n"
            "    -c, --config <CONFIG_FILE>    TOML config file\n\n"
            "SUBCOMMANDS:\n"
            "    help        Prints this message or the help of the given subcommand(s)\n"
            "    register    Command to register to a Mastodon Instance\n");
}

TEST(HelpText, WrapsHelpThatWouldReach120Columns) {
  CommandDefinition command = define_command("tool");
  command.version = "1";
  std::string words;
  for (int i = 0; i < 12; ++i) words += "wordy text ";  // 132 characters with the last blank
  // Leaves 131 characters, so the help ends with a word and not with a blank.
  words.pop_back();
  attach_option(command, define_option("input", {.short_name = 'i',
                                                 .long_name = "input",
                                                 .value_name = "FILE",
                                                 .help = words,
                                                 .takes_value = true}));
  const std::vector<std::string> args{"tool", "-h"};
  const std::string text = std::get<InfoText>(parse_command_line(command, args)).text;
  // The help column is 4 + "-i, " + "--input <FILE>" + 4 = 26; 94 columns are left.
  const std::string indent(26, ' ');
  // Eight pairs of 11 characters and "wordy" fill 93 of the 94 columns; " text" would need 98, so
  // it moves to the next line, indented to the help column.
  EXPECT_NE(text.find("    -i, --input <FILE>    wordy text wordy text wordy text wordy text wordy "
                      "text wordy text wordy text wordy text wordy\n" +
                      indent + "text wordy text wordy text wordy text\n"),
            std::string::npos)
      << text;
}

// A trailing "/" or "/." is skipped, so "dir/qp/." still gives "qp". A path that is empty, or ends
// in "..", or is just "/" or ".", has no file name, and a name that is not UTF-8 counts as none.
TEST(StartedFileName, IsTheLastPathComponent) {
  struct Row {
    std::string path;
    std::optional<std::string> name;
  };
  const Row rows[] = {
      {"quillpost", "quillpost"},  {"./build/quillpost", "quillpost"},
      {"/usr/local/bin/qp", "qp"}, {"dir/qp/", "qp"},
      {"dir/qp/.", "qp"},          {"my prog", "my prog"},
      {"", std::nullopt},          {"/", std::nullopt},
      {".", std::nullopt},         {"dir/..", std::nullopt},
      {"bad\xff", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(started_file_name(row.path), row.name);
  }
}

TEST(ParseCommandLine, ProgramNameStandsInForAMissingFileName) {
  // An empty argv[0] has no file name, so the title falls back to the name in the definition.
  const std::vector<std::string> no_name{"", "register", "-V"};
  EXPECT_EQ(std::get<InfoText>(parse_command_line(program(), no_name)).text,
            "quillpost-register 0.2.1\n");
  // Not even a program name is given; the result is ordinary matches, not an error.
  const std::vector<std::string> nothing;
  EXPECT_TRUE(std::holds_alternative<CommandLineMatches>(parse_command_line(program(), nothing)));
}

// The escape sequences surround the words and leave the quotes out. The misspelt option also shows
// that the usage line names the suggested option, --config, although it was never given.
TEST(UsageError, ColourMarksLabelArgumentAndNamesToTry) {
  const auto outcome = parse({"--confg"});
  EXPECT_EQ(std::get<UsageError>(outcome).render(true),
            "\x1b[1;31merror:\x1b[0m Found argument '\x1b[33m--confg\x1b[0m' which wasn't "
            "expected, or isn't valid in this context\n\tDid you mean \x1b[32m--config\x1b[0m?\n\n"
            "USAGE:\n    quillpost --config <CONFIG_FILE>\n\n"
            "For more information try \x1b[32m--help\x1b[0m\n");
}

}  // namespace
}  // namespace quillpost::cli
