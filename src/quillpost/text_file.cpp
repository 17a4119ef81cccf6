#include "quillpost/text_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "quillpost/file_descriptor.hpp"
#include "quillpost/utf8.hpp"

namespace quillpost {

std::ostream& InvalidUtf8Error::error_debug(std::ostream& sink) const {
  return sink << "InvalidData { message: " << debug_quote(error_text()) << " }";
}

namespace {

DynamicErrorPtr last_os_error() { return std::make_unique<OsError>(OsError::last()); }

}  // namespace

std::expected<std::string, DynamicErrorPtr> read_text_file(std::string_view path) {
  const std::string path_text(path);
  const FileDescriptor file(::open(path_text.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return std::unexpected(last_os_error());

  // A regular file is read in one go into storage of its size (plus the byte that
  // lets the final read see the end); anything else grows as it comes.
  std::size_t capacity = 64 * 1024;
  struct stat info {};
  if (::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0) {
    capacity = static_cast<std::size_t>(info.st_size) + 1;
  }
  std::string text(capacity, '\0');
  std::size_t size = 0;
  for (;;) {
    if (size == text.size()) text.resize(text.size() * 2);
    const ssize_t got = ::read(file.get(), text.data() + size, text.size() - size);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_os_error());
    }
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }
  text.resize(size);
  if (!is_valid_utf8(text)) return std::unexpected(std::make_unique<InvalidUtf8Error>());
  return text;
}

}  // namespace quillpost
