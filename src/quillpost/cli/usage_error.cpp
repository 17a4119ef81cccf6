/*
 * Builds usage errors as lists of styled pieces and turns them into text. Each builder opens the
 * message with error_start, adds what is its own, and lets finish append the usage section and
 * wrap the list. Colour is decided only at rendering, so one error can serve a terminal or a plain
 * stream. Pieces are joined with nothing in between, so they carry their own spaces, quotes and
 * line breaks.
 */
#include "quillpost/cli/usage_error.hpp"

#include <unistd.h>

#include <cstdlib>

namespace quillpost::cli {

namespace {

std::string_view ansi_start(Style style) {
  switch (style) {
    case Style::error:
      return "\x1b[1;31m";
    case Style::warning:
      return "\x1b[33m";
    case Style::good:
      return "\x1b[32m";
    case Style::plain:
      break;
  }
  return "";
}

constexpr std::string_view ansi_reset = "\x1b[0m";

// "error:" and the start of the message; the rest follows in the caller's pieces.
std::vector<StyledPiece> error_start(std::string_view message) {
  // The space belongs to the plain piece and stays outside the styling.
  return {{Style::error, "error:"}, {Style::plain, " " + std::string(message)}};
}

// The usage section and the closing pointer to --help.
UsageError finish(std::vector<StyledPiece> pieces, std::string_view usage) {
  // Starts with the line breaks that end the message, so builders leave their last line open.
  pieces.push_back(
      {Style::plain, "\n\nUSAGE:\n    " + std::string(usage) + "\n\nFor more information try "});
  pieces.push_back({Style::good, "--help"});
  pieces.push_back({Style::plain, "\n"});
  return UsageError(std::move(pieces));
}

}  // namespace

std::string UsageError::render(bool colour) const {
  std::string text;
  for (const auto& piece : pieces_) {
    // Each styled piece closes with its own reset, so a style cannot run into the next piece.
    // Without colour the result is the bare texts in order.
    if (colour && piece.style != Style::plain) {
      text += ansi_start(piece.style);
      text += piece.text;
      text += ansi_reset;
    } else {
      text += piece.text;
    }
  }
  return text;
}

bool stderr_takes_colour() {
  // isatty also gives 0 when it fails, which then means no colour.
  if (isatty(STDERR_FILENO) == 0) return false;
  const char* term = std::getenv("TERM");
  // The null test comes first because a string_view must not be built from a null pointer.
  return term == nullptr || std::string_view(term) != "dumb";
}

UsageError requires_value_error(std::string_view argument, std::string_view usage) {
  auto pieces = error_start("The argument '");
  pieces.push_back({Style::warning, std::string(argument)});
  pieces.push_back({Style::plain, "' requires a value but none was supplied"});
  return finish(std::move(pieces), usage);
}

UsageError missing_required_error(const std::vector<std::string>& entries, std::string_view usage) {
  auto pieces = error_start("The following required arguments were not provided:");
  // Each entry gets a line of its own; the break and indent are a separate plain piece, so only
  // the entry is red. The parser calls this with at least one entry.
  for (const auto& entry : entries) {
    pieces.push_back({Style::plain, "\n    "});
    pieces.push_back({Style::error, entry});
  }
  return finish(std::move(pieces), usage);
}

UsageError used_more_than_once_error(std::string_view argument, std::string_view usage) {
  auto pieces = error_start("The argument '");
  pieces.push_back({Style::warning, std::string(argument)});
  pieces.push_back(
      {Style::plain, "' was provided more than once, but cannot be used multiple times"});
  return finish(std::move(pieces), usage);
}

UsageError unknown_argument_error(std::string_view argument,
                                  const std::optional<std::string>& suggested_long,
                                  std::string_view usage) {
  auto pieces = error_start("Found argument '");
  pieces.push_back({Style::warning, std::string(argument)});
  pieces.push_back({Style::plain, "' which wasn't expected, or isn't valid in this context"});
  // Without a suggestion the message ends after "context". The dashes are put back here, so
  // "config" is shown as --config.
  if (suggested_long) {
    pieces.push_back({Style::plain, "\n\tDid you mean "});
    pieces.push_back({Style::good, "--" + *suggested_long});
    pieces.push_back({Style::plain, "?"});
  }
  return finish(std::move(pieces), usage);
}

UsageError invalid_subcommand_error(std::string_view word, std::string_view suggested_subcommand,
                                    std::string_view usage) {
  auto pieces = error_start("The subcommand '");
  pieces.push_back({Style::warning, std::string(word)});
  pieces.push_back({Style::plain, "' wasn't recognized\n\tDid you mean '"});
  pieces.push_back({Style::good, std::string(suggested_subcommand)});
  pieces.push_back({Style::plain, "'?"});
  return finish(std::move(pieces), usage);
}

UsageError unrecognized_subcommand_error(std::string_view word, std::string_view bin_name) {
  auto pieces = error_start("The subcommand '");
  pieces.push_back({Style::warning, std::string(word)});
  pieces.push_back({Style::plain, "' wasn't recognized"});
  // The usage line is made here: the name "app" gives "app help <subcommands>...". The temporary
  // string lives until finish returns, and finish copies it.
  return finish(std::move(pieces), std::string(bin_name) + " help <subcommands>...");
}

UsageError invalid_utf8_error(std::string_view usage) {
  return finish(error_start("Invalid UTF-8 was detected in one or more arguments"), usage);
}

}  // namespace quillpost::cli
