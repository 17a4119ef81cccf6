// How close a mistyped word is to a defined name, for "Did you mean" hints.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillpost::cli {

// The Jaro-Winkler similarity of a and b, compared by code point: 1 for equal
// texts, 0 for texts without a common character. As in the measure's common
// command-line use, the common prefix is not capped at four characters and a
// matched character found before the previous match counts as a transposition.
[[nodiscard]] double jaro_winkler(std::string_view a, std::string_view b);

// The candidate most similar to word when its similarity exceeds 0.8, the first
// one on a tie; none when no candidate is that close.
[[nodiscard]] std::optional<std::string> closest_name(std::string_view word,
                                                      std::span<const std::string> candidates);

}  // namespace quillpost::cli
