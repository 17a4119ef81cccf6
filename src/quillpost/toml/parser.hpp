// Reading a whole TOML text into a Document.
#pragma once

#include <expected>
#include <string_view>

#include "quillpost/toml/document.hpp"
#include "quillpost/toml/error.hpp"

namespace quillpost::toml {

// Parses the whole text, skipping one leading byte-order mark. Fails with the first
// syntax failure in the text, or at the first dotted key that extends a value that
// is not a table. The document refers to text, which must outlive it.
[[nodiscard]] std::expected<Document, Error> parse_document(std::string_view text);

}  // namespace quillpost::toml
