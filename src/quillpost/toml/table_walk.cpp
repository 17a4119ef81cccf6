#include "quillpost/toml/table_walk.hpp"

#include <algorithm>
#include <functional>
#include <string>

namespace quillpost::toml {

namespace {

const std::vector<std::uint32_t> no_tables;

bool same_keys(std::span<const Key> a, std::span<const Key> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const Key& x, const Key& y) { return x.text == y.text; });
}

std::string dotted_name(std::span<const Key> header) {
  std::string name;
  for (const Key& key : header) {
    if (!name.empty()) name += '.';
    name += key.text;
  }
  return name;
}

}  // namespace

std::size_t TableWalk::PrefixHash::operator()(const Prefix& prefix) const {
  std::size_t hash = prefix.size;
  for (std::size_t i = 0; i < prefix.size; ++i) {
    hash = hash * 31 + std::hash<std::string_view>{}(prefix.keys[i].text);
  }
  return hash;
}

bool TableWalk::PrefixEqual::operator()(const Prefix& a, const Prefix& b) const {
  return same_keys({a.keys, a.size}, {b.keys, b.size});
}

TableWalk::TableWalk(const Document& document)
    : document_(document), taken_(document.tables().size(), false) {
  const auto& tables = document.tables();
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const std::span<const Key> keys = document.header(tables[i]);
    for (std::size_t size = 0; size <= keys.size(); ++size) {
      under_[Prefix{keys.data(), size}].push_back(static_cast<std::uint32_t>(i));
    }
  }
}

const std::vector<std::uint32_t>& TableWalk::tables_under(std::size_t table,
                                                          std::size_t depth) const {
  if (table >= document_.tables().size()) return no_tables;
  const std::span<const Key> keys = header(table);
  const auto found = under_.find(Prefix{keys.data(), std::min(depth, keys.size())});
  return found == under_.end() ? no_tables : found->second;
}

TableCursor TableWalk::top() { return TableCursor(*this, 0, 0, document_.tables().size(), false); }

TableCursor::TableCursor(TableWalk& walk, std::size_t depth, std::size_t cur_parent,
                         std::size_t max, bool array)
    : walk_(&walk),
      candidates_(&walk.tables_under(cur_parent, depth)),
      depth_(depth),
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
      if (same_keys(walk_->header(cur_parent_), header)) {
        return std::unexpected(
            error_at(tables[pos].at, message::redefinition_of_table(dotted_name(header))));
      }
      // A shorter header met after a longer one becomes the table that later
      // headers are compared with.
      if (header.size() < walk_->header(cur_parent_).size()) cur_parent_ = pos;
    }
    if (depth_ != header.size()) return WalkItem{header[depth_].text, nullptr};
    if (tables[pos].array) {
      return std::unexpected(
          error_at(tables[pos].at, std::string(message::table_redefined_as_array)));
    }
    walk_->taken_[pos] = true;
    values_ = walk_->document_.entries(tables[pos]).begin();
  }
}

TableCursor TableCursor::open() {
  const auto& table = walk_->document_.tables()[cur_];
  const bool array = table.array && depth_ == walk_->header(cur_).size() - 1;
  ++cur_;
  return TableCursor(*walk_, depth_ + (array ? 0 : 1), cur_ - 1, max_, array);
}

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
  if (!walk_->taken_[cur_parent_]) {
    walk_->taken_[cur_parent_] = true;
    element.values_ = walk_->document_.entries(tables[cur_parent_]).begin();
  }
  cur_parent_ = next;
  return element;
}

std::expected<void, Error> skip(TableCursor& cursor) {
  if (cursor.is_array()) {
    while (auto element = cursor.next_element()) {
      if (auto skipped = skip(*element); !skipped) return skipped;
    }
    return {};
  }
  for (;;) {
    auto item = cursor.next();
    if (!item) return std::unexpected(std::move(item.error()));
    if (!*item) return {};
    if ((*item)->value != nullptr) continue;
    TableCursor sub = cursor.open();
    if (auto skipped = skip(sub); !skipped) {
      skipped.error().prepend_key((*item)->key);
      return skipped;
    }
  }
}

}  // namespace quillpost::toml
