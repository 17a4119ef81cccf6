#include "quillpost/net/url.hpp"

#include <gtest/gtest.h>

namespace quillpost::net {
namespace {

TEST(ParseUrl, HttpAndHttpsWithTheirParts) {
  struct Row {
    std::string text;
    std::string whole;
    std::string scheme;
    std::string host;
    long port;
  };
  const Row rows[] = {
      {"http://example.com/a", "http://example.com/a", "http", "example.com", 80},
      {"https://Media.Example:8443/x?y#z", "https://media.example:8443/x?y#z", "https",
       "media.example", 8443},
      {"HTTPS://example.com/a/../b/./c", "https://example.com/b/c", "https", "example.com", 443},
      {"http://[::1]:8080/", "http://[::1]:8080/", "http", "[::1]", 8080},
      {"http://user:pw@example.com/", "http://user:pw@example.com/", "http", "example.com", 80},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const auto url = parse_url(row.text);
    ASSERT_TRUE(url) << http_error_debug(url.error());
    EXPECT_EQ(url->text, row.whole);
    EXPECT_EQ(url->scheme, row.scheme);
    EXPECT_EQ(url->host, row.host);
    EXPECT_EQ(url->port, row.port);
  }
  EXPECT_EQ(bare_host(*parse_url("http://[::1]:8080/")), "::1");
}

TEST(ParseUrl, ReferencesResolveAgainstTheBase) {
  const auto base = parse_url("https://example.com/dir/page?q=1#f");
  ASSERT_TRUE(base);
  const std::pair<std::string, std::string> rows[] = {
      {"other", "https://example.com/dir/other"},
      {"../up", "https://example.com/up"},
      {"/root", "https://example.com/root"},
      {"?z=2", "https://example.com/dir/page?z=2"},
      {"//cdn.example/x", "https://cdn.example/x"},
      {"http://elsewhere.example/", "http://elsewhere.example/"},
  };
  for (const auto& [reference, expected] : rows) {
    SCOPED_TRACE(reference);
    const auto url = parse_url(reference, &*base);
    ASSERT_TRUE(url) << http_error_debug(url.error());
    EXPECT_EQ(url->text, expected);
  }
  const auto bad = parse_url("mailto:someone@example.com", &*base);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().cause, "URL scheme is not allowed");
}

TEST(RefererForm, DropsUserPasswordAndFragment) {
  const std::pair<std::string, std::string> rows[] = {
      {"https://user:secret@example.com/a?b=c#frag", "https://example.com/a?b=c"},
      {"http://user@example.com:8080/a", "http://example.com:8080/a"},
      {"http://example.com/", "http://example.com/"},
  };
  for (const auto& [text, expected] : rows) {
    SCOPED_TRACE(text);
    EXPECT_EQ(referer_form(*parse_url(text)), expected);
  }
}

TEST(SameOrigin, SchemeHostAndPort) {
  const auto url = [](const char* text) { return *parse_url(text); };
  EXPECT_TRUE(same_origin(url("http://example.com/a"), url("http://EXAMPLE.com:80/b")));
  EXPECT_FALSE(same_origin(url("http://example.com/"), url("https://example.com/")));
  EXPECT_FALSE(same_origin(url("http://example.com/"), url("http://example.com:8080/")));
  EXPECT_FALSE(same_origin(url("http://example.com/"), url("http://cdn.example.com/")));
}

}  // namespace
}  // namespace quillpost::net
