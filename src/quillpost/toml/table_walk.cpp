/*
 * Serves a document's tables as a nested walk although their headers may stand in any order. The
 * constructor numbers every header prefix and lists the tables under each; cursors then search
 * those lists from their current table up to a bound. All cursors of a walk share taken_, which
 * keeps a table's own lines from being given twice, so a sub-table's cursor should be walked to
 * its end before its parent goes on. skip() drives the cursors in just that order.
 */
#include "quillpost/toml/table_walk.hpp"

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <unordered_map>

namespace quillpost::toml {

namespace {

const std::vector<std::uint32_t> no_tables;

std::string dotted_name(std::span<const Key> header) {
  std::string name;
  for (const Key& key : header) {
    if (!name.empty()) name += '.';
    name += key.text;
  }
  return name;
}

}  // namespace

std::size_t TableWalk::PrefixStepHash::operator()(const PrefixStep& step) const {
  return std::hash<std::string_view>{}(step.key) * 31 + step.parent;
}

// Number 0 is the empty prefix. With [a.b] and then [a.c] as the only headers, "a" gets 1, "a.b" 2
// and "a.c" 3, and the list of 1 holds both tables. Tables are added by rising index, so each list
// is sorted, as the binary searches below require.
TableWalk::TableWalk(const Document& document)
    : document_(document), taken_(document.tables().size(), false), under_(1) {
  const auto& tables = document.tables();
  std::unordered_map<PrefixStep, std::uint32_t, PrefixStepHash> steps;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const auto table = static_cast<std::uint32_t>(i);
    under_[0].push_back(table);
    const std::span<const Key> keys = document.header(tables[i]);
    // One flat array serves all headers, indexed by a key's position in the document; max keeps it
    // from shrinking.
    prefix_ids_.resize(
        std::max<std::size_t>(prefix_ids_.size(), tables[i].header_begin + keys.size()));
    std::uint32_t prefix = 0;
    for (std::size_t k = 0; k < keys.size(); ++k) {
      const auto [step, added] = steps.try_emplace(PrefixStep{prefix, keys[k].text},
                                                   static_cast<std::uint32_t>(under_.size()));
      if (added) under_.emplace_back();
      prefix = step->second;
      prefix_ids_[tables[i].header_begin + k] = prefix;
      under_[prefix].push_back(table);
    }
  }
}

std::uint32_t TableWalk::prefix_id(std::size_t table, std::size_t size) const {
  return size == 0 ? 0 : prefix_ids_[document_.tables()[table].header_begin + size - 1];
}

// Cursors keep a pointer to the returned list, which holds because under_ no longer changes once
// the constructor is done.
const std::vector<std::uint32_t>& TableWalk::tables_under(std::size_t table,
                                                          std::size_t depth) const {
  if (table >= document_.tables().size()) return no_tables;
  return under_[prefix_id(table, std::min(depth, header(table).size()))];
}

TableCursor TableWalk::top() { return TableCursor(*this, 0, 0, document_.tables().size(), false); }

TableCursor::TableCursor(TableWalk& walk, std::size_t depth, std::size_t cur_parent,
                         std::size_t max, bool array)
    : walk_(&walk),
      candidates_(&walk.tables_under(cur_parent, depth)),
      depth_(depth),
      cur_(cur_parent),
      cur_parent_(cur_parent),
      max_(max),
      array_(array) {}

