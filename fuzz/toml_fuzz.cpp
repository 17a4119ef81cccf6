// libFuzzer target: the TOML reader, the table walk and the configuration readers
// on arbitrary bytes. Every failure must name a place inside the text, and nothing
// may crash, leak or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "quillpost/config.hpp"
#include "quillpost/toml/parser.hpp"
#include "quillpost/toml/table_walk.hpp"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

void check_error(const quillpost::toml::Error& error, std::string_view text) {
  check(!error.message.empty());
  if (error.offset) check(*error.offset <= text.size());
  check(!quillpost::toml_error_message(error, text).empty());
}

void check_values(const quillpost::toml::Document& document, const quillpost::toml::Value& value,
                  std::string_view text) {
  check(value.offset < text.size());
  std::uint32_t count = 0;
  for (const auto& entry : document.entries(value)) {
    check_values(document, entry.value, text);
    ++count;
  }
  check(count == value.children.size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  auto document = quillpost::toml::parse_document(text);
  if (!document) {
    check_error(document.error(), text);
  } else {
    for (const auto& table : document->tables()) {
      check(table.at <= text.size());
      for (const auto& entry : document->entries(table)) check_values(*document, entry.value, text);
    }
    quillpost::toml::TableWalk walk(*document);
    quillpost::toml::TableCursor top = walk.top();
    if (auto skipped = quillpost::toml::skip(top); !skipped) check_error(skipped.error(), text);
  }

  auto config = quillpost::parse_config(text);
  if (!config) check_error(config.error(), text);
  return 0;
}
