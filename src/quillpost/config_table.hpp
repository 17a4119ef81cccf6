// Reading the three configuration tables (twitter, mastodon, quillpost) into their
// records. The three readers are one family that differs only in the record's keys
// and its expectation text; ConfigTableTraits holds each member.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillpost/config.hpp"
#include "quillpost/toml/document.hpp"
#include "quillpost/toml/error.hpp"
#include "quillpost/toml/table_walk.hpp"

namespace quillpost {

// A table's content as the document walk hands it over: written as a value (an
// inline table, dotted keys, an array or any other value), or with header lines
// ([twitter], only [twitter.x] headers, or [[twitter]]).
struct ConfigTableContent {
  const toml::Document* document = nullptr;
  const toml::Value* value = nullptr;   // written as a value
  toml::TableCursor* cursor = nullptr;  // written with header lines
};

// What one member of the family reads: its keys in the order of declaration (also
// the order of the array form and of the search for missing keys) and the text a
// message uses for what the table should have been.
struct ConfigTableSpec {
  std::span<const std::string_view> keys;
  std::string_view expectation;  // "struct TwitterConfig"
};

// The field texts of a table, in the order of its keys (views into the document).
// Failures carry the message, the key path below the table's own key and the
// position where there is one.
[[nodiscard]] std::expected<std::vector<std::string_view>, toml::Error> read_table_texts(
    const ConfigTableSpec& spec, const ConfigTableContent& content);

template <class Record>
struct ConfigTableTraits;

template <>
struct ConfigTableTraits<TwitterConfig> {
  static constexpr std::array<std::string_view, 5> keys = {
      "username", "consumer_key", "consumer_secret", "access_key", "access_secret"};
  static constexpr std::string_view expectation = "struct TwitterConfig";
  static TwitterConfig make(std::span<const std::string_view> t) {
    return {std::string(t[0]), std::string(t[1]), std::string(t[2]), std::string(t[3]),
            std::string(t[4])};
  }
};

template <>
struct ConfigTableTraits<MastodonConfig> {
  static constexpr std::array<std::string_view, 5> keys = {"base", "client_id", "client_secret",
                                                           "redirect", "token"};
  static constexpr std::string_view expectation = "struct MastodonConfig";
  static MastodonConfig make(std::span<const std::string_view> t) {
    return {std::string(t[0]), std::string(t[1]), std::string(t[2]), std::string(t[3]),
            std::string(t[4])};
  }
};

template <>
struct ConfigTableTraits<QuillpostConfig> {
  static constexpr std::array<std::string_view, 2> keys = {"last_tweet_path", "cache_path"};
  static constexpr std::string_view expectation = "struct QuillpostConfig";
  static QuillpostConfig make(std::span<const std::string_view> t) {
    return {std::string(t[0]), std::string(t[1])};
  }
};

// The position of the field that key names (exact, case-sensitive comparison), or none.
template <class Record>
[[nodiscard]] std::optional<std::size_t> config_key_index(std::string_view key) {
  const auto& keys = ConfigTableTraits<Record>::keys;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == key) return i;
  }
  return std::nullopt;
}

// Appends the member's expectation text to a message being written.
template <class Record>
void expected_table_text(std::string& message) {
  message += ConfigTableTraits<Record>::expectation;
}

// Reads one table into its record, with owned texts.
template <class Record>
[[nodiscard]] std::expected<Record, toml::Error> read_config_table(
    const ConfigTableContent& content) {
  using Traits = ConfigTableTraits<Record>;
  auto texts = read_table_texts({Traits::keys, Traits::expectation}, content);
  if (!texts) return std::unexpected(std::move(texts.error()));
  return Traits::make(*texts);
}

// How "invalid type: {}, expected {}" names a value that was found: integer `42`,
// floating point `1`, boolean `true`, string "text", sequence, map.
[[nodiscard]] std::string describe_found_value(const toml::Value& value);

// A float in the shortest decimal form that reads back to the same value, written
// out without an exponent and without a fraction when whole (1, 2.5, 0.0001);
// inf, -inf and NaN for the values that are not numbers.
[[nodiscard]] std::string float_text(double value);

}  // namespace quillpost
