// Reading a whole file as UTF-8 text.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "quillpost/error.hpp"

namespace quillpost {

// The bytes of a file were read but are not UTF-8.
class InvalidUtf8Error final : public MessageError {
 public:
  InvalidUtf8Error() : MessageError("stream did not contain valid UTF-8") {}
  // InvalidData { message: "stream did not contain valid UTF-8" }
  std::ostream& error_debug(std::ostream& sink) const override;
};

// The whole content of the file at path (used unchanged). Fails with an OsError
// when the file cannot be opened or read (a directory fails on the read), or
// with an InvalidUtf8Error when the bytes are not UTF-8.
[[nodiscard]] std::expected<std::string, DynamicErrorPtr> read_text_file(std::string_view path);

}  // namespace quillpost
