#include "quillpost/output.hpp"

#include <gtest/gtest.h>

#include "support/binary_runner.hpp"

namespace quillpost {
namespace {

class FailingOutput final : public Output {
 public:
  [[nodiscard]] std::expected<void, OsError> write(std::string_view) override {
    return std::unexpected(OsError(EPIPE));
  }
};

TEST(Print, WritesTheTextAndALineEnd) {
  StringOutput out;
  print(out, "Paste: ");
  print_line(out, "done");
  EXPECT_EQ(out.text(), "Paste: done\n");
}

TEST(Print, FailedWriteIsFatalWithTheOsError) {
  FailingOutput out;
  try {
    print_line(out, "anything");
    FAIL() << "print returned";
  } catch (const FatalError& failure) {
    EXPECT_EQ(failure.message(), "failed printing to stdout: Broken pipe (os error 32)");
  }
}

}  // namespace
}  // namespace quillpost
