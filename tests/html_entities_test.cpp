#include "quillpost/html_entities.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillpost {
namespace {

using namespace std::string_literals;

struct DecodeCase {
  std::string input;
  std::optional<std::string> decoded;  // none: the text fails as a whole
};

TEST(UnescapeHtml, DecodesOrFailsTheWholeText) {
  const DecodeCase cases[] = {
      {"", ""},
      {"no references, only text", "no references, only text"},
      {"Tom &amp; Jerry &lt;3 &gt; &quot;x&quot;", "Tom & Jerry <3 > \"x\""},
      {"&nbsp;&copy;&yuml;&AElig;&szlig;", "\u00A0\u00A9\u00FF\u00C6\u00DF"},
      {"&euro;&hellip;&rsquo;&ldquo;&mdash;&OElig;&Yuml;",
       "\u20AC\u2026\u2019\u201C\u2014\u0152\u0178"},
      {"&lang;&rang;", "\u2329\u232A"},
      {"&fnof;&Omega;&sigmaf;&thetasym;&upsih;&piv;", "\u0192\u03A9\u03C2\u03D1\u03D2\u03D6"},
      {"&alefsym;&hArr;&there4;&sdot;&loz;&diams;", "\u2135\u21D4\u2234\u22C5\u25CA\u2666"},
      // Names outside HTML 4.01, or in another case.
      {"it&apos;s", std::nullopt},
      {"&AMP;", std::nullopt},
      {"&Amp;", std::nullopt},
      {"&hbar;", std::nullopt},
      {"&\u00E9;", std::nullopt},
      // Numeric references.
      {"it&#39;s", "it's"},
      {"&#00000065;&#x0041;", "AA"},
      {"&#x1F600;&#x1f600;&#128512;", "\U0001F600\U0001F600\U0001F600"},
      {"&#X41;", std::nullopt},
      {"&#1114111;&#x10FFFF;", "\U0010FFFF\U0010FFFF"},
      {"&#1114112;", std::nullopt},
      {"&#x110000;", std::nullopt},
      {"&#xD7FF;&#xE000;", "\uD7FF\uE000"},
      {"&#xD800;", std::nullopt},
      {"&#57343;", std::nullopt},
      // Beyond 32 bits; wrapping around would give "A".
      {"&#4294967361;", std::nullopt},
      {"&#x100000041;", std::nullopt},
      {"&#0;", "\0"s},
      {"&#;", std::nullopt},
      {"&#x;", std::nullopt},
      {"&#12a;", std::nullopt},
      {"&#xfg;", std::nullopt},
      {"&# 1;", std::nullopt},
      {"&#", std::nullopt},
      {"&#12", std::nullopt},
      // A bare "&", an empty name, a name without its ";".
      {"fish & chips", std::nullopt},
      {"ends with &", std::nullopt},
      {"&;", std::nullopt},
      {"&amp", std::nullopt},
      {"&amp &lt;", std::nullopt},
      // One pass: what a reference produced is not decoded again.
      {"&amp;lt;", "&lt;"},
      {"&#38;amp;", "&amp;"},
      // All or nothing: one bad reference among good ones.
      {"&lt;b&gt; it&apos;s &amp; more", std::nullopt},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.input);
    const auto result = unescape_html(c.input);
    if (c.decoded) {
      ASSERT_TRUE(result.has_value()) << "fails at " << result.error().offset;
      EXPECT_EQ(*result, *c.decoded);
    } else {
      EXPECT_FALSE(result.has_value()) << "decoded to " << *result;
    }
  }
}

TEST(UnescapeHtml, FailureNamesTheAmpersandOfTheBadReference) {
  EXPECT_EQ(unescape_html("&lt; &apos; &gt;").error().offset, 5u);
  EXPECT_EQ(unescape_html("ok &amp; then &").error().offset, 14u);
}

}  // namespace
}  // namespace quillpost
