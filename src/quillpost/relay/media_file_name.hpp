// Where a downloaded media file is stored in the cache directory.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "quillpost/error.hpp"

namespace quillpost {

// The text after the last "/" of the final URL's path in its normal form: percent escapes kept,
// non-ASCII characters percent-encoded, query and fragment left out; empty when the path ends
// in "/". Never holds "/" and is never "." or "..". None when the final URL has no path of
// segments to take it from (it is not an http or https URL).
[[nodiscard]] std::optional<std::string> media_file_name(std::string_view final_url);

// cache_path, "/" and the file name of final_url, joined as text with nothing removed (so a
// cache_path ending in "/" gives "//", an empty name a path ending in "/"). Fails with
// "Cannot determine the destination filename for {address}" when final_url gives no name;
// address is the one the download was asked for.
[[nodiscard]] std::expected<std::string, DynamicErrorPtr> media_local_path(
    std::string_view cache_path, std::string_view address, std::string_view final_url);

}  // namespace quillpost
