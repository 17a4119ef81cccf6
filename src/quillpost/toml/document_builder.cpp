/*
 * Builds a document by appending to its pools. Entries of every table and array share one vector
 * and are chained by index, because growth of that vector may move them and would break pointers.
 * Values and keys are stored as views, so text that is not part of the source has to go through
 * store first.
 */
#include "quillpost/toml/document_builder.hpp"

#include <algorithm>
#include <cstring>

namespace quillpost::toml {

DocumentBuilder::DocumentBuilder(std::string_view source) {
  document_.source_ = source;
  // A rough guess of the number of values, so that the pool seldom moves.
  document_.entries_.reserve(source.size() / 24 + 16);
}

std::string_view DocumentBuilder::store(std::string_view text) {
  // Returning early keeps memcpy away from the null block_ that stands before the first block is
  // made.
  if (text.empty()) return {};
  if (text.size() > block_left_) {
    // Text that does not fit starts a new block and the rest of the old one stays unused. A text
    // of 70000 bytes gets a block of just that size, which it fills.
    const std::size_t size = std::max<std::size_t>(text.size(), 64 * 1024);
    document_.string_blocks_.push_back(std::make_unique<char[]>(size));
    block_ = document_.string_blocks_.back().get();
    block_left_ = size;
  }
  std::memcpy(block_, text.data(), text.size());
  const std::string_view stored(block_, text.size());
  block_ += text.size();
  block_left_ -= text.size();
  return stored;
}

Index DocumentBuilder::push_entry(std::string_view key, std::size_t key_offset,
                                  const Value& value) {
  auto& entries = document_.entries_;
  const auto index = static_cast<Index>(entries.size());
  entries.push_back(Entry{key, key_offset, value, no_index});
  return index;
}

// The entry must be in the pool already and end its own chain, as push_entry leaves it. Keeping
// the last index makes appending a constant-time step.
void DocumentBuilder::link(EntryList& list, Index entry) {
  if (list.last == no_index) {
    list.first = entry;
  } else {
    document_.entries_[list.last].next = entry;
  }
  list.last = entry;
  ++list.size;
}

void DocumentBuilder::append_element(EntryList& list, const Value& value) {
  link(list, push_entry({}, value.offset, value));
}

void DocumentBuilder::open_table(std::size_t at, std::span<const Key> header, bool array) {
  auto& keys = document_.header_keys_;
  Table table;
  table.at = at;
  table.header_begin = static_cast<Index>(keys.size());
  table.header_size = static_cast<Index>(header.size());
  table.array = array;
  keys.insert(keys.end(), header.begin(), header.end());
  document_.tables_.push_back(table);
}

EntryList& DocumentBuilder::current_entries() {
  // Made on demand, so a text that opens with a header gets no empty top-level table. The returned
  // reference holds until the next open_table, which may move the tables.
  if (document_.tables_.empty()) document_.tables_.push_back(Table{});
  return document_.tables_.back().entries;
}

// The parts must not be empty, and list must lie outside the entry pool, which can move here. For
// a.b.c = 1, tables a and b are found or made, then c is appended to b. A failure leaves nothing
// half added: a table made here starts empty, so no later part can clash.
std::expected<void, Error> DocumentBuilder::add_dotted_key(EntryList& list,
                                                           std::span<const Key> parts,
                                                           const Value& value) {
  auto& entries = document_.entries_;
  // The list being filled: the caller's, or that of a dotted table in the pool
  // (held by index, since the pool may move while entries are added).
  Index owner = no_index;
  auto target = [&]() -> EntryList& {
    return owner == no_index ? list : entries[owner].value.children;
  };
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const Key& part = parts[i];
    Index found = target().first;
    while (found != no_index && entries[found].key != part.text) found = entries[found].next;
    if (found != no_index) {
      // An inline table is refused too: after a = {x = 1}, the key a.y fails at the opening brace.
      if (entries[found].value.kind != ValueKind::dotted_table) {
        return std::unexpected(
            error_at(entries[found].value.offset, std::string(message::dotted_key_invalid_type)));
      }
      owner = found;
      continue;
    }
    Value table;
    table.kind = ValueKind::dotted_table;
    table.offset = value.offset;  // a dotted table stands where its first value does
    const Index made = push_entry(part.text, part.offset, table);
    // target() is called after push_entry, since a reference taken earlier could point into the
    // pool's old storage.
    link(target(), made);
    owner = made;
  }
  const Key& last = parts.back();
  const Index made = push_entry(last.text, last.offset, value);
  link(target(), made);
  return {};
}

}  // namespace quillpost::toml
