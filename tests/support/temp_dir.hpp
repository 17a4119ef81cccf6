// A temporary directory that removes itself with everything in it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quillpost::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // path() / name as a string.
  [[nodiscard]] std::string file(std::string_view name) const;
  // Writes content to path() / name and returns the full path.
  std::string write(std::string_view name, std::string_view content) const;

 private:
  std::filesystem::path path_;
};

// The whole content of a file; fails the test when it cannot be read.
[[nodiscard]] std::string read_file(const std::filesystem::path& path);

}  // namespace quillpost::test
