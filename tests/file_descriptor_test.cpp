/*
 * Checks when FileDescriptor closes what it owns, by asking the system about the raw numbers.
 */
#include "quillpost/file_descriptor.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>

namespace quillpost {
namespace {

int open_null() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }
// F_GETFD fails on a number that is not open and changes nothing on one that is.
bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(FileDescriptor, ClosesWhatItOwnsWhenItGoesOrIsReset) {
  const int first = open_null();
  const int second = open_null();
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  {
    FileDescriptor fd(first);
    fd.reset(second);
    EXPECT_FALSE(is_open(first));
    EXPECT_EQ(fd.get(), second);
  }
  EXPECT_FALSE(is_open(second));
  const FileDescriptor none(-1);
  EXPECT_FALSE(none.is_open());
}

TEST(FileDescriptor, CloseReportsTheResultAndReleasesEitherWay) {
  FileDescriptor fd(open_null());
  const int raw = fd.get();
  ASSERT_TRUE(fd.is_open());
  EXPECT_TRUE(fd.close().has_value());
  EXPECT_FALSE(fd.is_open());
  EXPECT_FALSE(is_open(raw));
  // The first close gave up the descriptor, so this one has nothing to close and reports EBADF.
  const auto again = fd.close();
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().code(), EBADF);
}

}  // namespace
}  // namespace quillpost
