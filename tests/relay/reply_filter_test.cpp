#include "quillpost/relay/reply_filter.hpp"

#include <gtest/gtest.h>
#include <unicode/uloc.h>

namespace quillpost {
namespace {

// Makes ICU's default locale Turkish for one test, where "I" lower-cases to a dotless "ı".
class TurkishDefaultLocale {
 public:
  TurkishDefaultLocale() : previous_(uloc_getDefault()) { set("tr_TR"); }
  ~TurkishDefaultLocale() { set(previous_.c_str()); }
  TurkishDefaultLocale(const TurkishDefaultLocale&) = delete;
  TurkishDefaultLocale& operator=(const TurkishDefaultLocale&) = delete;

 private:
  static void set(const char* locale) {
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault(locale, &status);
    EXPECT_FALSE(U_FAILURE(status));
  }
  std::string previous_;
};

TweetRecord reply_to(std::optional<std::string> screen_name) {
  TweetRecord tweet;
  tweet.id = 1;
  tweet.in_reply_to_screen_name = std::move(screen_name);
  return tweet;
}

TEST(IsReplyToOtherAccount, ComparesScreenNamesAfterFullUnicodeLowerCasing) {
  const TurkishDefaultLocale turkish;
  struct Row {
    std::optional<std::string> in_reply_to;
    std::string username;
    bool skipped;
  };
  const Row rows[] = {
      {std::nullopt, "ann", false},
      {"ann", "ann", false},
      {"ann", "AnnExample", true},
      {"ANNEXAMPLE", "AnnExample", false},
      {"bob", "ann", true},
      {"ann", "anne", true},
      {"", "ann", true},
      {"\u00c9LODIE", "\u00e9lodie", false},                            // É and é
      {"\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c2", false},  // final sigma
      // Root locale: İ becomes i and a combining dot, and I becomes i, whatever the default.
      {"\u0130STANBUL", "i\u0307stanbul", false},
      {"ISTANBUL", "istanbul", false},
      {"ISTANBUL", "\u0131stanbul", true},
      // Not UTF-8: the bytes themselves are compared.
      {"\xff", "\xfe", true},
      {"ann\xff", "ann\xff", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.in_reply_to) + " / " + row.username);
    EXPECT_EQ(is_reply_to_other_account(reply_to(row.in_reply_to), row.username), row.skipped);
  }
}

TEST(UnicodeLowercase, MapsFullyAndRefusesBrokenUtf8) {
  EXPECT_EQ(unicode_lowercase(""), "");
  EXPECT_EQ(unicode_lowercase("Ann_Example42"), "ann_example42");
  EXPECT_EQ(unicode_lowercase("\u0130"), "i\u0307");
  EXPECT_EQ(unicode_lowercase("\U00010400"), "\U00010428");  // Deseret, outside the BMP
  EXPECT_EQ(unicode_lowercase(std::string(300, 'A')), std::string(300, 'a'));
  EXPECT_EQ(unicode_lowercase("a\xc3"), std::nullopt);
  EXPECT_EQ(unicode_lowercase("\xed\xa0\x80"), std::nullopt);  // an encoded surrogate
}

}  // namespace
}  // namespace quillpost
