// Writing TOML: basic strings and the key lines made of them.
#pragma once

#include <expected>
#include <ostream>
#include <string>
#include <string_view>

#include "quillpost/error.hpp"

namespace quillpost::toml {

// A value that TOML cannot hold. Its message names the cause and where, never the value.
class TomlWriteError final : public MessageError {
 public:
  using MessageError::MessageError;
  // TomlWriteError { message: "<message in debug quoting>" }
  std::ostream& error_debug(std::ostream& sink) const override;
};

// value as a TOML basic string with its quotation marks: \b \t \n \f \r \" \\ for those
// characters, \uXXXX (upper-case hex) for the other control characters and U+007F, everything
// else as it is. Fails when value is not valid UTF-8.
[[nodiscard]] std::expected<std::string, TomlWriteError> write_basic_string(std::string_view value);

// `key = "value"` and a line feed, the key bare. Fails when the key is not a bare key (ASCII
// letters, digits, "_" and "-") or the value is not valid UTF-8.
[[nodiscard]] std::expected<std::string, TomlWriteError> write_key_value(std::string_view key,
                                                                         std::string_view value);

}  // namespace quillpost::toml