std::expected<std::optional<WalkItem>, Error> TableCursor::next() {
  if (cur_parent_ == max_ || cur_ == max_) return std::nullopt;
  const auto& tables = walk_->document_.tables();
  for (;;) {
    if (values_ != EntryRange::iterator()) {
      const Entry& entry = *values_;
      ++values_;
      return WalkItem{entry.key, &entry.value};
    }

    // The next table under this cursor's prefix whose own lines are still unread.
    const auto& candidates = *candidates_;
    std::size_t pos = max_;
    // cur_ itself is included, since a new cursor starts on the table that opened it. Until open()
    // moves cur_ on, calling next() again gives the same sub-table.
    for (auto it = std::lower_bound(candidates.begin(), candidates.end(), cur_);
         it != candidates.end() && *it < max_; ++it) {
      if (!walk_->taken_[*it]) {
        pos = *it;
        break;
      }
    }
    if (pos == max_) return std::nullopt;
    cur_ = pos;

    const std::span<const Key> header = walk_->header(pos);
    if (cur_parent_ != pos) {
      // Equal numbers mean equal headers, so a second [a] fails here.
      if (walk_->prefix_id(cur_parent_, walk_->header(cur_parent_).size()) ==
          walk_->prefix_id(pos, header.size())) {
        return std::unexpected(
            error_at(tables[pos].at, message::redefinition_of_table(dotted_name(header))));
      }
      // A shorter header met after a longer one becomes the table that later
      // headers are compared with.
      if (header.size() < walk_->header(cur_parent_).size()) cur_parent_ = pos;
    }
    // The header goes deeper than this cursor: at depth 0, [a.b] gives the key "a" and its lines
    // wait for a deeper cursor.
    if (depth_ != header.size()) return WalkItem{header[depth_].text, nullptr};
    // Reached when [a.b] has already made "a" a plain table and [[a]] follows.
    if (tables[pos].array) {
      return std::unexpected(
          error_at(tables[pos].at, std::string(message::table_redefined_as_array)));
    }
    walk_->taken_[pos] = true;
    values_ = walk_->document_.entries(tables[pos]).begin();
  }
}

// Only the last key of a [[...]] header names the array: for [[a.b]], "a" opens as a map and "b"
// as an array. An array cursor keeps the depth, and its elements add the one level.
TableCursor TableCursor::open() {
  const auto& table = walk_->document_.tables()[cur_];
  const bool array = table.array && depth_ == walk_->header(cur_).size() - 1;
  ++cur_;
  return TableCursor(*walk_, depth_ + (array ? 0 : 1), cur_ - 1, max_, array);
}

// With [[a]], [a.b], [[a]] as tables 1, 2 and 3, the first element is bounded by 3 and so holds
// "b"; the second starts at 3.
std::optional<TableCursor> TableCursor::next_element() {
  if (cur_parent_ == max_) return std::nullopt;
  const auto& tables = walk_->document_.tables();
  const std::size_t length = walk_->header(cur_parent_).size();
  // The next table of the same array bounds this one's sub-tables.
  std::size_t next = max_;
  const auto& candidates = walk_->tables_under(cur_parent_, length);
  for (auto it = std::upper_bound(candidates.begin(), candidates.end(), cur_parent_);
       it != candidates.end() && *it < max_; ++it) {
    if (tables[*it].array && walk_->header(*it).size() == length) {
      next = *it;
      break;
    }
  }
  TableCursor element(*walk_, depth_ + 1, cur_parent_, next, false);
  // The lines are taken here because next() would reject the array header as a redefinition.
  if (!walk_->taken_[cur_parent_]) {
    walk_->taken_[cur_parent_] = true;
    element.values_ = walk_->document_.entries(tables[cur_parent_]).begin();
  }
  cur_parent_ = next;
  return element;
}

std::expected<void, Error> skip(TableCursor& cursor) {
  // The tables being walked, innermost last: an explicit stack, so that a header
  // of many keys cannot exhaust the call stack.
  struct Level {
    TableCursor cursor;
    std::optional<std::string_view> key;  // the sub-table's key; none for an element of an array
  };
  std::vector<Level> open{{cursor, std::nullopt}};
  // The walk runs on a copy, so the caller's cursor is moved to its end only when the outermost
  // level closes; after a failure it is unchanged.
  auto close = [&] {
    if (open.size() == 1) cursor = open.back().cursor;
    open.pop_back();
  };
  while (!open.empty()) {
    TableCursor& current = open.back().cursor;
    if (current.is_array()) {
      if (auto element = current.next_element()) {
        open.push_back({*element, std::nullopt});
      } else {
        close();
      }
      continue;
    }
    auto item = current.next();
    if (!item) {
      Error error = std::move(item.error());
      std::vector<std::string> keys;
      for (const Level& level : open) {
        if (level.key) keys.emplace_back(*level.key);
      }
      // Put in front, as the error may already hold keys from further in. Array elements add none.
      error.key_path.insert(error.key_path.begin(), std::make_move_iterator(keys.begin()),
                            std::make_move_iterator(keys.end()));
      return std::unexpected(std::move(error));
    }
    if (!*item) {
      close();
    } else if ((*item)->value == nullptr) {
      // Opened before the push, which may move the levels and leave current dangling.
      TableCursor sub = current.open();
      open.push_back({sub, (*item)->key});
    }
  }
  return {};
}

}  // namespace quillpost::toml
