// FileDescriptor: the one owner of an open file descriptor, closed when it goes.
#pragma once

#include <unistd.h>

#include <expected>

#include "quillpost/error.hpp"

namespace quillpost {

// Owns one open file descriptor; a negative value owns nothing.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }

  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool is_open() const { return fd_ >= 0; }
  // Closes the descriptor held, if any, and takes fd instead.
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes now and reports the result; the descriptor is released either way.
  [[nodiscard]] std::expected<void, OsError> close() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return std::unexpected(OsError::last());
    return {};
  }

 private:
  int fd_;
};

}  // namespace quillpost
