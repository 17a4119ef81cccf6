#include "quillpost/relay/state_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <limits>
#include <string_view>

#include "quillpost/file_descriptor.hpp"

namespace quillpost {

namespace {

// An unsigned decimal number read one byte at a time: an optional leading "+", then digits.
class DecimalReader {
 public:
  // False once the bytes so far cannot begin a number.
  bool feed(char byte) {
    if (failed_) return false;
    if (byte == '+' && position_ == 0) {
      ++position_;
      return true;
    }
    ++position_;
    if (byte < '0' || byte > '9') return fail();
    const auto digit = static_cast<std::uint64_t>(byte - '0');
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    if (value_ > (max - digit) / 10) return fail();
    value_ = value_ * 10 + digit;
    has_digit_ = true;
    return true;
  }

  [[nodiscard]] std::optional<std::uint64_t> result() const {
    if (failed_ || !has_digit_) return std::nullopt;
    return value_;
  }

 private:
  bool fail() {
    failed_ = true;
    return false;
  }

  std::uint64_t value_ = 0;
  std::size_t position_ = 0;
  bool has_digit_ = false;
  bool failed_ = false;
};

// The file that writing to path replaces: path itself, or the end of its chain of symbolic
// links (which need not exist yet).
std::expected<std::filesystem::path, OsError> replacement_target(std::filesystem::path path) {
  constexpr int max_links = 40;  // as the kernel's own limit (ELOOP)
  for (int links = 0;; ++links) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
      if (errno == ENOENT) return path;
      return std::unexpected(OsError::last());
    }
    if (!S_ISLNK(info.st_mode)) return path;
    if (links == max_links) return std::unexpected(OsError(ELOOP));
    std::error_code error;
    auto target = std::filesystem::read_symlink(path, error);
    if (error) return std::unexpected(OsError(error.value()));
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
}

// A new file next to the one it is to replace. It is removed again unless it was renamed into
// place.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (fd_.is_open()) (void)fd_.close();
    if (!path_.empty() && !placed_) ::unlink(path_.c_str());
  }

  // Creates the file in directory with O_CREAT|O_EXCL and the given mode (less the umask).
  [[nodiscard]] std::expected<void, OsError> create(const std::filesystem::path& directory,
                                                    mode_t mode) {
    constexpr int attempts = 100;
    for (int attempt = 0; attempt < attempts; ++attempt) {
      auto candidate = directory / unique_name(attempt);
      const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                            static_cast<int>(mode));
      if (fd >= 0) {
        fd_.reset(fd);
        path_ = std::move(candidate);
        return {};
      }
      if (errno != EEXIST) return std::unexpected(OsError::last());
    }
    return std::unexpected(OsError(EEXIST));
  }

  [[nodiscard]] std::expected<void, OsError> set_mode(mode_t mode) {
    if (::fchmod(fd_.get(), mode) != 0) return std::unexpected(OsError::last());
    return {};
  }

  [[nodiscard]] std::expected<void, OsError> write_all(std::string_view data) {
    while (!data.empty()) {
      const ssize_t written = ::write(fd_.get(), data.data(), data.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(OsError::last());
      }
      data.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
  }

  // Flushes the content to the disk and closes the file.
  [[nodiscard]] std::expected<void, OsError> sync_and_close() {
    if (::fsync(fd_.get()) != 0) return std::unexpected(OsError::last());
    return fd_.close();
  }

  [[nodiscard]] std::expected<void, OsError> rename_to(const std::filesystem::path& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) return std::unexpected(OsError::last());
    placed_ = true;
    return {};
  }

 private:
  static std::string unique_name(int attempt) {
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    return fmt::format(".quillpost-{:x}-{:x}-{}.tmp", static_cast<unsigned>(::getpid()),
                       static_cast<unsigned long long>(ticks), attempt);
  }

  FileDescriptor fd_{-1};
  std::filesystem::path path_;
  bool placed_ = false;
};

// Makes a finished rename durable; some file systems cannot sync a directory, and the new
// content is in place either way, so a failure here is not reported.
void sync_directory(const std::filesystem::path& directory) {
  FileDescriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.is_open()) (void)::fsync(fd.get());
}

}  // namespace

std::optional<std::uint64_t> read_last_tweet_id(const std::string& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.is_open()) return std::nullopt;
  DecimalReader number;
  char buffer[4096];
  for (;;) {
    const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (count == 0) return number.result();
    // The first byte that cannot belong to a number settles it; the rest need not be read.
    for (ssize_t i = 0; i < count; ++i) {
      if (!number.feed(buffer[i])) return std::nullopt;
    }
  }
}

std::expected<void, OsError> write_last_tweet_id(const std::string& path, std::uint64_t id) {
  auto target = replacement_target(path);
  if (!target) return std::unexpected(target.error());
  auto directory = target->parent_path();
  if (directory.empty()) directory = ".";

  std::optional<mode_t> existing_mode;
  struct stat info {};
  if (::stat(target->c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    existing_mode = info.st_mode & 07777;
  }

  TemporaryFile temporary;
  if (auto created = temporary.create(directory, existing_mode.value_or(0666)); !created) {
    return created;
  }
  // The umask narrowed the mode at creation; an existing file's mode is kept as it was.
  if (existing_mode) {
    if (auto set = temporary.set_mode(*existing_mode); !set) return set;
  }
  if (auto written = temporary.write_all(fmt::format("{}", id)); !written) return written;
  if (auto synced = temporary.sync_and_close(); !synced) return synced;
  if (auto renamed = temporary.rename_to(*target); !renamed) return renamed;
  sync_directory(directory);
  return {};
}

}  // namespace quillpost
