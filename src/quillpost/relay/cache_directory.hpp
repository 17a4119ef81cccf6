// The media cache directory, made when it is missing.
#pragma once

#include <expected>
#include <string_view>

#include "quillpost/error.hpp"

namespace quillpost {

// Nothing when path names a directory (symbolic links followed); otherwise
// makes it and every missing parent with mode 0777 less the umask. Fails with
// the system's error, e.g. EEXIST for a regular file at path.
[[nodiscard]] std::expected<void, OsError> ensure_cache_directory(std::string_view path);

}  // namespace quillpost
