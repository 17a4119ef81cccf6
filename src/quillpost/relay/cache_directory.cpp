#include "quillpost/relay/cache_directory.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>

namespace quillpost {

namespace {

// Any error, a missing path among them, counts as no directory.
bool is_directory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The path without its last component: "" for a bare name, none for "/".
std::optional<std::string> parent_of(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path == "/") return std::nullopt;
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  path.resize(slash);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path.empty() ? std::string("/") : path;
}

// Each directory is tried first and its parents only when it cannot be made for
// want of one; a directory that exists, or that another process made in the
// meantime, is no error.
std::expected<void, OsError> create_directory_tree(const std::string& path) {
  if (path.empty()) return {};
  if (::mkdir(path.c_str(), 0777) == 0) return {};
  const int first = errno;
  if (first != ENOENT) {
    if (is_directory(path)) return {};
    return std::unexpected(OsError(first));
  }
  const auto parent = parent_of(path);
  if (!parent) return std::unexpected(OsError(first));
  if (auto made = create_directory_tree(*parent); !made) return made;
  if (::mkdir(path.c_str(), 0777) == 0) return {};
  const int second = errno;
  if (is_directory(path)) return {};
  return std::unexpected(OsError(second));
}

}  // namespace

std::expected<void, OsError> ensure_cache_directory(std::string_view path) {
  const std::string text(path);
  if (is_directory(text)) return {};
  return create_directory_tree(text);
}

}  // namespace quillpost
