#include "quillpost/cli/similarity.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillpost::cli {
namespace {

TEST(JaroWinkler, KnownValues) {
  struct Row {
    const char* a;
    const char* b;
    double similarity;
  };
  const Row rows[] = {
      {"", "", 1.0},
      {"", "config", 0.0},
      {"a", "b", 0.0},
      {"config", "config", 1.0},
      {"martha", "marhta", 0.961},
      {"dwayne", "duane", 0.84},
      {"dixon", "dicksonx", 0.813},
      // The common prefix counts in full, not only its first four characters.
      {"cheeseburger", "cheese fries", 0.911},
      // A match found before the previous one counts as one transposition.
      {"cabdef", "abcdef", 0.944},
      // Characters, not bytes: one of four differs.
      {"caf\u00e9", "cafe", 0.883},
      {"conf", "config", 0.933},
      {"hlep", "help", 0.925},
      {"host", "help", 0.55},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.a) + " / " + row.b);
    EXPECT_NEAR(jaro_winkler(row.a, row.b), row.similarity, 0.001);
    EXPECT_NEAR(jaro_winkler(row.b, row.a), row.similarity, 0.001);
  }
}

TEST(ClosestName, TakesTheMostSimilarAboveTheThreshold) {
  const std::vector<std::string> longs{"help", "version", "config"};
  EXPECT_EQ(closest_name("confg", longs), "config");
  EXPECT_EQ(closest_name("verison", longs), "version");
  EXPECT_EQ(closest_name("hepl", longs), "help");
  EXPECT_EQ(closest_name("host", longs), std::nullopt);
  EXPECT_EQ(closest_name("", longs), std::nullopt);
  EXPECT_EQ(closest_name("config", {}), std::nullopt);
}

TEST(ClosestName, FirstCandidateWinsATie) {
  EXPECT_EQ(closest_name("abcx", std::vector<std::string>{"abcy", "abcz"}), "abcy");
  EXPECT_EQ(closest_name("abcx", std::vector<std::string>{"abcz", "abcy"}), "abcz");
}

}  // namespace
}  // namespace quillpost::cli
