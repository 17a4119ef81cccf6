/*
 * Checks how the last tweet id is read from and written to its state file. Reading accepts a
 * single unsigned 64-bit decimal number and treats everything else, unreadable paths included, as
 * no state. Writing must replace the content completely or leave the old content in place. The
 * tests therefore inspect the disk around each call: the content, the mode bits and the names in
 * the directory, where a leftover temporary file would show up. The umask and the file size limit
 * belong to the whole process, so they are set through scoped guards.
 */
#include "quillpost/relay/state_file.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <set>

#include "support/scoped_file_size_limit.hpp"
#include "support/scoped_umask.hpp"
#include "support/temp_dir.hpp"

namespace quillpost {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

using test::ScopedUmask;

using test::ScopedFileSizeLimit;

// Directory iteration has no fixed order, so the names go into a set that can be compared
// directly.
std::set<std::string> entries(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The mask drops the file type from st_mode and keeps the permission, set-id and sticky bits.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return info.st_mode & 07777;
}

TEST(ReadLastTweetId, ReadsTheWholeContentAsOneNumber) {
  struct Row {
    std::string content;
    std::optional<std::uint64_t> id;
  };
  // One leading plus and leading zeros are accepted; spaces, line ends and other bytes around the
  // number are not. 18446744073709551616 is 2^64, one too large for the type. The last row gives
  // its length explicitly, because a plain C string would end before the zero byte.
  const Row rows[] = {
      {"5", 5},
      {"+5", 5},
      {"0", 0},
      {"000123", 123},
      {"1538273948372918272", 1538273948372918272u},
      {"18446744073709551615", 18446744073709551615u},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"5\n", std::nullopt},
      {"5\r\n", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"-5", std::nullopt},
      {"++5", std::nullopt},
      {"+", std::nullopt},
      {"", std::nullopt},
      {"12a4", std::nullopt},
      {"1_000", std::nullopt},
      {"\xef\xbc\x95", std::nullopt},  // a full-width digit five
      {"5\xff", std::nullopt},
      {std::string("5\0", 2), std::nullopt},
  };
  const TempDir dir;
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.content));
    EXPECT_EQ(read_last_tweet_id(dir.write("state", row.content)), row.id);
  }
}

TEST(ReadLastTweetId, NothingToReadIsNoState) {
  const TempDir dir;
  fs::create_directory(dir.file("folder"));
  dir.write("file", "7");
  // A missing file, a directory and a path that runs through a regular file all give the same
  // empty result, so callers see no separate read error.
  EXPECT_EQ(read_last_tweet_id(dir.file("missing")), std::nullopt);
  EXPECT_EQ(read_last_tweet_id(dir.file("folder")), std::nullopt);
  EXPECT_EQ(read_last_tweet_id(dir.file("file/state")), std::nullopt);
}

TEST(WriteLastTweetId, CreatesTheFileWithTheIdAloneAndMode0666LessTheUmask) {
  // Mode 0666 without the bits in 022 gives the 0644 expected below.
  const ScopedUmask umask(022);
  const TempDir dir;
  const auto path = dir.file("state");
  ASSERT_TRUE(write_last_tweet_id(path, 1538273948372918272u));
  EXPECT_EQ(test::read_file(path), "1538273948372918272");
  EXPECT_EQ(mode_of(path), 0644u);
  EXPECT_EQ(entries(dir.path()), std::set<std::string>{"state"});
  EXPECT_EQ(read_last_tweet_id(path), 1538273948372918272u);
}

TEST(WriteLastTweetId, ReplacesLongerContentAndKeepsTheExistingMode) {
  // Under this umask a new file would get 0600, so finding 0640 after a write proves that the old
  // mode was carried over.
  const ScopedUmask umask(077);
  const TempDir dir;
  const auto path = dir.write("state", "18446744073709551615\n");
  fs::permissions(path, static_cast<fs::perms>(0640));
  // The old content is 20 digits and a line end. Writing one digit shows that no old characters
  // remain, and the last value returns to the full 20 digits.
  for (const std::uint64_t id : {std::uint64_t{5}, std::uint64_t{0}, UINT64_MAX}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(write_last_tweet_id(path, id));
    EXPECT_EQ(test::read_file(path), std::to_string(id));
    EXPECT_EQ(mode_of(path), 0640u);
  }
  EXPECT_EQ(entries(dir.path()), std::set<std::string>{"state"});
}

TEST(WriteLastTweetId, ReplacesTheFileThatASymbolicLinkLeadsTo) {
  const TempDir dir;
  fs::create_directory(dir.file("data"));
  dir.write("data/state", "1");
  // Relative targets are resolved from the directory of the link, so link-to-link leads to link
  // and from there to data/state.
  fs::create_symlink("data/state", dir.file("link"));
  fs::create_symlink("link", dir.file("link-to-link"));
  // The target does not exist yet; writing through this link has to create it inside data.
  fs::create_symlink("data/new-state", dir.file("dangling"));

  ASSERT_TRUE(write_last_tweet_id(dir.file("link-to-link"), 22));
  EXPECT_TRUE(fs::is_symlink(dir.file("link")));
  EXPECT_TRUE(fs::is_symlink(dir.file("link-to-link")));
  EXPECT_EQ(test::read_file(dir.file("data/state")), "22");

  ASSERT_TRUE(write_last_tweet_id(dir.file("dangling"), 33));
  EXPECT_TRUE(fs::is_symlink(dir.file("dangling")));
  EXPECT_EQ(test::read_file(dir.file("data/new-state")), "33");
  // The target directory is checked as well, since that is where a temporary file could be left
  // behind.
  EXPECT_EQ(entries(dir.path() / "data"), (std::set<std::string>{"new-state", "state"}));
}

TEST(WriteLastTweetId, AFailureNamesTheCauseAndLeavesNoTemporaryFile) {
  struct Row {
    std::string state;  // relative to the directory
    int error;
  };
  // Each path fails for its own reason: it is a directory, it runs through a regular file, or its
  // parent is missing. The missing parent is not created.
  const Row rows[] = {
      {"folder", EISDIR},
      {"file/state", ENOTDIR},
      {"missing/state", ENOENT},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.state);
    const TempDir dir;
    fs::create_directory(dir.file("folder"));
    dir.write("folder/inside", "x");
    dir.write("file", "previous");
    // Taken before the call, so the comparison afterwards reveals added as well as removed names.
    const auto before = entries(dir.path());

    const auto written = write_last_tweet_id(dir.file(row.state), 42);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code(), row.error);
    EXPECT_EQ(entries(dir.path()), before);
    EXPECT_EQ(entries(dir.path() / "folder"), std::set<std::string>{"inside"});
    EXPECT_EQ(test::read_file(dir.file("file")), "previous");
  }
}

TEST(WriteLastTweetId, AFailedWriteKeepsThePreviousId) {
  const TempDir dir;
  const auto path = dir.write("state", "41");
  // Declared outside the block so that the result outlives the limit.
  std::expected<void, OsError> written;
  {
    // A 19-digit id does not fit under this limit. The guard has its own block, so it is destroyed
    // before the checks run.
    const ScopedFileSizeLimit limit(1);
    written = write_last_tweet_id(path, 1538273948372918272u);
  }
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().code(), EFBIG);
  EXPECT_EQ(display_text(written.error()), "File too large (os error 27)");
  // The old id is still complete, so the failed write did not empty or overwrite the file in
  // place.
  EXPECT_EQ(test::read_file(path), "41");
  EXPECT_EQ(entries(dir.path()), std::set<std::string>{"state"});
}

}  // namespace
}  // namespace quillpost
