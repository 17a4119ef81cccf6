/*
 * Checks how TableWalk presents a parsed document as nested tables, wherever their headers stand
 * in the text. A walk is built on a document that outlives it and hands out a cursor for the top
 * level, from which the cursors for sub-tables and array elements are opened. The tests either
 * record each visit as a string or call skip, which runs through a table and returns the first
 * header failure. Two large inputs guard the walk's stack use and running time.
 */
#include "quillpost/toml/table_walk.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "quillpost/toml/parser.hpp"

namespace quillpost::toml {
namespace {

// Every entry in walk order: "a.k=" for a key/value line, "a.x/" for a sub-table
// header, "c[0]" for a table of an array.
void record(TableCursor& cursor, const std::string& prefix, std::vector<std::string>& out) {
  // A cursor on an array of tables is read with next_element, and each element is a cursor of its
  // own, read with next.
  if (cursor.is_array()) {
    int index = 0;
    while (auto element = cursor.next_element()) {
      const std::string name = prefix + "[" + std::to_string(index++) + "]";
      out.push_back(name);
      record(*element, name + ".", out);
    }
    return;
  }
  for (;;) {
    auto item = cursor.next();
    // ASSERT leaves only the current call and needs a void function, which is why the visits are
    // collected through out.
    ASSERT_TRUE(item) << item.error().message;
    // The outer layer holds a failure; an empty inner one is the normal end of the table.
    if (!*item) return;
    const std::string name = prefix + std::string((*item)->key);
    // A null value marks a sub-table, which has to be opened to see its keys.
    if ((*item)->value != nullptr) {
      out.push_back(name + "=");
      continue;
    }
    out.push_back(name + "/");
    TableCursor sub = cursor.open();
    // An array's name gets no dot because the index follows directly: "c" becomes "c[0]", while
    // "a" becomes "a.k".
    record(sub, sub.is_array() ? name : name + ".", out);
  }
}

// The header [a.y] comes after [b.x] but is visited inside a. b.x comes before b.r because its
// header is earlier, and [c.d] belongs to c[0], the latest element when it was written.
TEST(TableWalk, VisitsEachTableWhereItsFirstKeyIsMet) {
  const std::string text =
      "top = 1\n"
      "[a]\nk = 1\n"
      "[b.x]\nm = 1\n"
      "[a.y]\nn = 1\n"
      "[[c]]\np = 1\n"
      "[c.d]\nq = 1\n"
      "[[c]]\np = 2\n"
      "[b]\nr = 1\n";
  const auto document = parse_document(text);
  ASSERT_TRUE(document);
  TableWalk walk(*document);
  TableCursor top = walk.top();
  std::vector<std::string> visits;
  record(top, "", visits);
  const std::vector<std::string> expected = {
      "top=", "a/", "a.k=", "a.y/",    "a.y.n=",  "b/",        "b.x/", "b.x.m=",
      "b.r=", "c/", "c[0]", "c[0].p=", "c[0].d/", "c[0].d.q=", "c[1]", "c[1].p=",
  };
  EXPECT_EQ(visits, expected);
}

TEST(TableWalk, ChecksHeaderLinesAsItMeetsThem) {
  struct Row {
    std::string text;
    std::string message;
    std::vector<std::string> key_path;
    std::string at;  // the text at the failure's offset
  };
  // A parent may follow its child, so [a.b] and then [a] is fine, and only a second [a] fails. A
  // name cannot be both a table and an array. In the last row the second [a.x] opens a table in a
  // new element, and only the third repeats one.
  const Row rows[] = {
      {"[a]\nx = 1\n[b]\n[a]\n", "redefinition of table `a`", {"a"}, "[a]\n"},
      {"[a.b]\n[a]\n[a.b]\n", "redefinition of table `a.b`", {"a", "b"}, "[a.b]\n"},
      {"[a.b.c]\n[a]\n[a.b]\n[a]\n", "redefinition of table `a`", {"a"}, "[a]\n"},
      {"[[a.b]]\n[[a]]\n", "table redefined as array", {"a"}, "[[a]]\n"},
      {"[a]\n[[a]]\n", "redefinition of table `a`", {"a"}, "[[a]]\n"},
      {"[[a]]\n[a]\n", "redefinition of table `a`", {"a"}, "[a]\n"},
      {"[[a]]\n[a.x]\n[[a]]\n[a.x]\n[a.x]\n", "redefinition of table `a.x`", {"a", "x"}, "[a.x]\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const auto document = parse_document(row.text);
    ASSERT_TRUE(document);
    TableWalk walk(*document);
    TableCursor top = walk.top();
    const auto skipped = skip(top);
    ASSERT_FALSE(skipped);
    EXPECT_EQ(skipped.error().message, row.message);
    EXPECT_EQ(skipped.error().key_path, row.key_path);
    ASSERT_TRUE(skipped.error().offset);
    // Comparing everything from the offset to the end tells the failing header from earlier ones
    // with the same text.
    EXPECT_EQ(row.text.substr(*skipped.error().offset), row.at);
  }
}

TEST(TableWalk, AcceptsTablesOfArraysWithTheirOwnSubTables) {
  const std::string text = "[[a]]\n[a.x]\n[[a]]\n[a.x]\n[[a.x.y]]\n[[a.x.y]]\n";
  const auto document = parse_document(text);
  ASSERT_TRUE(document);
  TableWalk walk(*document);
  TableCursor top = walk.top();
  EXPECT_TRUE(skip(top));
}

TEST(TableWalk, WalksADeepHeaderWithoutRecursion) {
  // A header of 100000 keys, given twice: walking it key by key must neither
  // exhaust the call stack nor compare every prefix anew.
  const std::size_t depth = 100000;
  std::string header = "[a";
  for (std::size_t i = 1; i < depth; ++i) header += ".a";
  header += "]\n";
  const std::string text = header + header;
  const auto document = parse_document(text);
  ASSERT_TRUE(document);
  TableWalk walk(*document);
  TableCursor top = walk.top();
  const auto skipped = skip(top);
  ASSERT_FALSE(skipped);
  // Only the start is compared, as the full name has 199999 characters.
  EXPECT_TRUE(skipped.error().message.starts_with("redefinition of table `a.a."));
  EXPECT_EQ(skipped.error().key_path.size(), depth);
  // The failure is at the second copy of the header, which starts where the first ends.
  EXPECT_EQ(skipped.error().offset, header.size());
}

TEST(TableWalk, WalksALongArrayOfTablesInLinearTime) {
  // Each table of the array, and each sub-table of one, is looked for from its own
  // header on, not from the start of the file past every table already walked.
  const std::size_t count = 200000;
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += "[[a]]\nx = 1\n[a.b]\n";
  const auto document = parse_document(text);
  ASSERT_TRUE(document);
  // The clock starts after parsing, so only the walk is timed. Searching from the top for each of
  // 200000 elements would take about 20 billion steps.
  const auto start = std::chrono::steady_clock::now();
  TableWalk walk(*document);
  TableCursor top = walk.top();
  EXPECT_TRUE(skip(top));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace quillpost::toml
