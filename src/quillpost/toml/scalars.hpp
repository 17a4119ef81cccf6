// Values written without quotes: booleans, integers, floats and date-times.
#pragma once

#include <expected>

#include "quillpost/toml/document.hpp"
#include "quillpost/toml/error.hpp"
#include "quillpost/toml/lexer.hpp"

namespace quillpost::toml {

// Reads the value that starts with a key character at the cursor: true, false, a
// date-time (YYYY-MM-DD... or HH:MM:SS...) or a number (decimal with underscores,
// 0x/0o/0b, floats with fraction and exponent, inf, nan). Fails with "invalid date"
// or "invalid number".
[[nodiscard]] std::expected<Value, Error> read_bare_value(Lexer& lexer);

// Reads a number written with a leading plus sign; the cursor is on the sign.
[[nodiscard]] std::expected<Value, Error> read_plus_number(Lexer& lexer);

}  // namespace quillpost::toml
