// The walk over a document's header tables in the order a reader meets them: a
// table's own key/value lines where its header stands, and each header of a
// sub-table ([a.x], wherever in the file) as one entry with its key (x), read as a
// whole when that entry is opened. The checks on header lines are made as the walk
// meets them: a second header for a table already open fails with "redefinition of
// table `{}`", an array-of-tables header for a plain table with "table redefined as
// array", both at the header's opening bracket.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quillpost/toml/document.hpp"
#include "quillpost/toml/error.hpp"

namespace quillpost::toml {

class TableWalk;

// One entry met by a cursor: a key/value line (value set) or the key of a
// sub-table header (value null; open it with TableCursor::open).
struct WalkItem {
  std::string_view key;
  const Value* value = nullptr;
};

// A position in the walk: over the entries of one table (map mode), or over the
// tables of one array of tables ([[a]], array mode).
class TableCursor {
 public:
  [[nodiscard]] bool is_array() const { return array_; }

  // Map mode: the next entry, or nothing after the last.
  [[nodiscard]] std::expected<std::optional<WalkItem>, Error> next();
  // Map mode, after next() gave a sub-table: the cursor over that sub-table.
  [[nodiscard]] TableCursor open();

  // Array mode: a cursor over the next table of the array, or nothing after the last.
  [[nodiscard]] std::optional<TableCursor> next_element();

 private:
  friend class TableWalk;
  TableCursor(TableWalk& walk, std::size_t depth, std::size_t cur_parent, std::size_t max,
              bool array);

  TableWalk* walk_;
  const std::vector<std::uint32_t>* candidates_;  // tables under this cursor's prefix, in order
  EntryRange::iterator values_;
  std::size_t depth_;
  // The table last met, where the search for the next one starts. A new cursor
  // starts at the table that opened it: every table before that one under the
  // cursor's prefix has been walked already.
  std::size_t cur_;
  std::size_t cur_parent_;
  std::size_t max_;
  bool array_;
};

class TableWalk {
 public:
  explicit TableWalk(const Document& document);
  TableWalk(const TableWalk&) = delete;
  TableWalk& operator=(const TableWalk&) = delete;

  [[nodiscard]] const Document& document() const { return document_; }
  // The cursor over the top level. One walk reads the document once.
  [[nodiscard]] TableCursor top();

 private:
  friend class TableCursor;

  // One step of a header prefix: the prefix before it and the key that extends it.
  struct PrefixStep {
    std::uint32_t parent;
    std::string_view key;
    bool operator==(const PrefixStep&) const = default;
  };
  struct PrefixStepHash {
    std::size_t operator()(const PrefixStep& step) const;
  };

  [[nodiscard]] std::span<const Key> header(std::size_t table) const {
    return document_.header(document_.tables()[table]);
  }
  // The number of the table's header prefix of `size` keys (0 for the empty one);
  // equal prefixes have equal numbers.
  [[nodiscard]] std::uint32_t prefix_id(std::size_t table, std::size_t size) const;
  [[nodiscard]] const std::vector<std::uint32_t>& tables_under(std::size_t table,
                                                               std::size_t depth) const;

  const Document& document_;
  std::vector<bool> taken_;  // the table's own lines have been walked
  // Every header prefix is numbered once, step by step, so that building and
  // comparing them costs no more than reading the headers, however deep.
  std::vector<std::uint32_t> prefix_ids_;  // per header key: the prefix that it ends
  std::vector<std::vector<std::uint32_t>>
      under_;  // per prefix: the tables whose headers begin with it, in order
};

// Walks everything under the cursor without reading it, so that the checks on the
// header lines there are made. A failure carries the keys of the sub-tables it
// passed through.
[[nodiscard]] std::expected<void, Error> skip(TableCursor& cursor);

}  // namespace quillpost::toml
