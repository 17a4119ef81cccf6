/*
 * Finds a content type from a file name alone; the file is never opened. The lower-cased text
 * after the last dot is looked up in a sorted table, and a miss gives the general binary type.
 */
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "quillpost/ascii.hpp"
#include "quillpost/mastodon/client.hpp"

namespace quillpost {

namespace {

// Sorted by extension, for a binary search.
constexpr std::array<std::pair<std::string_view, std::string_view>, 22> media_types{{
    {"avif", "image/avif"},     {"bmp", "image/bmp"},   {"gif", "image/gif"},
    {"heic", "image/heic"},     {"jpe", "image/jpeg"},  {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},      {"m4a", "audio/mp4"},   {"m4v", "video/x-m4v"},
    {"mov", "video/quicktime"}, {"mp3", "audio/mpeg"},  {"mp4", "video/mp4"},
    {"mpeg", "video/mpeg"},     {"mpg", "video/mpeg"},  {"oga", "audio/ogg"},
    {"ogg", "audio/ogg"},       {"ogv", "video/ogg"},   {"png", "image/png"},
    {"tif", "image/tiff"},      {"tiff", "image/tiff"}, {"webm", "video/webm"},
    {"webp", "image/webp"},
}};

}  // namespace

std::string_view media_type_for_file_name(std::string_view file_name) {
  constexpr std::string_view fallback = "application/octet-stream";
  const auto dot = file_name.rfind('.');
  // A name's only dot at its start (".mp4") is no extension.
  if (dot == std::string_view::npos || dot == 0) return fallback;
  // A name ending in a dot gives an empty extension, which matches no entry.
  const auto extension = ascii_lower(file_name.substr(dot + 1));
  const auto found =
      std::lower_bound(media_types.begin(), media_types.end(), extension,
                       [](const auto& entry, const std::string& key) { return entry.first < key; });
  // lower_bound gives the first entry not less than the key, so a match must be confirmed: "doc"
  // lands on "gif" and "zip" on the end, and both fall back.
  if (found == media_types.end() || found->first != extension) return fallback;
  return found->second;
}

}  // namespace quillpost
