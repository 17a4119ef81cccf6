/*
 * Checks the two texts an error offers, a plain display text and a quoted debug text, and the
 * exception by which fail ends a run. A QuillpostError made from details alone has no source,
 * cause or trace.
 */
#include "quillpost/error.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

namespace quillpost {
namespace {

TEST(QuillpostError, DisplayIsDetailsAloneAndDebugQuotesThem) {
  struct Row {
    std::string details;
    std::string debug;
  };
  // The debug text escapes quotes, control characters, a combining accent and a zero-width space,
  // but keeps the accented e and the emoji. The invalid byte FF becomes U+FFFD there, while the
  // display text keeps it raw.
  const Row rows[] = {
      {"", R"(QuillpostError { details: "" })"},
      {"line\nbreak \"quoted\" back\\slash", R"(QuillpostError { details: "line\nbreak \"quoted\" back\\slash" })"},
      {"it's", R"(QuillpostError { details: "it\'s" })"},
      {"tab\tcr\r", R"(QuillpostError { details: "tab\tcr\r" })"},
      {"I\u2019m caf\u00e9 \U0001F600", "QuillpostError { details: \"I\u2019m caf\u00e9 \U0001F600\" }"},
      {"\x01 and \x7f", R"(QuillpostError { details: "\u{1} and \u{7f}" })"},
      {"e\u0301 zero\u200bwidth", R"(QuillpostError { details: "e\u{301} zero\u{200b}width" })"},
      {"bad \xff byte", R"(QuillpostError { details: "bad \u{fffd} byte" })"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.details);
    // Held by its base type, so the calls below go through the DynamicError interface.
    std::unique_ptr<DynamicError> error = std::make_unique<QuillpostError>(row.details);
    EXPECT_EQ(display_text(*error), row.details);
    EXPECT_EQ(error->error_text(), row.details);
    EXPECT_EQ(debug_text(*error), row.debug);
    EXPECT_EQ(error->error_source(), nullptr);
    EXPECT_EQ(error->error_cause(), nullptr);
    EXPECT_FALSE(error->error_trace().has_value());
    EXPECT_EQ(error->error_type_id(), typeid(QuillpostError));
  }
}

TEST(OsError, DisplayNamesDescriptionAndNumber) {
  const OsError error(ENOENT);
  EXPECT_EQ(display_text(error), "No such file or directory (os error 2)");
  EXPECT_EQ(debug_text(error), R"(Os { code: 2, message: "No such file or directory" })");
  EXPECT_EQ(display_text(OsError(EACCES)), "Permission denied (os error 13)");
}

TEST(Fatal, FailThrowsTheMessage) {
  try {
    fail("Cannot go on");
    // Reached if fail comes back; without it a missing throw would pass unnoticed.
    FAIL() << "fail returned";
  } catch (const FatalError& failure) {
    EXPECT_EQ(failure.message(), "Cannot go on");
  }
}

}  // namespace
}  // namespace quillpost
