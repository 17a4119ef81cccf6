// The state file: the id of the last tweet whose status was posted.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "quillpost/error.hpp"

namespace quillpost {

// The id stored at path: the whole content read as an unsigned 64-bit decimal number, an optional
// "+" then ASCII digits and nothing else (no blank, no line end). None for anything else: a
// missing or unreadable file, a directory, an empty file, any other byte, a value out of range.
[[nodiscard]] std::optional<std::uint64_t> read_last_tweet_id(const std::string& path);

// Replaces the content of the file at path (or, for a symbolic link, of the file it leads to)
// with id in shortest decimal, no line end. The new content goes to a temporary file in the same
// directory first and is renamed over the old one, so a failure leaves the previous file intact.
// A new file gets mode 0666 less the umask, an existing one keeps its mode.
[[nodiscard]] std::expected<void, OsError> write_last_tweet_id(const std::string& path,
                                                               std::uint64_t id);

}  // namespace quillpost
