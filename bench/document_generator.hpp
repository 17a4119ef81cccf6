// A TOML document for the reader's benchmark: unrelated tables holding every kind
// of value in a fixed mix, the same for the same seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillpost::bench {

// About target_bytes of TOML (at least), followed by the three configuration tables,
// so that the document is also a valid configuration.
[[nodiscard]] std::string generate_document(std::size_t target_bytes, std::uint64_t seed);

}  // namespace quillpost::bench
