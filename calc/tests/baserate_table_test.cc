// The calculator's lookup table: lookups, growth, stable references and the
// order of iteration.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "calc/baseratecalculator/tables.h"

namespace baseratecalculator {
namespace {

// Keys that differ only in their last field, as table keys mostly do.
TEST(HashTableTest, GrowsAndKeepsEveryEntryWhereItIs) {
  Table<ZoneMonthHourKey, double> table;
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(table.FindValue({7, 1, 0}), nullptr);
  EXPECT_EQ(table.find({7, 1, 0}), table.end());

  const auto [first, added] = table.try_emplace({7, 1, 0}, 0.5);
  ASSERT_TRUE(added);
  const double* firstValue = &first->second;
  constexpr std::int64_t kKeys = 5000;
  for (std::int64_t hour = 1; hour < kKeys; ++hour) table[{7, 1, hour}] = static_cast<double>(hour);
  EXPECT_EQ(table.size(), static_cast<std::size_t>(kKeys));
  EXPECT_EQ(&table.at({7, 1, 0}), firstValue);  // the entry did not move while the table grew
  for (std::int64_t hour = 1; hour < kKeys; ++hour) ASSERT_EQ(table.at({7, 1, hour}), static_cast<double>(hour));
  for (const ZoneMonthHourKey& missing : {ZoneMonthHourKey{7, 1, kKeys}, ZoneMonthHourKey{7, 2, 0},
                                          ZoneMonthHourKey{8, 1, 3}, ZoneMonthHourKey{0, 0, 0}}) {
    EXPECT_EQ(table.FindValue(missing), nullptr);
    EXPECT_EQ(table.count(missing), 0u);
    EXPECT_THROW(table.at(missing), std::out_of_range);
  }

  // An existing key keeps its value; its entry is returned.
  const auto [again, addedAgain] = table.try_emplace({7, 1, 0}, 9.0);
  EXPECT_FALSE(addedAgain);
  EXPECT_EQ(&again->second, firstValue);
  EXPECT_EQ(*firstValue, 0.5);

  // Iteration follows insertion order.
  std::int64_t expected = 0;
  for (const auto& [key, value] : table) EXPECT_EQ(key.hourID, expected++);
  EXPECT_EQ(expected, kKeys);

  table.clear();
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(table.FindValue({7, 1, 3}), nullptr);
  table[{7, 1, 3}] = 2;
  EXPECT_EQ(table.at({7, 1, 3}), 2);
  EXPECT_EQ(table.size(), 1u);
}

// Copying a value within one statement while the table grows for another key.
TEST(HashTableTest, ReferencesSurviveAnInsertion) {
  Table<ExtendedIdleFractionKey, std::vector<int>> table;
  table[{2015, 1}] = {1, 2, 3};
  for (std::int64_t year = 2016; year < 2031; ++year) table[{year, 1}] = table[{2015, 1}];
  for (std::int64_t year = 2015; year < 2031; ++year) EXPECT_EQ(table.at({year, 1}), (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace baseratecalculator
