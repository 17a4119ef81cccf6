#include "quillpost/net/url_normalize.hpp"

#include <gtest/gtest.h>

namespace quillpost::net {
namespace {

using namespace std::string_literals;

struct Normalised {
  std::string input;
  std::string url;
};

// Inputs and the form a browser gives them.
const Normalised normalised[] = {
    // Scheme, slashes, blanks and controls
    {"HTTP://EXAMPLE.COM/PATH", "http://example.com/PATH"},
    {"http:/example.com/", "http://example.com/"},
    {"https:example.com/", "https://example.com/"},
    {"http:\\\\foo.com\\", "http://foo.com/"},
    {"http:\\\\a\\b:c\\d@foo.com\\", "http://a/b:c/d@foo.com/"},
    {"\0\x1b\x04\x12 http://example.com/\x1f \r "s, "http://example.com/"},
    {"h\tt\nt\rp://h\to\ns\rt:9\t0\n0\r0/p\ta\nt\rh?q\tu\ne\rry#f\tr\na\rg",
     "http://host:9000/path?query#frag"},
    {"http://example\t.\norg", "http://example.org/"},
    {"http://www.google.com", "http://www.google.com/"},
    // User information
    {"http://user:pass@foo:21/bar;par?b#c", "http://user:pass@foo:21/bar;par?b#c"},
    {"https://test:@test", "https://test@test/"},
    {"https://:@test", "https://test/"},
    {"http:@www.example.com", "http://www.example.com/"},
    {"http:a:b@www.example.com", "http://a:b@www.example.com/"},
    {"http://www.@pple.com", "http://www.@pple.com/"},
    {"http://::@c@d:2", "http://:%3A%40c@d:2/"},
    {"http://&a:foo(b]c@d:2/", "http://&a:foo(b%5Dc@d:2/"},
    {"https://@test@test@example:800/", "https://%40test%40test@example:800/"},
    {"http://%25DOMAIN:foobar@foodomain.com/", "http://%25DOMAIN:foobar@foodomain.com/"},
    {"http://foo:\U0001F4A9@example.com/bar", "http://foo:%F0%9F%92%A9@example.com/bar"},
    {"https://user:pass[\x7f@foo/bar", "https://user:pass%5B%7F@foo/bar"},
    {"https:// !\"$%&'()*+,-.;<=>@[]^_`{|}~@host/",
     "https://%20!%22$%&'()*+,-.%3B%3C%3D%3E%40%5B%5D%5E_%60%7B%7C%7D~@host/"},
    {"https://joe: !\"$%&'()*+,-.:;<=>@[]^_`{|}~@host/",
     "https://joe:%20!%22$%&'()*+,-.%3A%3B%3C%3D%3E%40%5B%5D%5E_%60%7B%7C%7D~@host/"},
    // Ports
    {"http://f:/c", "http://f/c"},
    {"http://f:\n/c", "http://f/c"},
    {"http://f:00000000000000/c", "http://f:0/c"},
    {"http://f:00000000000000000000080/c", "http://f/c"},
    {"http://foo:80/", "http://foo/"},
    {"https://foo:443/", "https://foo/"},
    {"https://foo:80/", "https://foo:80/"},
    {"http://127.0.0.1:10100/relative_import.html", "http://127.0.0.1:10100/relative_import.html"},
    // Domains
    {"http://ExAmPlE.CoM", "http://example.com/"},
    {"http://GOO\u200b\u2060\ufeffgoo.com", "http://googoo.com/"},
    {"http://www.foo\u3002bar.com", "http://www.foo.bar.com/"},
    {"http://\uff27\uff4f.com", "http://go.com/"},
    {"http://\u4f60\u597d\u4f60\u597d", "http://xn--6qqa088eba/"},
    {"https://fa\u00df.ExAmPlE/", "https://xn--fa-hia.example/"},
    {"https://%e2%98%83", "https://xn--n3h/"},
    {"http://./", "http://./"},
    {"http://../", "http://../"},
    {"http://foo.09..", "http://foo.09../"},
    {"http://0x7f.0.0.0x7g", "http://0x7f.0.0.0x7g/"},
    {"http://0X7F.0.0.0X7G", "http://0x7f.0.0.0x7g/"},
    {"http://192.168.257.com", "http://192.168.257.com/"},
    {"http://10000000000.com", "http://10000000000.com/"},
    // IPv4
    {"http://192.0x00A80001", "http://192.168.0.1/"},
    {"http://192.168.257", "http://192.168.1.1/"},
    {"http://1.2.3.4./", "http://1.2.3.4/"},
    {"http://999999999.", "http://59.154.201.255/"},
    {"http://256", "http://0.0.1.0/"},
    {"http://4294967295", "http://255.255.255.255/"},
    {"http://0xffffffff", "http://255.255.255.255/"},
    {"https://0x.0x.0", "https://0.0.0.0/"},
    {"http://%30%78%63%30%2e%30%32%35%30.01", "http://192.168.0.1/"},
    {"http://\uff10\uff38\uff43\uff10\uff0e\uff10\uff12\uff15\uff10\uff0e\uff10\uff11",
     "http://192.168.0.1/"},
    // IPv6
    {"http://[2001::1]:80", "http://[2001::1]/"},
    {"http://[::127.0.0.1]", "http://[::7f00:1]/"},
    {"http://[0:0:0:0:0:0:13.1.68.3]", "http://[::d01:4403]/"},
    {"http://[1:0::]", "http://[1::]/"},
    {"http://[1:2:0:0:5:0:0:0]/", "http://[1:2:0:0:5::]/"},
    {"http://[0:1:0:1:0:1:0:1]", "http://[0:1:0:1:0:1:0:1]/"},
    {"http://[ABCD:0:0:1:0:0:0:0]/", "http://[abcd:0:0:1::]/"},
    // Paths
    {"http://example.com/././foo", "http://example.com/foo"},
    {"http://example.com/foo/.", "http://example.com/foo/"},
    {"http://example.com/foo/bar/..", "http://example.com/foo/"},
    {"http://example.com/foo/..bar", "http://example.com/foo/..bar"},
    {"http://example.com/foo/../../../ton", "http://example.com/ton"},
    {"http://example.com/foo/%2e", "http://example.com/foo/"},
    {"http://example.com/foo/%2e%2", "http://example.com/foo/%2e%2"},
    {"http://example.com/foo/%2e./%2e%2e/.%2e/%2e.bar", "http://example.com/%2e.bar"},
    {"http://www/foo/%2E/html", "http://www/foo/html"},
    {"http://example.com////../..", "http://example.com//"},
    {"http://example.com/foo/bar//..", "http://example.com/foo/bar/"},
    {"http://example.com\\\\foo\\\\bar", "http://example.com//foo//bar"},
    {"http://foo.com/\\@", "http://foo.com//@"},
    {"http://example.com/foo%41%7a", "http://example.com/foo%41%7a"},
    {"http://example.com/foo%2zbar", "http://example.com/foo%2zbar"},
    {"http://example.com/foo%2\u00c2\u00a9zbar", "http://example.com/foo%2%C3%82%C2%A9zbar"},
    {"http://example.com/foo\t\u0091%91", "http://example.com/foo%C2%91%91"},
    {"http://example.com/\u4f60\u597d\u4f60\u597d",
     "http://example.com/%E4%BD%A0%E5%A5%BD%E4%BD%A0%E5%A5%BD"},
    {"http://example.com/\ufeff/foo", "http://example.com/%EF%BB%BF/foo"},
    {"http://h/a\xff"
     "b",
     "http://h/a%FFb"},  // a byte that is not UTF-8 is encoded as it is
    {"http://f:21/ b ? d # e ", "http://f:21/%20b%20?%20d%20#%20e"},
    {"https://host/ !\"$%&'()*+,-./:;<=>@[\\]^_`{|}~",
     "https://host/%20!%22$%&'()*+,-./:;%3C=%3E@[/]^_%60%7B|%7D~"},
    {"https://www.example.com/path{\x7fpath.html?query'\x7f=query#fragment<\x7f"
     "fragment",
     "https://www.example.com/path%7B%7Fpath.html?query%27%7F=query#fragment%3C%7Ffragment"},
    {"http://`{}:`{}@h/`{}?`{}", "http://%60%7B%7D:%60%7B%7D@h/%60%7B%7D?`{}"},
    // Queries and fragments
    {"http://foo/path;a??e#f#g", "http://foo/path;a??e#f#g"},
    {"http://foo/abcd#foo?bar", "http://foo/abcd#foo?bar"},
    {"http://www.google.com/foo?bar=baz#", "http://www.google.com/foo?bar=baz#"},
    {"http://www.google.com/foo?bar=baz# \u00bb", "http://www.google.com/foo?bar=baz#%20%C2%BB"},
    {"http://host/?'", "http://host/?%27"},
    {"http://example.org/test?#", "http://example.org/test?#"},
    {"http://example.org/test?%23%23", "http://example.org/test?%23%23"},
    {"http://example.org/test?\u2323", "http://example.org/test?%E2%8C%A3"},
    {"https://x/\ufffd?\ufffd#\ufffd", "https://x/%EF%BF%BD?%EF%BF%BD#%EF%BF%BD"},
    {"http://foo.bar/baz?qux#foo\bbar\"<>`", "http://foo.bar/baz?qux#foo%08bar%22%3C%3E%60"},
    {"http://example.org/test?a#b\0c"s, "http://example.org/test?a#b%00c"},
    {"https://host/dir/? !\"$%&'()*+,-./:;<=>?@[\\]^_`{|}~",
     "https://host/dir/?%20!%22$%&%27()*+,-./:;%3C=%3E?@[\\]^_`{|}~"},
    {"https://host/dir/# !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~",
     "https://host/dir/#%20!%22#$%&'()*+,-./:;%3C=%3E?@[\\]^_%60{|}~"},
};

TEST(NormalizeUrl, GivesTheFormABrowserGives) {
  for (const auto& row : normalised) {
    SCOPED_TRACE(testing::PrintToString(row.input));
    const auto url = normalize_url(row.input);
    ASSERT_TRUE(url) << url.error();
    EXPECT_EQ(*url, row.url);
    EXPECT_EQ(normalize_url(*url), *url) << "normalising twice changes it";
  }
}

TEST(NormalizeUrl, FailsWithTheParsersMessage) {
  struct Row {
    std::string input;
    std::string message;
  };
  const Row rows[] = {
      {"", "relative URL without a base"},
      {"  \t", "relative URL without a base"},
      {"a", "relative URL without a base"},
      {"/path", "relative URL without a base"},
      {"//host/x", "relative URL without a base"},
      {"1http://x", "relative URL without a base"},
      {"http//x", "relative URL without a base"},
      {"ftp://example.com/", "URL scheme is not allowed"},
      {"ws://example.com/", "URL scheme is not allowed"},
      {"httpa://foo:80/", "URL scheme is not allowed"},
      {"file:///etc/passwd", "URL scheme is not allowed"},
      {"mailto:a@example.com", "URL scheme is not allowed"},
      {"data:text/plain,x", "URL scheme is not allowed"},
      {"http:", "empty host"},
      {"http://", "empty host"},
      {"http://?", "empty host"},
      {"http://#", "empty host"},
      {"http://user:pass@/", "empty host"},
      {"http://@/www.example.com", "empty host"},
      {"http:@:www.example.com", "empty host"},
      {"http://f:b/c", "invalid port number"},
      {"http://f: /c", "invalid port number"},
      {"http://f:999999/c", "invalid port number"},
      {"http://f:65536/c", "invalid port number"},
      {"http://f:18446744073709551697/c", "invalid port number"},
      {"http://foo:-80/", "invalid port number"},
      {"http://[1::2]:3:4", "invalid port number"},
      {"http://2001::1", "invalid port number"},
      {"http://example example.com", "invalid domain character"},
      {"http://Goo%20 goo%7C|.com", "invalid domain character"},
      {"http://GOO\u00a0\u3000goo.com", "invalid domain character"},
      {"http://a<b", "invalid domain character"},
      {"http://a^b", "invalid domain character"},
      {"http://a|b/", "invalid domain character"},
      {"http://a[b/", "invalid domain character"},
      {"http://a\x7f"
       "b/",
       "invalid domain character"},
      {"http://a\x01"
       "b/",
       "invalid domain character"},
      {"http://a%b/", "invalid domain character"},
      {"http://ho%00st/", "invalid domain character"},
      {"http://ho%2Fst/", "invalid domain character"},
      {"http://%25", "invalid domain character"},
      {"http://\uff05\uff14\uff11.com", "invalid domain character"},
      {"http://\ufdd0zyx.com", "invalid international domain name"},
      {"http://%ef%b7%90zyx.com", "invalid international domain name"},
      {"https://\ufffd", "invalid international domain name"},
      {"https://%EF%BF%BD", "invalid international domain name"},
      {"https://example.com%80/", "invalid international domain name"},
      {"http://a.b.c.xn--pokxncvks", "invalid international domain name"},
      {"http://10.0.0.XN--pokxncvks", "invalid international domain name"},
      {"http://\u00ad/", "invalid international domain name"},
      {"http://\U0001F4A9.123/", "invalid IPv4 address"},
      {"http://192.168.0.257", "invalid IPv4 address"},
      {"http://10000000000", "invalid IPv4 address"},
      {"http://4294967296", "invalid IPv4 address"},
      {"http://0xffffffff1", "invalid IPv4 address"},
      {"http://256.256.256.256", "invalid IPv4 address"},
      {"https://0x100000000/test", "invalid IPv4 address"},
      {"http://1.2.3.4.5", "invalid IPv4 address"},
      {"http://0..0x300/", "invalid IPv4 address"},
      {"http://1.2.3.08", "invalid IPv4 address"},
      {"http://09.2.3.4", "invalid IPv4 address"},
      {"http://foo.1.2.3.4", "invalid IPv4 address"},
      {"http://foo.0x4", "invalid IPv4 address"},
      {"http://foo.0x", "invalid IPv4 address"},
      {"http://0999999999999999999/", "invalid IPv4 address"},
      {"http://foo.0XFfFfFfFfFfFfFfFfFfAcE123", "invalid IPv4 address"},
      {"http://[]", "invalid IPv6 address"},
      {"http://[:]", "invalid IPv6 address"},
      {"http://[::1]x/", "invalid IPv6 address"},
      {"http://[www.google.com]/", "invalid IPv6 address"},
      {"http://[::1.2.3.4x]", "invalid IPv6 address"},
      {"http://[::1.2.3.]", "invalid IPv6 address"},
      {"http://[::1.]", "invalid IPv6 address"},
      {"http://[0:1:2:3:4:5:6:7:8]", "invalid IPv6 address"},
      {"https://[0::0::0]", "invalid IPv6 address"},
      {"https://[0:.0]", "invalid IPv6 address"},
      {"https://[0:0:]", "invalid IPv6 address"},
      {"https://[0:1:2:3:4:5:6:7.0.0.0.1]", "invalid IPv6 address"},
      {"https://[0:1.00.0.0.0]", "invalid IPv6 address"},
      {"https://[0:1.290.0.0.0]", "invalid IPv6 address"},
      {"https://[0:1.23.23]", "invalid IPv6 address"},
      {"http://[::127.0.0.0.1]", "invalid IPv6 address"},
      {"http://[fe80::1%25eth0]/", "invalid IPv6 address"},
      // Allowed by the URL Standard, refused by curl, so it could not be requested.
      {"http://!\"$&'()*+,-.;=_`{}~/", "Bad hostname"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.input));
    const auto url = normalize_url(row.input);
    ASSERT_FALSE(url) << *url;
    EXPECT_EQ(url.error(), row.message);
  }
}

TEST(NormalizeUrl, ResolvesAReferenceAsABrowserResolvesALink) {
  const std::string base = "http://h.example/a/b/c?q#f";
  const Normalised rows[] = {
      {"d", "http://h.example/a/b/d"},
      {"../d", "http://h.example/a/d"},
      {"../../../../d", "http://h.example/d"},
      {"./", "http://h.example/a/b/"},
      {"..", "http://h.example/a/"},
      {"/d", "http://h.example/d"},
      {"\\d", "http://h.example/d"},
      {"//o.example/d", "http://o.example/d"},
      {"\\\\o.example\\d", "http://o.example/d"},
      {"///o.example", "http://o.example/"},
      {"?z", "http://h.example/a/b/c?z"},
      {"#g", "http://h.example/a/b/c?q#g"},
      {"", "http://h.example/a/b/c?q"},
      {"  /x\t/y\n ", "http://h.example/x/y"},
      {"http:d", "http://h.example/a/b/d"},
      {"https:d", "https://d/"},
      {"HTTPS://O.example:443/%7e", "https://o.example/%7e"},
      {"/caf\u00e9.jpg?a b#\u00f6", "http://h.example/caf%C3%A9.jpg?a%20b#%C3%B6"},
      {"d e/{x}\x7f", "http://h.example/a/b/d%20e/%7Bx%7D%7F"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.input));
    const auto url = normalize_url(row.input, base);
    ASSERT_TRUE(url) << url.error();
    EXPECT_EQ(*url, row.url);
  }
  EXPECT_EQ(normalize_url("ftp://h.example/x", base).error(), "URL scheme is not allowed");
  EXPECT_EQ(normalize_url("//o.example:99999/", base).error(), "invalid port number");
}

TEST(ParseUrl, KeepsThePartsApart) {
  const auto url =
      parse_standard_url("HTTPS://Us%65r:p@ss@Example.COM:8443/a/./b/../c%2Fd/?q=1&r#frag");
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->username, "Us%65r");
  EXPECT_EQ(url->password, "p%40ss");
  EXPECT_EQ(url->host, "example.com");
  EXPECT_EQ(url->port, 8443);
  EXPECT_EQ(url->path, (std::vector<std::string>{"a", "c%2Fd", ""}));
  EXPECT_EQ(url->query, "q=1&r");
  EXPECT_EQ(url->fragment, "frag");

  const auto bare = parse_standard_url("http://h");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->port, std::nullopt);
  EXPECT_EQ(bare->path, std::vector<std::string>{""});
  EXPECT_EQ(bare->query, std::nullopt);
  EXPECT_EQ(bare->fragment, std::nullopt);
  EXPECT_EQ(serialize_url(*bare), "http://h/");
}

}  // namespace
}  // namespace quillpost::net
