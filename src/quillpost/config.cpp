/*
 * Reads the configuration file into a Config, or ends the run with a message. The whole text is
 * parsed before its top level is walked, so a syntax failure is reported ahead of a wrong or
 * missing table. The walk fills optional fields, which also record the tables already seen. On the
 * way out an error gains the keys that lead to it and, if it has none, a position, and both are
 * joined to the message.
 */
#include "quillpost/config.hpp"

#include <fmt/format.h>

#include <array>
#include <optional>

#include "quillpost/config_table.hpp"
#include "quillpost/text_file.hpp"
#include "quillpost/toml/parser.hpp"
#include "quillpost/toml/table_walk.hpp"

namespace quillpost {

namespace {

// The index in this list selects the field in is_set and in the switch of read_top_level, so all
// three must keep the same order. Missing tables are reported in this order too.
constexpr std::array<std::string_view, 3> table_keys = {"twitter", "mastodon", "quillpost"};

struct PartialConfig {
  std::optional<TwitterConfig> twitter;
  std::optional<MastodonConfig> mastodon;
  std::optional<QuillpostConfig> quillpost;

  [[nodiscard]] bool is_set(std::size_t index) const {
    switch (index) {
      case 0:
        return twitter.has_value();
      case 1:
        return mastodon.has_value();
      default:
        return quillpost.has_value();
    }
  }
};

template <class Record>
std::expected<void, toml::Error> read_into(std::optional<Record>& field,
                                           const ConfigTableContent& content) {
  auto record = read_config_table<Record>(content);
  if (!record) return std::unexpected(std::move(record.error()));
  // The field is set only on success, so a set field means the table was read in full.
  field = std::move(*record);
  return {};
}

// The top level in walk order: each of the three tables is read where the walk
// first meets it; everything else is skipped.
std::expected<Config, toml::Error> read_top_level(const toml::Document& document) {
  toml::TableWalk walk(document);
  toml::TableCursor top = walk.top();
  PartialConfig config;
  for (;;) {
    auto item = top.next();
    if (!item) return std::unexpected(std::move(item.error()));
    // An empty item inside a successful result marks the end of the walk.
    if (!*item) break;
    const toml::WalkItem entry = **item;
    std::optional<std::size_t> index;
    for (std::size_t i = 0; i < table_keys.size(); ++i) {
      if (table_keys[i] == entry.key) index = i;
    }
    if (!index) {
      // A null value means the content has to be opened as a table. Even an ignored table is
      // walked through, so a failure inside it still comes out, with this key in front.
      if (entry.value == nullptr) {
        toml::TableCursor sub = top.open();
        if (auto skipped = toml::skip(sub); !skipped) {
          skipped.error().prepend_key(entry.key);
          return std::unexpected(std::move(skipped.error()));
        }
      }
      continue;
    }
    // Tested before the table is opened, so a second one is refused without its content being
    // read.
    if (config.is_set(*index)) {
      return std::unexpected(toml::Error{fmt::format("duplicate field `{}`", entry.key), {}, {}});
    }
    // Declared outside the branch because content keeps a pointer to it, which read_into still
    // uses further down.
    std::optional<toml::TableCursor> sub;
    ConfigTableContent content{&document, entry.value, nullptr};
    if (entry.value == nullptr) {
      sub = top.open();
      content.cursor = &*sub;
    }
    std::expected<void, toml::Error> read;
    switch (*index) {
      case 0:
        read = read_into(config.twitter, content);
        break;
      case 1:
        read = read_into(config.mastodon, content);
        break;
      default:
        read = read_into(config.quillpost, content);
        break;
    }
    if (!read) {
      // Keys are added from the inside out: a path that holds "username" becomes
      // "twitter.username".
      read.error().prepend_key(entry.key);
      return std::unexpected(std::move(read.error()));
    }
  }
  // Runs after the walk, so a failure in a table that is present comes before a missing one. Once
  // it passes, all three optionals are set and can be dereferenced below.
  for (std::size_t i = 0; i < table_keys.size(); ++i) {
    if (!config.is_set(i)) {
      return std::unexpected(toml::Error{fmt::format("missing field `{}`", table_keys[i]), {}, {}});
    }
  }
  return Config{std::move(*config.twitter), std::move(*config.mastodon),
                std::move(*config.quillpost)};
}

}  // namespace

std::expected<Config, toml::Error> parse_config(std::string_view text) {
  auto document = toml::parse_document(text);
  if (!document) return std::unexpected(std::move(document.error()));
  auto config = read_top_level(*document);
  if (!config) {
    // A failure that names no place of its own stands at the last header line of
    // the file (line 1 column 1 when there is none but there are key/value lines).
    toml::Error& error = config.error();
    if (!error.offset && !document->tables().empty()) error.offset = document->tables().back().at;
    return std::unexpected(std::move(error));
  }
  return config;
}

std::string toml_error_message(const toml::Error& error, std::string_view text) {
  std::string message = error.message;
  if (!error.key_path.empty()) {
    message += " for key `";
    for (std::size_t i = 0; i < error.key_path.size(); ++i) {
      if (i > 0) message += '.';
      message += error.key_path[i];
    }
    message += '`';
  }
  if (error.offset) {
    const auto [line, column] = toml::line_column(text, *error.offset);
    message += fmt::format(" at line {} column {}", line, column);
  }
  return message;
}

void abort_config_read(std::string_view path, const DynamicError& error) {
  fail(fmt::format("Cannot open config file {}: {}", path, display_text(error)));
}

void abort_config_parse(std::string_view path, const toml::Error& error, std::string_view text) {
  fail(fmt::format("Cannot parse TOML file {}: {}", path, toml_error_message(error, text)));
}

// Both abort functions never return, so text and config hold values once their tests are passed.
// The text is kept until the end because the message counts its line and column in it.
Config load_config(std::string_view path) {
  auto text = read_text_file(path);
  if (!text) abort_config_read(path, *text.error());
  auto config = parse_config(*text);
  if (!config) abort_config_parse(path, config.error(), *text);
  return std::move(*config);
}

}  // namespace quillpost
