// Assembles a Document while the parser reads the text.
#pragma once

#include <expected>
#include <span>
#include <string_view>

#include "quillpost/toml/document.hpp"
#include "quillpost/toml/error.hpp"

namespace quillpost::toml {

class DocumentBuilder {
 public:
  explicit DocumentBuilder(std::string_view source);

  // Keeps a text that is not a slice of the source for the document's lifetime.
  [[nodiscard]] std::string_view store(std::string_view text);

  // Appends value as the last element of an array being read.
  void append_element(EntryList& list, const Value& value);

  // Starts the table of a header line; later key/value lines go to it.
  void open_table(std::size_t at, std::span<const Key> header, bool array);
  // The entries of the table that key/value lines go to now (the top-level table
  // is made at its first line).
  [[nodiscard]] EntryList& current_entries();

  // Stores value under the key parts in list (a table's or an inline table's
  // entries): every part but the last names a table of dotted keys, made when it
  // is first named. Fails when such a part already holds another value (at that
  // value's first character). A repeated last part is kept as a further entry.
  [[nodiscard]] std::expected<void, Error> add_dotted_key(EntryList& list,
                                                          std::span<const Key> parts,
                                                          const Value& value);

  [[nodiscard]] Document finish() && { return std::move(document_); }

 private:
  Index push_entry(std::string_view key, std::size_t key_offset, const Value& value);
  void link(EntryList& list, Index entry);

  Document document_;
  char* block_ = nullptr;
  std::size_t block_left_ = 0;
};

}  // namespace quillpost::toml
