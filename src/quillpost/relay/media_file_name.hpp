// Where a downloaded media file is stored in the cache directory.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "quillpost/error.hpp"

namespace quillpost {

// The last path segment of the final URL in normal form (escapes kept, query and fragment left
// out, never "." or ".."); empty when the path ends in "/". None when the URL has no path of
// segments (it is not an http or https URL).
[[nodiscard]] std::optional<std::string> media_file_name(std::string_view final_url);

// cache_path + "/" + the file name of final_url, joined as plain text. Fails with "Cannot
// determine the destination filename for {address}" (the address asked for) when there is none.
[[nodiscard]] std::expected<std::string, DynamicErrorPtr> media_local_path(
    std::string_view cache_path, std::string_view address, std::string_view final_url);

}  // namespace quillpost
