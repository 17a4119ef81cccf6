#include "quillpost/net/status.hpp"

#include <gtest/gtest.h>

namespace quillpost::net {
namespace {

TEST(StatusText, StandardPhraseOrUnknown) {
  const std::pair<long, std::string_view> rows[] = {
      {200, "200 OK"},
      {203, "203 Non-Authoritative Information"},
      {301, "301 Moved Permanently"},
      {308, "308 Permanent Redirect"},
      {404, "404 Not Found"},
      {418, "418 I'm a teapot"},
      {429, "429 Too Many Requests"},
      {503, "503 Service Unavailable"},
      {511, "511 Network Authentication Required"},
      {100, "100 Continue"},
      {306, "306 <unknown status code>"},
      {420, "420 <unknown status code>"},
      {599, "599 <unknown status code>"},
      {0, "0 <unknown status code>"},
      {999, "999 <unknown status code>"},
  };
  for (const auto& [code, text] : rows) {
    SCOPED_TRACE(code);
    EXPECT_EQ(status_text(code), text);
    EXPECT_EQ(reason_phrase(code).has_value(), !text.ends_with("<unknown status code>"));
  }
}

}  // namespace
}  // namespace quillpost::net
