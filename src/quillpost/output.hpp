// Checked writes to standard output.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "quillpost/error.hpp"

namespace quillpost {

// Where the program prints its notices and dialogue. Every write goes out at
// once (nothing is buffered), so a failure is seen where it happens.
class Output {
 public:
  virtual ~Output() = default;
  // Writes all of text, or returns the error that stopped the write.
  [[nodiscard]] virtual std::expected<void, OsError> write(std::string_view text) = 0;
};

// Standard output, written with write(2) on file descriptor 1.
class StdoutOutput final : public Output {
 public:
  [[nodiscard]] std::expected<void, OsError> write(std::string_view text) override;
};

// Collects what is written; for tests and for texts built before printing.
class StringOutput final : public Output {
 public:
  [[nodiscard]] std::expected<void, OsError> write(std::string_view text) override {
    text_ += text;
    return {};
  }
  [[nodiscard]] const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Writes text; a failed write ends the run with "failed printing to stdout: <error>".
void print(Output& out, std::string_view text);

// print with a line end after the text.
void print_line(Output& out, std::string_view text);

}  // namespace quillpost
