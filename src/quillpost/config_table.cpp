/*
 * Turns one configuration table, in whichever of its written forms, into string views lined up
 * with the keys of a ConfigTableSpec. read_table_texts picks the reader: header lines come through
 * a cursor, anything else is sorted by the kind of its value. The two keyed readers fill one
 * optional slot per key and let complete look for gaps, while the array reader goes by position.
 * The first failure ends the reading, so the order of the tests decides which message the user
 * sees.
 */
#include "quillpost/config_table.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "quillpost/error.hpp"

namespace quillpost {

namespace {

using toml::Error;
using toml::TableCursor;
using toml::Value;
using toml::ValueKind;

std::optional<std::size_t> key_index(const ConfigTableSpec& spec, std::string_view key) {
  for (std::size_t i = 0; i < spec.keys.size(); ++i) {
    if (spec.keys[i] == key) return i;
  }
  return std::nullopt;
}

Error failure(std::string message, std::optional<std::size_t> offset = std::nullopt) {
  return Error{std::move(message), {}, offset};
}

Error invalid_type(std::string_view found, std::string_view expected,
                   std::optional<std::size_t> offset) {
  return failure(fmt::format("invalid type: {}, expected {}", found, expected), offset);
}

Error duplicate_field(std::string_view key) {
  return failure(fmt::format("duplicate field `{}`", key));
}

// The fields still unset: the first in the order of declaration is missing.
std::expected<std::vector<std::string_view>, Error> complete(
    const ConfigTableSpec& spec, const std::vector<std::optional<std::string_view>>& fields,
    std::optional<std::size_t> offset) {
  std::vector<std::string_view> texts;
  texts.reserve(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // An empty text counts as present, since the slot is tested and not its content: `username =
    // ""` passes. With both access_key and access_secret unset, access_key is named.
    if (!fields[i])
      return std::unexpected(failure(fmt::format("missing field `{}`", spec.keys[i]), offset));
    texts.push_back(*fields[i]);
  }
  return texts;
}

// [twitter], or a table that only its sub-tables' headers open.
std::expected<std::vector<std::string_view>, Error> read_header_form(const ConfigTableSpec& spec,
                                                                     TableCursor& cursor) {
  std::vector<std::optional<std::string_view>> fields(spec.keys.size());
  for (;;) {
    auto item = cursor.next();
    // Two layers: the outer one carries a failure of the walk, the inner one is empty at the end
    // of the table.
    if (!item) return std::unexpected(std::move(item.error()));
    if (!*item) break;
    const toml::WalkItem entry = **item;
    const auto index = key_index(spec, entry.key);
    if (!index) {
      // An unknown key is ignored, but when it heads a sub-table that table is still walked by
      // skip, and a failure inside it ends the reading with this key put in front of its path.
      if (entry.value == nullptr) {
        TableCursor sub = cursor.open();
        if (auto skipped = toml::skip(sub); !skipped) {
          skipped.error().prepend_key(entry.key);
          return std::unexpected(std::move(skipped.error()));
        }
      }
      continue;
    }
    // Tested before the kind of the value, so a repeated key is reported as a duplicate even when
    // its second value is not a string.
    if (fields[*index]) return std::unexpected(duplicate_field(entry.key));
    Error wrong;
    if (entry.value == nullptr) {
      // [twitter.username] or [[twitter.username]]: a table where a text belongs.
      const TableCursor sub = cursor.open();
      wrong = invalid_type(sub.is_array() ? "sequence" : "map", "a string", std::nullopt);
    } else if (entry.value->kind == ValueKind::string) {
      fields[*index] = entry.value->text;
      continue;
    } else {
      wrong = invalid_type(describe_found_value(*entry.value), "a string", entry.value->offset);
    }
    wrong.prepend_key(entry.key);
    return std::unexpected(std::move(wrong));
  }
  return complete(spec, fields, std::nullopt);
}

// twitter = { ... } or twitter.username = ...: the failures of the table as a whole
// stand at the table's value, those of an entry at the entry's value.
std::expected<std::vector<std::string_view>, Error> read_table_value(const ConfigTableSpec& spec,
                                                                     const toml::Document& document,
                                                                     const Value& table) {
  std::vector<std::optional<std::string_view>> fields(spec.keys.size());
  for (const toml::Entry& entry : document.entries(table)) {
    const auto index = key_index(spec, entry.key);
    if (!index) continue;
    if (fields[*index]) {
      Error duplicate = duplicate_field(entry.key);
      // duplicate_field sets no offset, which suits the header form; here the table's own is
      // filled in.
      duplicate.offset = table.offset;
      return std::unexpected(std::move(duplicate));
    }
    if (entry.value.kind != ValueKind::string) {
      return std::unexpected(
          invalid_type(describe_found_value(entry.value), "a string", entry.value.offset));
    }
    fields[*index] = entry.value.text;
  }
  return complete(spec, fields, table.offset);
}

// twitter = [ ... ]: the field texts in the order of declaration.
std::expected<std::vector<std::string_view>, Error> read_array_form(const ConfigTableSpec& spec,
                                                                    const toml::Document& document,
                                                                    const Value& array) {
  const std::size_t n = spec.keys.size();
  std::vector<std::string_view> texts;
  texts.reserve(n);
  auto element = document.entries(array).begin();
  for (std::size_t i = 0; i < n; ++i, ++element) {
    // Reached after the elements before it proved to be strings: with five keys, [1, "a"] fails on
    // the integer, while ["a", "b"] fails here with length 2.
    if (element == document.entries(array).end()) {
      return std::unexpected(failure(fmt::format("invalid length {}, expected {} with {} elements",
                                                 array.children.size, spec.expectation, n)));
    }
    if (element->value.kind != ValueKind::string) {
      return std::unexpected(
          invalid_type(describe_found_value(element->value), "a string", element->value.offset));
    }
    texts.push_back(element->value.text);
  }
  // Surplus elements are counted but their kinds are not looked at. Six strings for five keys give
  // "invalid length 6, expected 5 elements in sequence"; without this test the sixth would be
  // dropped silently.
  if (array.children.size > n) {
    return std::unexpected(failure(fmt::format(
        "invalid length {}, expected {} elements in sequence", array.children.size, n)));
  }
  return texts;
}

}  // namespace

std::expected<std::vector<std::string_view>, Error> read_table_texts(
    const ConfigTableSpec& spec, const ConfigTableContent& content) {
  if (content.cursor != nullptr) {
    // [[twitter]]: the first element is a table where the first field's text belongs.
    if (content.cursor->is_array())
      return std::unexpected(invalid_type("map", "a string", std::nullopt));
    return read_header_form(spec, *content.cursor);
  }
  // Without a cursor, both value and document must be set; neither is tested for null here.
  const Value& value = *content.value;
  const toml::Document& document = *content.document;
  switch (value.kind) {
    case ValueKind::inline_table:
    case ValueKind::dotted_table:
      return read_table_value(spec, document, value);
    case ValueKind::array:
      return read_array_form(spec, document, value);
    // The message names the first key, so a spec must have at least one.
    case ValueKind::datetime:
      // Read as a table that holds none of the record's keys.
      return std::unexpected(
          failure(fmt::format("missing field `{}`", spec.keys[0]), value.offset));
    // Strings, numbers and booleans end up here: `twitter = 5` gives "invalid type: integer `5`,
    // expected struct TwitterConfig".
    default:
      return std::unexpected(
          invalid_type(describe_found_value(value), spec.expectation, value.offset));
  }
}

std::string describe_found_value(const Value& value) {
  switch (value.kind) {
    case ValueKind::string:
      return "string " + debug_quote(value.text);
    case ValueKind::integer:
      return fmt::format("integer `{}`", value.integer);
    case ValueKind::floating:
      return fmt::format("floating point `{}`", float_text(value.floating));
    case ValueKind::boolean:
      return fmt::format("boolean `{}`", value.boolean ? "true" : "false");
    case ValueKind::array:
      return "sequence";
    case ValueKind::datetime:
    case ValueKind::inline_table:
    case ValueKind::dotted_table:
      return "map";
  }
  return "map";
}

std::string float_text(double value) {
  // to_chars writes NaN and the infinities without an exponent, so the search for 'e' below would
  // find nothing. The sign of a NaN is dropped.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The shortest digits that read back, as d.ddde[+-]x; then written out in full.
  char buffer[64];
  // The longest results have 24 characters, such as -1.7976931348623157e+308, so the buffer always
  // suffices and ec is not consulted.
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
  const std::size_t e = scientific.find('e');
  std::string_view mantissa = scientific.substr(0, e);
  // atoi takes the sign and leading zeros, so "-04" gives -4; the std::string copy supplies the
  // terminating null it needs.
  const int exponent = std::atoi(std::string(scientific.substr(e + 1)).c_str());
  std::string sign;
  if (mantissa.starts_with('-')) {
    sign = "-";
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (const char c : mantissa) {
    if (c != '.') digits += c;
  }
  // digits d1 d2 ... dn stand for d1.d2...dn x 10^exponent.
  const auto count = static_cast<int>(digits.size());
  std::string text;
  // 0.0001 arrives as 1e-04: three zeros after "0.", then the digit 1.
  if (exponent < 0) {
    text = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  } else if (exponent + 1 >= count) {
    // 1200 arrives as 1.2e+03: digits 12, four places wanted, so two zeros are added. For 1 none
    // are.
    text = digits + std::string(static_cast<std::size_t>(exponent + 1 - count), '0');
  } else {
    // 2.5 arrives as 2.5e+00: the point goes after exponent + 1 = 1 digit.
    text = digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
           digits.substr(static_cast<std::size_t>(exponent + 1));
  }
  return sign + text;
}

}  // namespace quillpost
