/*
 * Checks the TOML parser through parse_document, first with texts that must fail and then with
 * texts that must parse. Failures are compared as whole messages, so wording, line and column are
 * all fixed here. Successful parses are inspected through the document's tables, entries and
 * values, whose offsets are bytes into the source text. The last test uses very deep nesting to
 * show that the parser's stack use does not grow with its input.
 */
#include "quillpost/toml/parser.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "quillpost/config.hpp"

namespace quillpost::toml {
namespace {

// Parses text and gives the failure as one line. The error is turned into a line and a column with
// the help of the text, so it must be the same text that was parsed. A text that parses gives
// "(parsed)", which matches no expected message and so shows up as an ordinary mismatch.
std::string failure_text(const std::string& text) {
  const auto document = parse_document(text);
  if (document) return "(parsed)";
  return toml_error_message(document.error(), text);
}

// Each row is a whole document with the one message it must give. Columns are counted in bytes
// from 1, so the end of the four bytes "a = " is column 5.
TEST(ParseDocument, ReportsTheFirstSyntaxFailureAndWhereItIs) {
  struct Row {
    std::string text;
    std::string message;
  };
  const Row rows[] = {
      // The text ends too early.
      {"a = ", "unexpected eof encountered at line 1 column 5"},
      {"a = [1,\n", "unexpected eof encountered at line 2 column 1"},
      {"a = {b = ", "unexpected eof encountered at line 1 column 10"},
      {"a", "expected an equals, found eof at line 1 column 2"},
      {"a = [1", "expected a right bracket, found eof at line 1 column 7"},
      {"a = {", "expected a table key, found eof at line 1 column 6"},
      {"a = {b = 1", "expected a comma, found eof at line 1 column 11"},
      {"[a", "expected a right bracket, found eof at line 1 column 3"},
      // Characters inside strings.
      {"a = \"x\x01\"", "invalid character in string: `\\u{1}` at line 1 column 7"},
      {"a = 'x\x7f'", "invalid character in string: `\\u{7f}` at line 1 column 7"},
      {"a = \"x\ry\"", "invalid character in string: `\\r` at line 1 column 7"},
      {"a = \"\"\"x\x1f\"\"\"", "invalid character in string: `\\u{1f}` at line 1 column 9"},
      {"a = \"\\q\"", "invalid escape character in string: `q` at line 1 column 7"},
      {"a = \"\\\xC3\xA9\"", "invalid escape character in string: `\\u{e9}` at line 1 column 7"},
      {"a = \"\\'\"", "invalid escape character in string: `\\'` at line 1 column 7"},
      {"a = \"\\\n\"", "invalid escape character in string: `\\n` at line 1 column 7"},
      {"a = \"\"\"x\\  y\"\"\"", "invalid escape character in string: ` ` at line 1 column 10"},
      {"a = \"\\u12G4\"", "invalid hex escape character in string: `G` at line 1 column 10"},
      {"a = \"\\U0000004\"", "invalid hex escape character in string: `\\\"` at line 1 column 15"},
      {"a = \"\\uD800\"", "invalid escape value: `55296` at line 1 column 7"},
      {"a = \"\\U00110000\"", "invalid escape value: `1114112` at line 1 column 7"},
      {"a = \"abc\nx\"", "newline in string found at line 1 column 9"},
      {"a = 'abc\r\nx'", "newline in string found at line 1 column 9"},
      {"a = \"abc", "unterminated string at line 1 column 5"},
      {"a = '''abc\n", "unterminated string at line 1 column 5"},
      {"a = \"\\u12", "unterminated string at line 1 column 5"},
      // Characters that can begin nothing where they stand.
      {"a = @", "unexpected character found: `@` at line 1 column 5"},
      {"\xC3\xA9 = 1", "unexpected character found: `\\u{e9}` at line 1 column 1"},
      {"a = 1\r", "unexpected character found: `\\r` at line 1 column 6"},
      {"# note \x01\n", "unexpected character found: `\\u{1}` at line 1 column 8"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF", "unexpected character found: `\\u{feff}` at line 1 column 4"},
      // Keys.
      {"[a.\"b\nc\"]", "newline in string found at line 1 column 6"},
      {"[\"\"]", "empty table key found at line 1 column 2"},
      {"[a.'']", "empty table key found at line 1 column 4"},
      {"\"\" = 1", "empty table key found at line 1 column 1"},
      {"[a.\"\"\"b\"\"\"]", "multiline strings are not allowed for key at line 1 column 4"},
      {"'''k''' = 1", "multiline strings are not allowed for key at line 1 column 1"},
      // Tokens where another one is needed.
      {"[]", "expected a table key, found a right bracket at line 1 column 2"},
      {"[ [a]]", "expected a table key, found a left bracket at line 1 column 3"},
      {"[a b]", "expected a right bracket, found an identifier at line 1 column 4"},
      {"[[a]\n", "expected a right bracket, found a newline at line 1 column 5"},
      {"[[a] ]", "expected a right bracket, found whitespace at line 1 column 5"},
      {"[a] x", "expected newline, found an identifier at line 1 column 5"},
      {"[a]]", "expected newline, found a right bracket at line 1 column 4"},
      {"= 1", "expected a table key, found an equals at line 1 column 1"},
      {"a b = 1", "expected an equals, found an identifier at line 1 column 3"},
      {"a. = 1", "expected a table key, found an equals at line 1 column 4"},
      {"a = 1 2", "expected newline, found an identifier at line 1 column 7"},
      {"a = \"x\" \"y\"", "expected newline, found a string at line 1 column 9"},
      {"a = 1 '''y'''", "expected newline, found a multiline string at line 1 column 7"},
      {"a = \n", "expected a value, found a newline at line 1 column 5"},
      {"a = ,", "expected a value, found a comma at line 1 column 5"},
      {"a = # c", "expected a value, found a comment at line 1 column 5"},
      {"a = ]", "expected a value, found a right bracket at line 1 column 5"},
      {"a = [1 2]", "expected a right bracket, found an identifier at line 1 column 8"},
      {"a = [1,,]", "expected a value, found a comma at line 1 column 8"},
      {"a = {b = 1\n}", "expected a comma, found a newline at line 1 column 11"},
      {"a = {b = 1,}", "expected a table key, found a right brace at line 1 column 12"},
      {"a = {\nb = 1}", "expected a table key, found a newline at line 1 column 6"},
      {"a = {b : 1}", "expected an equals, found a colon at line 1 column 8"},
      // Numbers and dates.
      {"a = 01", "invalid number at line 1 column 6"},
      {"a = 1__0", "invalid number at line 1 column 5"},
      {"a = _1", "invalid number at line 1 column 5"},
      {"a = 1_", "invalid number at line 1 column 5"},
      {"a = 1.", "invalid number at line 1 column 7"},
      {"a = 1. 5", "invalid number at line 1 column 7"},
      {"a = 1.e5", "invalid number at line 1 column 7"},
      {"a = 1e", "invalid number at line 1 column 5"},
      {"a = 1e400", "invalid number at line 1 column 5"},
      {"a = 0x", "invalid number at line 1 column 7"},
      {"a = 0xG1", "invalid number at line 1 column 7"},
      {"a = 0b102", "invalid number at line 1 column 7"},
      {"a = +0x10", "invalid number at line 1 column 5"},
      {"a = +-1", "invalid number at line 1 column 5"},
      {"a = + 1", "invalid number at line 1 column 5"},
      {"a = 9223372036854775808", "invalid number at line 1 column 5"},
      {"a = abc", "invalid number at line 1 column 5"},
      {"a = 1979-13-01", "invalid date at line 1 column 5"},
      {"a = 1979-02-29", "invalid date at line 1 column 5"},
      {"a = 1979-05-27T25:00:00", "invalid date at line 1 column 5"},
      {"a = 1979-05-27T07:32", "invalid date at line 1 column 5"},
      {"a = 1979-05-27T07:32:00+7:00", "invalid date at line 1 column 5"},
      {"a = 07:32", "invalid date at line 1 column 5"},
      {"a = 07:32:00Z", "invalid date at line 1 column 5"},
      {"a = 1979-05-27x", "invalid date at line 1 column 5"},
      // Checks made while parsing.
      {"a = 1\na.b = 2", "dotted key attempted to extend non-table type at line 1 column 5"},
      {"a = {x = 1}\na.b = 2", "dotted key attempted to extend non-table type at line 1 column 5"},
      {"a.b = 1\na.b.c = 2", "dotted key attempted to extend non-table type at line 1 column 7"},
      {"a = {b = 1, b.c = 2}", "dotted key attempted to extend non-table type at line 1 column 10"},
      // The first failure in the text wins.
      {"a = 1\nb = @\na.b = 2", "unexpected character found: `@` at line 2 column 5"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(failure_text(row.text), row.message);
  }
}

// One document holds twenty keys, and the checks below find them by index, so a line added to the
// text shifts the numbers after it.
TEST(ParseDocument, ParsesEveryValueKindWithItsPosition) {
  // The text starts with a byte-order mark of three bytes, which is skipped but still counts in
  // offsets. Several lines carry a detail of their own, such as a CRLF inside a string, a fourth
  // closing quote, a signed number or a trailing comma.
  const std::string text =
      "\xEF\xBB\xBF"
      "s = \"a\\tb \\u00e9 \\U0001F600\"\n"
      "l = 'C:\\x'\n"
      "m = \"\"\"\n  one\r\n  two \\\n    three\"\"\"\"\n"
      "n = '''\nraw \\n'''\n"
      "i = -1_000\n"
      "h = 0xDEAD_beef\n"
      "o = 0o755\n"
      "b = 0b1010\n"
      "p = +42\n"
      "f = 6.626e-34\n"
      "g = -1.5E+3\n"
      "inf = -inf\n"
      "nan = nan\n"
      "t = true\n"
      "d1 = 1979-05-27T07:32:00.999999-07:00\n"
      "d2 = 1979-05-27 07:32:00Z\n"
      "d3 = 1979-05-27\n"
      "d4 = 07:32:00\n"
      "a = [ 1, [2, \"x\"], { k = 3 }, ]\n"
      "e = {}\n";
  const auto document = parse_document(text);
  ASSERT_TRUE(document) << toml_error_message(document.error(), text);
  ASSERT_EQ(document->tables().size(), 1u);
  std::vector<const Entry*> entries;
  for (const Entry& entry : document->entries(document->tables()[0])) entries.push_back(&entry);
  // Stops the test here if the count is off, since the lambdas below index without a check.
  ASSERT_EQ(entries.size(), 20u);

  // The pointers lead into document, which has to stay alive and unchanged while they are used.
  auto value = [&](std::size_t i) -> const Value& { return entries[i]->value; };
  // Gives the three source bytes at a value's offset, which checks a position without counting
  // bytes by hand.
  auto at = [&](std::size_t i) { return text.substr(value(i).offset, 3); };
  EXPECT_EQ(entries[0]->key, "s");
  EXPECT_EQ(entries[0]->key_offset, 3u);
  EXPECT_EQ(value(0).kind, ValueKind::string);
  // Three bytes of byte-order mark and four of "s = " put the opening quote at offset 7.
  EXPECT_EQ(value(0).offset, 7u);
  EXPECT_EQ(value(0).text, "a\tb \u00e9 \U0001F600");
  EXPECT_EQ(value(1).text, "C:\\x");
  // Four rules meet here: the line feed right after the opening quotes is dropped, CRLF becomes a
  // line feed, a backslash at the end of a line removes the break and the indentation after it,
  // and the first of four closing quotes belongs to the text.
  EXPECT_EQ(value(2).text, "  one\n  two three\"");
  // The first line feed is dropped here too, but a literal string keeps the backslash and the n as
  // two characters.
  EXPECT_EQ(value(3).text, "raw \\n");
  EXPECT_EQ(value(4).kind, ValueKind::integer);
  EXPECT_EQ(value(4).integer, -1000);
  // The value is 3735928559, more than a signed 32-bit integer can hold; the underscore and the
  // mixed case of the digits make no difference.
  EXPECT_EQ(value(5).integer, 0xDEADBEEF);
  // The C++ literal is octal as well: both sides are 493.
  EXPECT_EQ(value(6).integer, 0755);
  EXPECT_EQ(value(7).integer, 10);
  EXPECT_EQ(value(8).integer, 42);
  // The offset of a signed number is that of its sign.
  EXPECT_EQ(at(8), "+42");
  EXPECT_EQ(value(9).kind, ValueKind::floating);
  EXPECT_DOUBLE_EQ(value(9).floating, 6.626e-34);
  EXPECT_DOUBLE_EQ(value(10).floating, -1500.0);
  EXPECT_TRUE(std::isinf(value(11).floating) && value(11).floating < 0);
  // NaN is not equal to itself, so an equality check could not pass.
  EXPECT_TRUE(std::isnan(value(12).floating));
  EXPECT_EQ(value(13).kind, ValueKind::boolean);
  EXPECT_TRUE(value(13).boolean);
  // Date with time and offset, the same with a space for the T, date alone and time alone all
  // share one kind; the text is kept exactly as written.
  for (std::size_t i = 14; i <= 17; ++i) EXPECT_EQ(value(i).kind, ValueKind::datetime);
  EXPECT_EQ(value(14).text, "1979-05-27T07:32:00.999999-07:00");
  EXPECT_EQ(value(15).text, "1979-05-27 07:32:00Z");
  EXPECT_EQ(value(16).text, "1979-05-27");
  EXPECT_EQ(value(17).text, "07:32:00");

  const Value& array = value(18);
  EXPECT_EQ(array.kind, ValueKind::array);
  EXPECT_EQ(at(18), "[ 1");
  // The trailing comma adds no fourth element.
  ASSERT_EQ(array.children.size, 3u);
  std::vector<const Value*> elements;
  // Array elements are stored as entries too, so the same call lists a table's keys and an array's
  // values.
  for (const Entry& element : document->entries(array)) elements.push_back(&element.value);
  EXPECT_EQ(elements[0]->integer, 1);
  EXPECT_EQ(elements[1]->kind, ValueKind::array);
  EXPECT_EQ(elements[1]->children.size, 2u);
  EXPECT_EQ(elements[2]->kind, ValueKind::inline_table);
  EXPECT_EQ(text.substr(elements[2]->offset, 5), "{ k =");
  EXPECT_EQ(value(19).kind, ValueKind::inline_table);
  // An inline table without keys is a value with no children, not a failure.
  EXPECT_EQ(value(19).children.size, 0u);
}

// The parser keeps repeated keys and accepts [a] after [a."b c"], in the order of the text. Dotted
// keys are the exception to plain order: x.y and x.z share one entry for x, which stands where x
// was first met, although other comes between them.
TEST(ParseDocument, KeepsTablesAndEntriesInOrderWithRepeatedKeys) {
  const std::string text =
      "top = 1\ntop = 2\nx.y = 1\nother = 0\nx.z = 2\n"
      "[a . \"b c\"]\nk = 'v'\n[[arr]]\n[a]\n";
  const auto document = parse_document(text);
  ASSERT_TRUE(document) << toml_error_message(document.error(), text);
  const auto& tables = document->tables();
  // The first table is the top level, which has no header; the other three come from the header
  // lines.
  ASSERT_EQ(tables.size(), 4u);

  std::vector<std::string> top_keys;
  for (const Entry& entry : document->entries(tables[0])) top_keys.emplace_back(entry.key);
  EXPECT_EQ(top_keys, (std::vector<std::string>{"top", "top", "x", "other"}));
  // The entry for x is third, after both entries for top.
  const Value& dotted = std::next(document->entries(tables[0]).begin(), 2)->value;
  EXPECT_EQ(dotted.kind, ValueKind::dotted_table);
  // The search includes the next line because "1\n" alone would be found earlier, in "top = 1".
  EXPECT_EQ(dotted.offset, text.find("1\nother"));  // the value of x.y
  std::vector<std::string> dotted_keys;
  for (const Entry& entry : document->entries(dotted)) dotted_keys.emplace_back(entry.key);
  EXPECT_EQ(dotted_keys, (std::vector<std::string>{"y", "z"}));

  // The table's position is its opening bracket. Spaces around the dot are allowed, and the quoted
  // part of the header is stored without its quotes.
  EXPECT_EQ(tables[1].at, text.find("[a ."));
  ASSERT_EQ(document->header(tables[1]).size(), 2u);
  EXPECT_EQ(document->header(tables[1])[1].text, "b c");
  EXPECT_FALSE(tables[1].array);
  EXPECT_TRUE(tables[2].array);
  EXPECT_EQ(document->header(tables[3])[0].text, "a");
  EXPECT_TRUE(document->entries(tables[3]).empty());
}

// A parser that called itself for each bracket would need 100000 nested calls here and could run
// out of stack. Both the closed and the unclosed form are tried, since each ends the nesting in a
// different way.
TEST(ParseDocument, ReadsDeepNestingWithoutRecursion) {
  const std::size_t depth = 100000;
  const std::string text = "a = " + std::string(depth, '[') + std::string(depth, ']') + "\n";
  const auto document = parse_document(text);
  ASSERT_TRUE(document);
  const std::string open_only = "a = " + std::string(depth, '[');
  // Four bytes of "a = " and 100000 brackets put the end of the text at column 100005.
  EXPECT_EQ(failure_text(open_only), "unexpected eof encountered at line 1 column 100005");
}

}  // namespace
}  // namespace quillpost::toml
