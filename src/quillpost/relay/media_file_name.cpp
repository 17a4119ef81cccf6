#include "quillpost/relay/media_file_name.hpp"

#include <fmt/format.h>

#include <memory>

#include "quillpost/net/url_normalize.hpp"

namespace quillpost {

std::optional<std::string> media_file_name(std::string_view final_url) {
  // Parsing again is harmless for a URL already in normal form and puts any other in it.
  auto parsed = net::parse_standard_url(final_url);
  if (!parsed || parsed->path.empty()) return std::nullopt;
  return std::move(parsed->path.back());
}

std::expected<std::string, DynamicErrorPtr> media_local_path(std::string_view cache_path,
                                                             std::string_view address,
                                                             std::string_view final_url) {
  auto name = media_file_name(final_url);
  if (!name) {
    return std::unexpected<DynamicErrorPtr>(std::make_unique<QuillpostError>(
        fmt::format("Cannot determine the destination filename for {}", address)));
  }
  return fmt::format("{}/{}", cache_path, *name);
}

}  // namespace quillpost
