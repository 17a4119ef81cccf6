/*
 * Checks OAuth 1.0 request signing from the inside out: percent-encoding, the query string, the
 * signature base string, the HMAC and the finished header. Nonce and timestamp are passed in as
 * arguments, so published examples can be reproduced to the last character. The functions that
 * make fresh ones are tested separately, by their form and range.
 */
#include "quillpost/twitter/oauth.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>

namespace quillpost::twitter {
namespace {

TEST(PercentEncode, KeepsOnlyUnreservedBytes) {
  struct Row {
    std::string text;
    std::string encoded;
  };
  // Encoding works byte by byte with uppercase hex digits, so a two-byte character gives two
  // escapes and a space gives %20, not a plus sign. Text that already looks encoded is encoded
  // again: "%3D" becomes "%253D". The last row gives its length because the text contains a NUL.
  const Row rows[] = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"Hello Ladies + Gentlemen, a signed OAuth request!",
       "Hello%20Ladies%20%2B%20Gentlemen%2C%20a%20signed%20OAuth%20request%21"},
      {"*'()/?#[]@&=;:$", "%2A%27%28%29%2F%3F%23%5B%5D%40%26%3D%3B%3A%24"},
      {"%3D", "%253D"},
      {"caf\u00e9 \u2603", "caf%C3%A9%20%E2%98%83"},
      {std::string("nul\0\x7f\xff", 6), "nul%00%7F%FF"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(percent_encode(row.text), row.encoded);
  }
}

TEST(EncodeQuery, EncodesEachPartAndKeepsTheOrder) {
  // The order is kept here, whereas signature_base_string sorts. An empty value still gets its
  // equals sign.
  EXPECT_EQ(encode_query({{"screen_name", "a b&c=d"}, {"count", "200"}, {"a+", ""}}),
            "screen_name=a%20b%26c%3Dd&count=200&a%2B=");
  EXPECT_EQ(encode_query({}), "");
}

// RFC 5849 section 3.4.1.1: repeated names sorted by value, encoded twice.
TEST(SignatureBaseString, MatchesTheRfcExample) {
  const std::vector<Parameter> parameters = {
      {"b5", "=%3D"},
      {"a3", "a"},
      {"c@", ""},
      {"a2", "r b"},
      {"oauth_consumer_key", "9djdj82h48djs9d2"},
      {"oauth_token", "kkg2d1bg8f75shh5"},
      {"oauth_signature_method", "HMAC-SHA1"},
      {"oauth_timestamp", "137131201"},
      {"oauth_nonce", "7d8f3e4a"},
      {"c2", ""},
      {"a3", "2 q"},
  };
  // The method is written in upper case. Sorting goes by the encoded names: "c@" becomes "c%40"
  // and comes before "c2", though the raw names would sort the other way. The two a3 parameters
  // are ordered by value, "2 q" before "a". The value "=%3D" is first encoded to "%3D%253D" and
  // then, with the whole parameter string, to "%253D%25253D".
  EXPECT_EQ(signature_base_string("post", "http://example.com/request", parameters),
            "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D"
            "%253D%25253D%26c%2540%3D%26c2%3D%26oauth_consumer_key%3D9djdj82h48djs9d2%26oauth_"
            "nonce%3D7d8f3e4a%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D137131201%"
            "26oauth_token%3Dkkg2d1bg8f75shh5");
}

// Published worked examples: Twitter's "Creating a signature" and the OAuth
// Core 1.0 appendix A request.
TEST(AuthorizationHeader, ReproducesPublishedSignatures) {
  struct Row {
    std::string name;
    std::string method;
    std::string url;
    std::vector<Parameter> parameters;
    // Holds the consumer key and its secret, then the token and its secret; the header shows the
    // key and the token but neither secret.
    TwitterCredentials credentials;
    std::string nonce;
    std::string timestamp;
    std::string header;
  };
  const Row rows[] = {
      {"twitter",
       "POST",
       "https://api.twitter.com/1.1/statuses/update.json",
       {{"status", "Hello Ladies + Gentlemen, a signed OAuth request!"},
        {"include_entities", "true"}},
       {"xvz1evFS4wEEPTGEFPHBog", "kAcSOqF21Fu85e7zjz7ZN2U4ZRhfV3WpwPAoE3Z7kBw",
        "379629081-TrCcUDmFiGpMDrEGElAFRpVFFO2IwXVlP3tqZFKd",
        "LswwdoUaIvS8ltyTt5jkRh4J50vUPVVHtR2YPi5kE"},
       "kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg",
       "1318622958",
       "OAuth oauth_consumer_key=\"xvz1evFS4wEEPTGEFPHBog\", "
       "oauth_nonce=\"kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg\", "
       "oauth_signature=\"hCtSmYh%2BiHYCEqBWrE7C7hYmtUk%3D\", "
       "oauth_signature_method=\"HMAC-SHA1\", oauth_timestamp=\"1318622958\", "
       "oauth_token=\"379629081-TrCcUDmFiGpMDrEGElAFRpVFFO2IwXVlP3tqZFKd\", "
       "oauth_version=\"1.0\""},
      {"oauth core appendix A",
       "GET",
       "http://photos.example.net/photos",
       {{"file", "vacation.jpg"}, {"size", "original"}},
       {"dpf43f3p2l4k3l03", "kd94hf93k423kf44", "nnpp935s01sl7vtp", "pfkkdhi9sl3r4s00"},
       "kllo9940pd9333jh",
       "1191242096",
       "OAuth oauth_consumer_key=\"dpf43f3p2l4k3l03\", oauth_nonce=\"kllo9940pd9333jh\", "
       "oauth_signature=\"tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D\", "
       "oauth_signature_method=\"HMAC-SHA1\", oauth_timestamp=\"1191242096\", "
       "oauth_token=\"nnpp935s01sl7vtp\", oauth_version=\"1.0\""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The request's own parameters go into the signature but not into the header. The signature is
    // percent-encoded there, so its "+", "/" and "=" appear as %2B, %2F and %3D.
    const auto header = authorization_header(row.method, row.url, row.parameters, row.credentials,
                                             row.nonce, row.timestamp);
    ASSERT_TRUE(header.has_value()) << header.error();
    EXPECT_EQ(*header, row.header);
  }
}

TEST(HmacSha1Signature, KeysWithTheEncodedSecrets) {
  // RFC 5849 section 1.2 (a request signed without oauth_version).
  const auto rfc = hmac_sha1_signature(
      "GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_key%"
      "3Ddpf43f3p2l4k3l03%26oauth_nonce%3DchapoH%26oauth_signature_method%3DHMAC-SHA1%26oauth_"
      "timestamp%3D137131202%26oauth_token%3Dnnpp935s01sl7vtp%26size%3Doriginal",
      "kd94hf93k423kf44", "pfkkdhi9sl3r4s00");
  ASSERT_TRUE(rfc.has_value()) << rfc.error();
  // This function returns plain Base64, 28 characters for the 20 bytes of SHA-1; the encoding for
  // the header comes later.
  EXPECT_EQ(*rfc, "MdpQcU8iPSUjWoN/UDMsK2sui9I=");

  // The key is "a%26b&c%20d%E2%82%AC": an "&" in a secret cannot move the split.
  const auto encoded = hmac_sha1_signature("GET&x&y", "a&b", "c d\u20ac");
  ASSERT_TRUE(encoded.has_value()) << encoded.error();
  EXPECT_EQ(*encoded, "3WQKPB3WJiNLetRUg2p4POQWS1o=");
}

// A thousand nonces of 32 characters make 32000 draws from 62 characters, about 516 for each, so a
// missing character or a repeated nonce points to a broken generator and not to bad luck.
TEST(MakeNonce, DrawsFreshAlphanumericNonces) {
  std::set<std::string> nonces;
  std::set<char> seen;
  for (int i = 0; i < 1000; ++i) {
    const auto nonce = make_nonce();
    ASSERT_TRUE(nonce.has_value()) << nonce.error();
    ASSERT_EQ(nonce->size(), 32u);
    for (const char c : *nonce) {
      ASSERT_TRUE((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
          << *nonce;
      seen.insert(c);
    }
    nonces.insert(*nonce);
  }
  EXPECT_EQ(nonces.size(), 1000u);
  EXPECT_EQ(seen.size(), 62u);  // every character is drawn
}

TEST(UnixTimestamp, IsTheCurrentSecondInDecimal) {
  const auto before = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  const std::string timestamp = unix_timestamp();
  // std::stoll throws on an empty string, so the test has to stop here.
  ASSERT_FALSE(timestamp.empty());
  // Rules out a sign, a fraction and spaces.
  EXPECT_EQ(timestamp.find_first_not_of("0123456789"), std::string::npos) << timestamp;
  const long long value = std::stoll(timestamp);
  EXPECT_GE(value, before);
  // The clock was read before the call, so the timestamp cannot be lower than before; the five
  // seconds above it allow for a slow machine.
  EXPECT_LE(value, before + 5);
}

}  // namespace
}  // namespace quillpost::twitter
