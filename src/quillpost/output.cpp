/*
 * Sends text straight to write(2), repeating until all of it is out. print turns an error from its
 * Output into the end of the run, and print_line goes through print.
 */
#include "quillpost/output.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>

namespace quillpost {

std::expected<void, OsError> StdoutOutput::write(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(OsError::last());
    }
    // A write may take only part of the text: if 4 of 10 bytes go out, the next pass sends the
    // other 6.
    text.remove_prefix(static_cast<size_t>(written));
  }
  return {};
}

void print(Output& out, std::string_view text) {
  if (auto written = out.write(text); !written) {
    fail(fmt::format("failed printing to stdout: {}", written.error().error_text()));
  }
}

void print_line(Output& out, std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text).push_back('\n');
  print(out, line);
}

}  // namespace quillpost
