// The program's error values and its one fatal path.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <typeinfo>

namespace quillpost {

// An error whose concrete kind the holder does not know. Held through
// std::unique_ptr<DynamicError>: one owner, moved, never copied.
class DynamicError {
 public:
  virtual ~DynamicError() = default;

  // The lower-level error that caused this one, or null.
  [[nodiscard]] virtual const DynamicError* error_source() const = 0;
  // The identity of the concrete type.
  [[nodiscard]] virtual const std::type_info& error_type_id() const = 0;
  // A call trace captured when the error arose; none is captured here.
  [[nodiscard]] virtual std::optional<std::string_view> error_trace() const = 0;
  // The display text as a view that lives as long as the error.
  [[nodiscard]] virtual std::string_view error_text() const = 0;
  // The older form of error_source.
  [[nodiscard]] virtual const DynamicError* error_cause() const = 0;
  // Writes the display text; the result is the sink, whose state reports a failed write.
  virtual std::ostream& error_display(std::ostream& sink) const = 0;
  // Writes the debug text: the kind and what it carries, never a secret.
  virtual std::ostream& error_debug(std::ostream& sink) const = 0;

 protected:
  DynamicError() = default;
  DynamicError(const DynamicError&) = default;
  DynamicError(DynamicError&&) = default;
  DynamicError& operator=(const DynamicError&) = default;
  DynamicError& operator=(DynamicError&&) = default;
};

using DynamicErrorPtr = std::unique_ptr<DynamicError>;

// The display and debug texts of any held error, as strings.
[[nodiscard]] std::string display_text(const DynamicError& error);
[[nodiscard]] std::string debug_text(const DynamicError& error);

// Base for the kinds whose display text is one stored message; the subclass
// names itself in the debug text.
class MessageError : public DynamicError {
 public:
  explicit MessageError(std::string message) : message_(std::move(message)) {}

  [[nodiscard]] const DynamicError* error_source() const override { return nullptr; }
  [[nodiscard]] const std::type_info& error_type_id() const override { return typeid(*this); }
  [[nodiscard]] std::optional<std::string_view> error_trace() const override {
    return std::nullopt;
  }
  [[nodiscard]] std::string_view error_text() const override { return message_; }
  [[nodiscard]] const DynamicError* error_cause() const override { return nullptr; }
  std::ostream& error_display(std::ostream& sink) const override { return sink << message_; }

 private:
  std::string message_;
};

// The program's own error: one complete message, `details`, shown as it is.
class QuillpostError final : public MessageError {
 public:
  explicit QuillpostError(std::string details) : MessageError(std::move(details)) {}

  [[nodiscard]] std::string_view details() const { return error_text(); }
  // QuillpostError { details: "<details in debug quoting>" }
  std::ostream& error_debug(std::ostream& sink) const override;
};

// An operating-system error number. Display: "<description> (os error N)".
class OsError final : public DynamicError {
 public:
  explicit OsError(int code);
  // The error of the last failed system call (errno).
  [[nodiscard]] static OsError last();

  [[nodiscard]] int code() const { return code_; }

  [[nodiscard]] const DynamicError* error_source() const override { return nullptr; }
  [[nodiscard]] const std::type_info& error_type_id() const override { return typeid(*this); }
  [[nodiscard]] std::optional<std::string_view> error_trace() const override {
    return std::nullopt;
  }
  [[nodiscard]] std::string_view error_text() const override { return display_; }
  [[nodiscard]] const DynamicError* error_cause() const override { return nullptr; }
  std::ostream& error_display(std::ostream& sink) const override { return sink << display_; }
  // Os { code: 2, message: "No such file or directory" }
  std::ostream& error_debug(std::ostream& sink) const override;

 private:
  int code_;
  std::string display_;
};

// The text in debug quoting: double quotes around it; tab, CR, LF, backslash and
// both quotes escaped; characters that are not printable or that extend a
// grapheme as \u{hex}.
[[nodiscard]] std::string debug_quote(std::string_view text);

// The one fatal failure: carries the final message, is thrown where the run
// must end and is caught only in main (message on stderr, exit status 101).
class FatalError final : public std::exception {
 public:
  explicit FatalError(std::string message) : message_(std::move(message)) {}
  [[nodiscard]] const char* what() const noexcept override { return message_.c_str(); }
  [[nodiscard]] const std::string& message() const { return message_; }

 private:
  std::string message_;
};

// Ends the run with the given message.
[[noreturn]] void fail(std::string message);

inline constexpr int fatal_exit_status = 101;

}  // namespace quillpost
