/*
 * Produces a reproducible TOML text by drawing words, numbers and value kinds from one seeded
 * engine. A fresh generator serves each call: it appends numbered tables until the target size is
 * reached, then a fixed configuration tail. Tables and entries write straight into one shared
 * output string, and a shared counter keeps keys apart within a table. Since the engine's state
 * runs through the whole text, an added or removed draw changes everything after it.
 */
#include "document_generator.hpp"

#include <fmt/format.h>

#include <array>
#include <random>
#include <string_view>

namespace quillpost::bench {

namespace {

constexpr std::array<std::string_view, 12> words = {
    "alpha", "bravo", "charlie", "delta",  "echo", "foxtrot",
    "golf",  "hotel", "india",   "juliet", "kilo", "lima",
};

class Generator {
 public:
  explicit Generator(std::uint64_t seed) : random_(seed) {}

  // Serves a single call, because the finished text is moved out of the member. The size is
  // checked between tables, so the text overshoots by the rest of the last table and the tail; a
  // target of 0 gives the tail alone.
  std::string run(std::size_t target_bytes) {
    out_.reserve(target_bytes + 4096);
    std::size_t table = 0;
    while (out_.size() < target_bytes) write_table(table++);
    // These headers cannot clash with generated ones, whose names end in an underscore and the
    // table's index.
    out_ +=
        "[twitter]\nusername = \"u\"\nconsumer_key = \"ck\"\nconsumer_secret = \"cs\"\n"
        "access_key = \"ak\"\naccess_secret = \"as\"\n\n"
        "[mastodon]\nbase = \"https://example.social\"\nclient_id = \"id\"\n"
        "client_secret = \"secret\"\nredirect = \"urn:ietf:wg:oauth:2.0:oob\"\ntoken = \"tok\"\n\n"
        "[quillpost]\nlast_tweet_path = \"/var/lib/quillpost/last\"\n"
        "cache_path = \"/var/cache/quillpost\"\n";
    return std::move(out_);
  }

 private:
  // n must not be zero. The standard fixes the engine's sequence but not the algorithm of its
  // distributions, so a plain modulo keeps the text equal across libraries.
  std::uint64_t below(std::uint64_t n) { return random_() % n; }
  std::string_view word() { return words[below(words.size())]; }
  // A key that no other line of the current table uses.
  std::string key() { return fmt::format("{}_{}", word(), key_count_++); }

  void write_table(std::size_t index) {
    key_count_ = 0;
    // The index makes the name unique even when the word repeats; TOML rejects a table defined
    // twice.
    const std::string name = fmt::format("{}_{}", word(), index);
    out_ += fmt::format("# table {}\n[{}]\n", index, name);
    // A fixed mix: every kind of value in every table, in a shuffled order of lines.
    const int lines = 8 + static_cast<int>(below(8));
    for (int line = 0; line < lines; ++line) write_entry(line);
    if (index % 4 == 0) {
      key_count_ = 0;
      out_ += fmt::format("\n[{}.sub]\n", name);
      write_entry(0);
      write_entry(3);
    }
    if (index % 5 == 0) {
      for (int item = 0; item < 2; ++item) {
        key_count_ = 0;
        out_ += fmt::format("\n[[{}.items]]\n", name);
        write_entry(1);
        write_entry(6);
      }
    }
    out_ += '\n';
  }

  // Each random draw is a statement of its own, so that the text depends only on
  // the seed and not on the order in which a compiler evaluates arguments.
  void write_entry(int line) {
    const auto kind = (static_cast<std::uint64_t>(line) + below(11)) % 11;
    const std::string k = key();
    const std::string_view w1 = word();
    const std::string_view w2 = word();
    // All values are drawn whether or not the kind uses them, so each entry takes the same number
    // of draws.
    const std::uint64_t n1 = below(1000);
    const std::uint64_t n2 = below(1000);
    const std::uint64_t n3 = below(60);
    switch (kind) {
      case 0:
        out_ += fmt::format("{} = \"{} {} and {}\"\n", k, w1, w2, n1);
        break;
      case 1:
        out_ += fmt::format("\"{} key\" = \"tab\\there \\\"quoted\\\" \\u00e9 {}\"\n", k, w1);
        break;
      case 2:
        out_ += fmt::format("{} = 'C:\\{}\\{}\\file.txt'\n", k, w1, w2);
        break;
      case 3:
        out_ += fmt::format("{} = \"\"\"\n{} {}\nline \\\n  continued\"\"\"\n", k, w1, w2);
        break;
      case 4:
        // Padding keeps three digits after each underscore: 7 and 42 give 1_042_007, and the mask
        // is 7 * 42 * 977 = 0x46206.
        out_ += fmt::format("{0} = {1}\n{0}_big = 1_{2:03}_{1:03}\n{0}_mask = 0x{3:X}\n", k, n1, n2,
                            n1 * n2 * 977);
        break;
      case 5:
        out_ +=
            fmt::format("{0} = {1}.{2}\n{0}_tiny = {3}.{2}e-{4}\n", k, n1, n2, n1 % 10, n3 % 30);
        break;
      case 6:
        out_ += fmt::format("{} = {}\n", k, n1 % 2 == 0 ? "true" : "false");
        break;
      case 7:
        // The remainders keep each field in range, and day 28 exists in every month. With 100, 30
        // and 5 the result is 2010-07-17T06:05:10Z.
        out_ += fmt::format(
            "{0} = {1:04}-{2:02}-{3:02}T{4:02}:{5:02}:{6:02}Z\n{0}_day = {1:04}-{2:02}-{3:02}\n"
            "{0}_time = {4:02}:{5:02}:{6:02}.{7}\n",
            k, 1970 + n1 % 60, 1 + n2 % 12, 1 + n1 % 28, n2 % 24, n3, (n1 + n2) % 60, n2);
        break;
      case 8:
        out_ += fmt::format("{0} = [{1}, {2}, {3}, {4}]\n{0}_names = [\"{5}\", \"{6}\", '{5}']\n",
                            k, n1, n2, n3, n1 + n2, w1, w2);
        break;
      case 9:
        out_ += fmt::format("{} = {{ x = {}, y = {}, label = \"{}\" }}\n", k, n1, n2, w1);
        break;
      default:
        out_ += fmt::format("{0}.{1}.a = {2}\n{0}.{1}.b = \"{3}\"\n", k, w1, n1, w2);
        break;
    }
  }

  std::mt19937_64 random_;
  std::string out_;
  int key_count_ = 0;
};

}  // namespace

std::string generate_document(std::size_t target_bytes, std::uint64_t seed) {
  return Generator(seed).run(target_bytes);
}

}  // namespace quillpost::bench
