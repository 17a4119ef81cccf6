/*
 * Finds the name closest to a mistyped word by scoring each candidate in turn. Both texts are
 * decoded to code points, given a plain Jaro score, and raised by the length of their common
 * prefix.
 */
#include "quillpost/cli/similarity.hpp"

#include <algorithm>
#include <vector>

#include "quillpost/utf8.hpp"

namespace quillpost::cli {

namespace {

double jaro(const std::u32string& a, const std::u32string& b) {
  if (a == b) return 1.0;
  // Two differing single characters must leave here, as 1 / 2 - 1 would wrap around in the
  // unsigned range below.
  if (a.empty() || b.empty() || (a.size() == 1 && b.size() == 1)) return 0.0;
  const std::size_t search_range = std::max(a.size(), b.size()) / 2 - 1;
  std::vector<bool> b_consumed(b.size(), false);
  double matches = 0;
  double transpositions = 0;
  std::size_t previous_match = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::size_t low = i > search_range ? i - search_range : 0;
    const std::size_t high = std::min(b.size() - 1, i + search_range);
    // Takes the first free equal character in the window. When b is much shorter, low can pass
    // high and nothing is tried.
    for (std::size_t j = low; j <= high; ++j) {
      if (a[i] != b[j] || b_consumed[j]) continue;
      b_consumed[j] = true;
      matches += 1;
      if (j < previous_match) transpositions += 1;
      previous_match = j;
      break;
    }
  }
  if (matches == 0) return 0.0;
  const auto a_length = static_cast<double>(a.size());
  const auto b_length = static_cast<double>(b.size());
  // "martha" and "marhta" have 6 matches and 1 transposition: (1 + 1 + 5/6) / 3 = 0.944.
  return (matches / a_length + matches / b_length + (matches - transpositions) / matches) / 3.0;
}

}  // namespace

double jaro_winkler(std::string_view a, std::string_view b) {
  const auto a_points = code_points(a);
  const auto b_points = code_points(b);
  const double similarity = jaro(a_points, b_points);
  const auto mismatch =
      std::mismatch(a_points.begin(), a_points.end(), b_points.begin(), b_points.end());
  const auto prefix = static_cast<double>(mismatch.first - a_points.begin());
  // The prefix of 3 in that pair gives 0.961. The cap matters for prefixes over ten, where the
  // factor exceeds 1.
  return std::min(1.0, similarity + 0.1 * prefix * (1.0 - similarity));
}

std::optional<std::string> closest_name(std::string_view word,
                                        std::span<const std::string> candidates) {
  std::optional<std::string> best;
  double best_similarity = 0.8;
  for (const auto& candidate : candidates) {
    const double similarity = jaro_winkler(word, candidate);
    if (similarity > best_similarity) {
      best_similarity = similarity;
      best = candidate;
    }
  }
  return best;
}

}  // namespace quillpost::cli
