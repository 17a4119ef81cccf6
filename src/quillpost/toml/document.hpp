// A parsed TOML document: its header tables in file order, every value with its
// kind and the byte offset of its first character, every table's entries in the
// order written. Repeated keys are kept; refusing them is left to the readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace quillpost::toml {

using Index = std::uint32_t;
inline constexpr Index no_index = UINT32_MAX;

enum class ValueKind : std::uint8_t {
  string,
  integer,
  floating,
  boolean,
  datetime,  // offset or local date-time, local date or local time
  array,
  inline_table,  // { ... }
  dotted_table,  // gathered from keys written with dots (a.b = ...)
};

// A chain of entries in the document's pool, in the order written.
struct EntryList {
  Index first = no_index;
  Index last = no_index;
  std::uint32_t size = 0;
};

struct Value {
  std::size_t offset = 0;  // the first character: opening quote, bracket or brace, digit, sign
  std::string_view text;   // string: the content, quotes removed and escapes resolved;
                           // datetime: as written
  union {
    std::int64_t integer = 0;
    double floating;
    bool boolean;
  };
  EntryList children;  // array elements or table entries
  ValueKind kind = ValueKind::string;

  [[nodiscard]] bool is_table() const {
    return kind == ValueKind::inline_table || kind == ValueKind::dotted_table;
  }
};

// A key/value pair of a table, or an element of an array (whose key is empty).
struct Entry {
  std::string_view key;  // quotes removed, escapes resolved
  std::size_t key_offset = 0;
  Value value;
  Index next = no_index;
};

// One key of a header line, [a."b c"].
struct Key {
  std::string_view text;
  std::size_t offset = 0;
};

// The key/value lines under one header line ([name] or [[name]]), or the top-level
// lines before the first header (empty header, at 0).
struct Table {
  std::size_t at = 0;  // the opening bracket of the header line
  Index header_begin = 0;
  Index header_size = 0;
  bool array = false;  // [[name]]
  EntryList entries;
};

class Document;

// The entries linked from a table or a value, in order.
class EntryRange {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using pointer = const Entry*;
    using reference = const Entry&;
    iterator() = default;
    iterator(const Entry* entries, Index at) : entries_(entries), at_(at) {}
    reference operator*() const { return entries_[at_]; }
    pointer operator->() const { return &entries_[at_]; }
    iterator& operator++() {
      at_ = entries_[at_].next;
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const iterator& other) const { return at_ == other.at_; }

   private:
    const Entry* entries_ = nullptr;
    Index at_ = no_index;
  };

  EntryRange(const Entry* entries, Index first) : entries_(entries), first_(first) {}
  [[nodiscard]] iterator begin() const { return {entries_, first_}; }
  [[nodiscard]] iterator end() const { return {entries_, no_index}; }
  [[nodiscard]] bool empty() const { return first_ == no_index; }

 private:
  const Entry* entries_;
  Index first_;
};

class Document {
 public:
  // The text the document was parsed from; the document refers to it, so it must
  // outlive the document.
  [[nodiscard]] std::string_view source() const { return source_; }
  [[nodiscard]] const std::vector<Table>& tables() const { return tables_; }
  [[nodiscard]] std::span<const Key> header(const Table& table) const {
    return std::span<const Key>(header_keys_).subspan(table.header_begin, table.header_size);
  }
  [[nodiscard]] EntryRange entries(const Table& table) const {
    return {entries_.data(), table.entries.first};
  }
  // The elements of an array or the entries of a table value.
  [[nodiscard]] EntryRange entries(const Value& value) const {
    return {entries_.data(), value.children.first};
  }
  [[nodiscard]] std::size_t entry_count() const { return entries_.size(); }

 private:
  friend class DocumentBuilder;

  std::string_view source_;
  std::vector<Table> tables_;
  std::vector<Key> header_keys_;
  std::vector<Entry> entries_;
  // Storage of strings whose content differs from their source text (escapes,
  // line breaks folded); blocks are never moved, so views into them stay valid.
  std::vector<std::unique_ptr<char[]>> string_blocks_;
};

}  // namespace quillpost::toml
