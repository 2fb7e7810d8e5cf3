// The lookup table and the field hashing: lookups, growth, stable
// references, the order of iteration, and agreement with std::unordered_map
// under random use with a hash that collides on purpose.
#include "common/hash_table.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "common/find_or_null.h"
#include "common/hash.h"

namespace common {
namespace {

struct ZoneMonthHourKey {
  std::int64_t monthID = 0;
  std::int64_t zoneID = 0;
  std::int64_t hourID = 0;
  auto Fields() const { return std::tie(monthID, zoneID, hourID); }
  bool operator==(const ZoneMonthHourKey&) const = default;
};

struct YearFuelKey {
  std::int64_t modelYearID = 0;
  std::int64_t fuelTypeID = 0;
  auto Fields() const { return std::tie(modelYearID, fuelTypeID); }
  bool operator==(const YearFuelKey&) const = default;
};

template <typename Key, typename Value>
using Table = HashTable<Key, Value>;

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
  Table<YearFuelKey, std::vector<int>> table;
  table[{2015, 1}] = {1, 2, 3};
  for (std::int64_t year = 2016; year < 2031; ++year) table[{year, 1}] = table[{2015, 1}];
  for (std::int64_t year = 2015; year < 2031; ++year) EXPECT_EQ(table.at({year, 1}), (std::vector<int>{1, 2, 3}));
}

// A copy finds its own entries, also once the original is gone or changed;
// a moved table finds the entries where they were.
TEST(HashTableTest, CopiesFindTheirOwnEntriesAndMovesKeepThem) {
  auto original = std::make_unique<Table<YearFuelKey, int>>();
  for (std::int64_t year = 1990; year < 2030; ++year) (*original)[{year, 2}] = static_cast<int>(year);
  Table<YearFuelKey, int> copy(*original);
  Table<YearFuelKey, int> assigned;
  assigned[{1, 1}] = 1;
  assigned = *original;
  (*original)[{2000, 2}] = -1;
  original.reset();
  for (const Table<YearFuelKey, int>* table : {&copy, &assigned}) {
    ASSERT_EQ(table->size(), 40u);
    EXPECT_EQ(table->FindValue({1, 1}), nullptr);
    for (std::int64_t year = 1990; year < 2030; ++year) ASSERT_EQ(table->at({year, 2}), static_cast<int>(year));
  }
  const int* entry = copy.FindValue({2000, 2});
  Table<YearFuelKey, int> moved(std::move(copy));
  EXPECT_EQ(moved.FindValue({2000, 2}), entry);
  assigned = std::move(moved);
  EXPECT_EQ(assigned.FindValue({2000, 2}), entry);
  EXPECT_EQ(assigned.at({2029, 2}), 2029);
}

// The mixer spreads each field: the hash is the fields mixed in order, from
// a seed of 0, with a + 0x9e3779b97f4a7c15 + (seed << 6) + (seed >> 2) step.
TEST(HashFieldsTest, MixesFieldsInOrder) {
  constexpr std::uint64_t kGolden = 0x9e3779b97f4a7c15ULL;
  const std::size_t one = static_cast<std::size_t>(1 + kGolden);
  EXPECT_EQ(HashFields(std::int64_t{1}), one);
  const std::size_t two = one ^ static_cast<std::size_t>(2 + kGolden + (std::uint64_t{one} << 6) + (one >> 2));
  EXPECT_EQ(HashFields(std::int64_t{1}, std::int64_t{2}), two);
  EXPECT_NE(HashFields(std::int64_t{2}, std::int64_t{1}), two);
  // -1 is the word of all ones, as the 64-bit wrap gives it.
  EXPECT_EQ(HashFields(std::int64_t{-1}), static_cast<std::size_t>(~std::uint64_t{0} + kGolden));
  // A record hashes as its Fields(); an integer key as its one field; a text
  // field by its std::hash.
  EXPECT_EQ(FieldHash()(YearFuelKey{1, 2}), two);
  EXPECT_EQ(FieldHash()(std::int64_t{1}), one);
  const std::string scc = "2260001010";
  EXPECT_EQ(HashFields(scc), HashMix(0, std::hash<std::string_view>()(scc)));
}

// Every key lands in one of four slots' worth of hashes, so nearly every
// probe passes over other keys, and the 32 hash bits a slot keeps match.
struct CollidingHash {
  std::size_t operator()(std::int64_t key) const { return static_cast<std::size_t>(key) & 3; }
};

// Random insertions, overwrites and lookups against std::unordered_map: the
// same answers, entries that stay where they were, and insertion order.
TEST(HashTableTest, AgreesWithUnorderedMapUnderCollisionsAndGrowth) {
  for (const std::uint32_t seed : {1u, 2u, 3u}) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::int64_t> keyOf(-300, 300);
    std::uniform_int_distribution<int> action(0, 2);
    HashTable<std::int64_t, std::int64_t, CollidingHash> table;
    std::unordered_map<std::int64_t, std::int64_t> oracle;
    std::unordered_map<std::int64_t, const std::int64_t*> places;
    std::vector<std::int64_t> order;
    for (int step = 0; step < 4000; ++step) {
      const std::int64_t key = keyOf(random);
      switch (action(random)) {
        case 0: {  // try_emplace keeps an existing value
          const auto [entry, added] = table.try_emplace(key, step);
          const bool oracleAdded = oracle.try_emplace(key, step).second;
          ASSERT_EQ(added, oracleAdded) << "seed " << seed << " step " << step;
          if (added) {
            order.push_back(key);
            places[key] = &entry->second;
          }
          break;
        }
        case 1:  // operator[] overwrites
          if (table.count(key) == 0) order.push_back(key);
          table[key] = -step;
          oracle[key] = -step;
          places.try_emplace(key, &table.at(key));
          break;
        default: {
          const std::int64_t* found = FindOrNull(table, key);
          const std::int64_t* expected = FindOrNull(oracle, key);
          ASSERT_EQ(found == nullptr, expected == nullptr) << "seed " << seed << " key " << key;
          if (found != nullptr) {
            ASSERT_EQ(*found, *expected);
          }
          ASSERT_EQ(table.find(key) == table.end(), found == nullptr);
        }
      }
      ASSERT_EQ(table.size(), oracle.size());
    }
    ASSERT_GT(table.size(), 500u);  // grown well past the first index
    std::size_t at = 0;
    for (const auto& [key, value] : table) {
      ASSERT_EQ(key, order[at++]);
      ASSERT_EQ(value, oracle.at(key));
      ASSERT_EQ(&value, places.at(key));
    }
  }
}

}  // namespace
}  // namespace common
