/*
 * Checks that a byte, given directly or picked by a predicate, becomes a percent sign and two
 * upper-case hex digits, and that other bytes pass through.
 */
#include "quillpost/net/percent_encode.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillpost::net {
namespace {

TEST(PercentEncode, WritesEachChosenByteAsUpperCaseHex) {
  std::string out;
  for (const unsigned char byte : {0x00, 0x20, 0x2F, 0x7F, 0xAB, 0xFF})
    percent_encode_byte(out, byte);
  EXPECT_EQ(out, "%00%20%2F%7F%AB%FF");

  const auto non_ascii_or_blank = [](unsigned char c) { return c >= 0x80 || c == ' '; };
  // The final percent sign stays bare because the predicate does not pick it.
  EXPECT_EQ(percent_encode_if("caf\xC3\xA9 au lait%", non_ascii_or_blank),
            "caf%C3%A9%20au%20lait%");
  EXPECT_EQ(percent_encode_if("", non_ascii_or_blank), "");
}

}  // namespace
}  // namespace quillpost::net
