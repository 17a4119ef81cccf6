// Usage errors: the texts the parser writes on standard error before the run ends with status 1.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillpost::cli {

inline constexpr int usage_error_exit_status = 1;

// How a piece of an error is shown on a colour terminal.
enum class Style { plain, error, warning, good };

struct StyledPiece {
  Style style;
  std::string text;
};

// A complete usage error: "error: <message>", the usage section and the
// pointer to --help.
class UsageError {
 public:
  explicit UsageError(std::vector<StyledPiece> pieces) : pieces_(std::move(pieces)) {}

  // The whole text with its final line end; with colour, styled with ANSI sequences
  // ("error:" bold red, arguments yellow, names to try green).
  [[nodiscard]] std::string render(bool colour) const;

 private:
  std::vector<StyledPiece> pieces_;
};

// Whether usage errors are coloured: standard error is a terminal and TERM is
// unset or not "dumb".
[[nodiscard]] bool stderr_takes_colour();

// The errors. `usage` is the usage line without its "USAGE:" heading; `argument`
// an option's usage form or an argument as it was written.
[[nodiscard]] UsageError requires_value_error(std::string_view argument, std::string_view usage);
[[nodiscard]] UsageError missing_required_error(const std::vector<std::string>& entries,
                                                std::string_view usage);
[[nodiscard]] UsageError used_more_than_once_error(std::string_view argument,
                                                   std::string_view usage);
// suggested_long: the long name of a close option, without its dashes.
[[nodiscard]] UsageError unknown_argument_error(std::string_view argument,
                                                const std::optional<std::string>& suggested_long,
                                                std::string_view usage);
[[nodiscard]] UsageError invalid_subcommand_error(std::string_view word,
                                                  std::string_view suggested_subcommand,
                                                  std::string_view usage);
// `help` followed by a name that is no subcommand; bin_name heads the usage line.
[[nodiscard]] UsageError unrecognized_subcommand_error(std::string_view word,
                                                       std::string_view bin_name);
[[nodiscard]] UsageError invalid_utf8_error(std::string_view usage);

}  // namespace quillpost::cli
