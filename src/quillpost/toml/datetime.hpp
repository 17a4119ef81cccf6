// Date-times as TOML writes them (RFC 3339): offset and local date-times, local
// dates and local times.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace quillpost::toml {

// True when the value at pos is meant as a date or a time: four digits and "-", or
// two digits and ":".
[[nodiscard]] bool starts_datetime(std::string_view text, std::size_t pos);

// The end of the date-time that starts at pos, or none when it is malformed (an
// impossible date or time included) or directly followed by more of a value.
[[nodiscard]] std::optional<std::size_t> datetime_end(std::string_view text, std::size_t pos);

}  // namespace quillpost::toml
