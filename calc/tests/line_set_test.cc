// Cutting flat-file lines into fields, and the sets of lines the readers
// hand to their parsers.
#include "calc/zwo/zworeader/line_set.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace zwo {
namespace {

std::vector<std::string> Split(std::string_view line, std::size_t count) {
  std::vector<std::string_view> fields(count);
  const std::size_t found = SplitLeadingFields(line, fields.data(), count);
  return std::vector<std::string>(fields.begin(), fields.begin() + static_cast<std::ptrdiff_t>(found));
}

TEST(SplitLeadingFieldsTest, CutsAtTabsUpToTheCount) {
  struct Case {
    std::string line;
    std::size_t count;
    std::vector<std::string> fields;
  } cases[] = {
      {"", 3, {""}},
      {"abc", 3, {"abc"}},
      {"a\tb", 3, {"a", "b"}},
      {"\t\t", 5, {"", "", ""}},
      {"a\tb\tc\td", 2, {"a", "b"}},  // the last field ends at the next tab
      {"a\tb\tc\td", 4, {"a", "b", "c", "d"}},
      // Tabs at every place of an eight-byte word, and bytes that differ from a tab by one bit.
      {"0123456\t89abcdef\tg", 3, {"0123456", "89abcdef", "g"}},
      {"01234567\t", 3, {"01234567", ""}},
      {std::string("\x89\x08\x0b\x01\xff\x00\x80\x7f\t\x89", 10), 3,
       {std::string("\x89\x08\x0b\x01\xff\x00\x80\x7f", 8), "\x89"}},
      {"twenty-two bytes long.\tx", 1, {"twenty-two bytes long."}},
  };
  for (const Case& c : cases) EXPECT_EQ(Split(c.line, c.count), c.fields) << '"' << c.line << '"';
}

// Random lines of bytes near a tab, cut as the contract says: each field runs
// to the next tab, at most `count` of them.
TEST(SplitLeadingFieldsTest, RandomLinesGiveTheFieldsBetweenTabs) {
  std::mt19937 random(5);
  const char bytes[] = {'\t', 'a', '\x89', '\0', '\xff', '\x08', '\x0a', '\x0b'};
  for (int i = 0; i < 2000; ++i) {
    std::string line(random() % 48, 'x');
    for (char& c : line) c = bytes[random() % sizeof bytes];
    const std::size_t count = 1 + random() % 25;
    std::vector<std::string> expected(1);
    for (char c : line) {
      if (c != '\t') {
        expected.back() += c;
      } else if (expected.size() == count) {
        break;
      } else {
        expected.emplace_back();
      }
    }
    ASSERT_EQ(Split(line, count), expected) << i;
  }
}

TEST(LineSetTest, HoldsItsLinesUntilClearedAndFillsToItsSize) {
  LineSet set(3);
  set.Append("first");
  set.Append("");
  EXPECT_FALSE(set.Full());
  set.Append(std::string(5000, 'x'));
  EXPECT_TRUE(set.Full());
  ASSERT_EQ(set.Size(), 3u);
  EXPECT_EQ(set.Line(0), "first");
  EXPECT_EQ(set.Line(1), "");
  EXPECT_EQ(set.Line(2), std::string(5000, 'x'));
  EXPECT_GE(set.ByteCapacity(), 5005u);
  set.Clear();
  EXPECT_EQ(set.Size(), 0u);
  EXPECT_FALSE(set.Full());
  set.Append("again");
  EXPECT_EQ(set.Line(0), "again");
  EXPECT_EQ(LineSet().Full(), false);
}

}  // namespace
}  // namespace zwo
