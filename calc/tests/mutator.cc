/*
 * Damages tab-separated text at random, and separately works out the fields a reader should find
 * in such text. Mutate applies its edits one after another, each to what the last one left.
 * Positions and choices come from one generator, so adding or reordering a draw changes what a
 * seed produces. ExpectedLines draws nothing and returns copies, so its result does not depend on
 * the input staying alive.
 */
#include "calc/tests/mutator.h"

#include <string_view>

namespace tallier_testing {

namespace {

// The lone NUL needs its explicit length; built from the literal alone, the view would end before
// it and be empty.
const std::string_view kHostileFields[] = {
    "9223372036854775807", "-9223372036854775808", "9223372036854775808", "-9223372036854775809",
    "92233720368547758070", "999999999999999999", "-1", "0", "-0", "+7", "1e308", "-1e308", "1e309",
    "4.9e-324", "1e-400", "nan", "-inf", "Infinity", "\\N", "\\n", "", " 7", "7 ", "0x10", "1,5",
    "18446744073709551615", "\xd9\xa1\xd9\xa2", std::string_view("\0", 1),
};

const std::string_view kInsertions[] = {
    "\t", "\t\t", "\n", "\r", "\r\n", "\n\n", std::string_view("\0", 1), "\\N", "-", "9", "e", ".",
    "\xff", "\x80",
};

}  // namespace

std::string Mutator::Mutate(std::string text) {
  const std::size_t count = 1 + Below(8);
  for (std::size_t i = 0; i < count; ++i) {
    // Two of the five values replace a field, so that edit is twice as likely as each other one.
    switch (Below(5)) {
      case 0:
      case 1:
        replaceField(text);
        break;
      case 2:
        insertBytes(text);
        break;
      case 3:
        eraseBytes(text);
        break;
      case 4:
        repeatLine(text);
        break;
    }
  }
  return text;
}

void Mutator::replaceField(std::string& text) {
  // Below(0) would take a remainder by zero.
  if (text.empty()) return;
  // The field around a random position: from after the previous separator to
  // before the next one.
  const std::size_t at = Below(text.size());
  // In "a\tb\tc", position 2 finds the tab at 1, so the field is just "b". A position on a
  // separator selects the field that ends there, which may be empty.
  std::size_t begin = text.find_last_of("\t\n", at == 0 ? 0 : at - 1);
  begin = (begin == std::string::npos || at == 0) ? 0 : begin + 1;
  std::size_t end = text.find_first_of("\t\n", at);
  if (end == std::string::npos) end = text.size();
  if (begin > end) begin = end;
  const std::string_view field = kHostileFields[Below(std::size(kHostileFields))];
  text.replace(begin, end - begin, field);
}

void Mutator::insertBytes(std::string& text) {
  const std::string_view bytes = kInsertions[Below(std::size(kInsertions))];
  // The extra one allows insertion at the very end, and into empty text.
  text.insert(Below(text.size() + 1), bytes);
}

void Mutator::eraseBytes(std::string& text) {
  if (text.empty()) return;
  const std::size_t at = Below(text.size());
  // erase stops at the end of the text, so the count may exceed what is left.
  text.erase(at, 1 + Below(16));
}

void Mutator::repeatLine(std::string& text) {
  if (text.empty()) return;
  const std::size_t at = Below(text.size());
  std::size_t begin = text.rfind('\n', at);
  begin = begin == std::string::npos ? 0 : begin + 1;
  std::size_t end = text.find('\n', at);
  end = end == std::string::npos ? text.size() : end + 1;
  const std::string line = text.substr(begin, end - begin);
  text.insert(end, line.empty() || line.back() == '\n' ? line : line + '\n');
}

std::vector<std::vector<std::string>> ExpectedLines(const std::string& content) {
  std::vector<std::vector<std::string>> lines;
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string_view line(content.data() + start, end - start);
    // A line of just a carriage return becomes empty here and is skipped below.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) {
      std::vector<std::string> fields;
      for (;;) {
        const std::size_t tab = line.find('\t');
        // The field is stored before the test for a tab, so "a\t" gives "a" and an empty field.
        fields.emplace_back(line.substr(0, tab));
        if (tab == std::string_view::npos) break;
        line.remove_prefix(tab + 1);
      }
      lines.push_back(std::move(fields));
    }
    start = end + 1;
  }
  return lines;
}

}  // namespace tallier_testing
