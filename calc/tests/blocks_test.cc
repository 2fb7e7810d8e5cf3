/*
 * Exercises the blocks that carry emissions and activity: their derived identifiers, their running
 * totals and the reuse of their lists. The first tests fill keys by hand and call CalcIDs, which
 * computes the dependent fields from the others. The next ones add entries to fuel blocks and
 * compare the totals kept beside the list. The last ones fill and clear whole blocks repeatedly,
 * so that lists go from cleared fuel blocks to the spares and back into new fuel blocks. Most
 * amounts are exact binary fractions, so doubles are compared with plain equality.
 */
#include "calc/zwo/blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "common/heap_size.h"

namespace zwo {
namespace {

// The derived fields follow from decimal packing and a lookup: 1 * 100 + 2 = 102, 8 * 10 + 5 = 85,
// and age 2020 - 2010 = 10, which the table maps to group 1019.
TEST(CalcIDsTest, DerivesPolProcessHourDayAgeAndAgeGroup) {
  const AgeGroupTable ageGroups = {{10, 1019}};
  ZWOKey key;
  key.PollutantID = 1;
  key.ProcessID = 2;
  key.HourID = 8;
  key.DayID = 5;
  key.YearID = 2020;
  key.ModelYearID = 2010;
  key.CalcIDs(ageGroups);
  EXPECT_EQ(key.PolProcessID, 102);
  EXPECT_EQ(key.HourDayID, 85);
  EXPECT_EQ(key.AgeID, 10);
  EXPECT_EQ(key.AgeGroupID, 1019);

  key.ModelYearID = 2021;  // age -1 has no group
  // The key still holds 1019 from the first call, so the 0 expected below shows that a failed
  // lookup resets the group instead of leaving the old one.
  key.CalcIDs(ageGroups);
  EXPECT_EQ(key.AgeID, -1);
  EXPECT_EQ(key.AgeGroupID, 0);

  ZWOActivityKey activityKey;
  activityKey.HourID = 23;
  activityKey.DayID = 2;
  activityKey.YearID = 2020;
  activityKey.ModelYearID = 2010;
  activityKey.CalcIDs(ageGroups);
  EXPECT_EQ(activityKey.HourDayID, 232);
  EXPECT_EQ(activityKey.AgeID, 10);
  EXPECT_EQ(activityKey.AgeGroupID, 1019);
}

// Identifiers at the 64-bit limits: the derived identifiers are the values of
// two's-complement arithmetic modulo 2^64, never undefined behaviour.
TEST(CalcIDsTest, WrapsAroundAtTheLimitsOfIdentifiers) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();  // 2^63 - 1
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();  // -2^63
  struct Case {
    std::int64_t pollutant, process, hour, day, year, modelYear;
    std::int64_t polProcess, hourDay, age;
  };
  // In each row six inputs come first, then the expected PolProcessID, HourDayID and AgeID.
  const Case cases[] = {
      // (2^63 - 1) * 100 = 50 * 2^64 - 100, which is -100 modulo 2^64.
      {kMax, 1, 0, 0, 0, 0, -99, 0, 0},
      // -2^63 * 100 and -2^63 * 10 are multiples of 2^64: 0.
      {kMin, 7, kMin, 5, 0, 0, 7, 5, 0},
      // (2^63 - 1) * 10 = 5 * 2^64 - 10, plus 9 gives -1.
      {0, kMax, kMax, 9, 0, 0, kMax, -1, 0},
      // -2^63 - 1 is 2^63 - 1; 2^63 - 1 - (-1) is -2^63.
      {0, 0, 0, 0, kMin, 1, 0, 0, kMax},
      {0, 0, 0, 0, kMax, -1, 0, 0, kMin},
      // Within range nothing changes: -5 * 100 + -3, -2 * 10 + 3, 0 - 2020.
      {-5, -3, -2, 3, 0, 2020, -503, -17, -2020},
  };
  for (const Case& c : cases) {
    ZWOKey key;
    key.PollutantID = c.pollutant;
    key.ProcessID = c.process;
    key.HourID = c.hour;
    key.DayID = c.day;
    key.YearID = c.year;
    key.ModelYearID = c.modelYear;
    // An empty table is enough, because this test checks no age group.
    key.CalcIDs(AgeGroupTable{});
    EXPECT_EQ(key.PolProcessID, c.polProcess) << c.pollutant << " " << c.process;
    EXPECT_EQ(key.HourDayID, c.hourDay) << c.hour << " " << c.day;
    EXPECT_EQ(key.AgeID, c.age) << c.year << " " << c.modelYear;

    // The activity key must wrap in the same way, so it gets the same hour, day and years; the
    // pollutant and process columns play no part here.
    ZWOActivityKey activityKey;
    activityKey.HourID = c.hour;
    activityKey.DayID = c.day;
    activityKey.YearID = c.year;
    activityKey.ModelYearID = c.modelYear;
    activityKey.CalcIDs(AgeGroupTable{});
    EXPECT_EQ(activityKey.HourDayID, c.hourDay) << c.hour << " " << c.day;
    EXPECT_EQ(activityKey.AgeID, c.age) << c.year << " " << c.modelYear;
  }
}

// Per-subtype totals are kept only when the optional holds a map, so it has to be emplaced, still
// empty, before the first emission is added.
FuelBlock BlockWithSubTypeTotals() {
  FuelBlock block;
  block.TotalsByFuelSubType.emplace();
  return block;
}

// Add and AddEmission must update the list, the block totals and the subtype entry together.
// Formulations 1001 and 1002 share subtype 10, so its quantity is 4 + 2 = 6, while the block total
// with subtype 12 is 7.
TEST(FuelBlockTest, AddEmissionKeepsTotalsAndSubTypeTotals) {
  FuelBlock block = BlockWithSubTypeTotals();
  block.Add(10, 1001, 4.0, 0.5);
  block.AddEmission(ZWOEmission{12, 1201, 1.0, 0.25});
  block.Add(10, 1002, 2.0, 0.125);
  EXPECT_EQ(block.TotalEmissionQuant, 7.0);
  EXPECT_EQ(block.TotalEmissionRate, 0.875);
  ASSERT_EQ(block.Emissions.size(), 3u);
  EXPECT_EQ(block.Emissions[1].FuelFormulationID, 1201);
  ASSERT_EQ(block.TotalsByFuelSubType->size(), 2u);
  EXPECT_EQ(block.TotalsByFuelSubType->at(10).TotalEmissionQuant, 6.0);
  EXPECT_EQ(block.TotalsByFuelSubType->at(10).TotalEmissionRate, 0.625);
  EXPECT_EQ(block.TotalsByFuelSubType->at(12).TotalEmissionQuant, 1.0);
  EXPECT_EQ(block.TotalsByFuelSubType->at(12).TotalEmissionRate, 0.25);

  // Without the emplaced map, adding must not create one; the block totals are still kept.
  FuelBlock plain;
  plain.Add(10, 1001, 4.0, 0.5);
  EXPECT_FALSE(plain.TotalsByFuelSubType.has_value());
  EXPECT_EQ(plain.TotalEmissionQuant, 4.0);
}

// Quantities and rates have separate factors, applied to the entries and to both levels of totals
// so that these still agree: (3 + 5) * 2 = 16 and (1 + 4) * 0.5 = 2.5.
TEST(FuelBlockTest, ScaleEmissionsScalesQuantitiesAndRatesEverywhere) {
  FuelBlock block = BlockWithSubTypeTotals();
  block.Add(10, 1001, 3.0, 1.0);
  block.Add(12, 1201, 5.0, 4.0);
  block.ScaleEmissions(2.0, 0.5);
  EXPECT_EQ(block.TotalEmissionQuant, 16.0);
  EXPECT_EQ(block.TotalEmissionRate, 2.5);
  EXPECT_EQ(block.Emissions[0].EmissionQuant, 6.0);
  EXPECT_EQ(block.Emissions[0].EmissionRate, 0.5);
  EXPECT_EQ(block.Emissions[1].EmissionQuant, 10.0);
  EXPECT_EQ(block.Emissions[1].EmissionRate, 2.0);
  EXPECT_EQ(block.TotalsByFuelSubType->at(12).TotalEmissionQuant, 10.0);
  EXPECT_EQ(block.TotalsByFuelSubType->at(12).TotalEmissionRate, 2.0);
}

TEST(FuelBlockTest, NewFuelBlockCopiesTheWholeKeyAndCapacity) {
  FuelBlock other;
  other.Key.SCC = "2270002003";
  other.Key.PollutantID = 87;
  other.Key.ProcessID = 1;
  other.Key.HPID = 75;
  other.Key.CalcIDs(AgeGroupTable{});
  // Capacity 7 with a single emission lets the test tell a copied capacity from a copied list
  // size.
  other.Emissions.reserve(7);
  other.Add(10, 1001, 1.0, 1.0);
  // Sets HasBeenWritten and clears NeedsGFRE, as the last two checks confirm, so a new block
  // showing the opposite values proves that these flags are not taken over with the key.
  other.SetAsInput();

  const FuelBlock copy = NewFuelBlock(&other);
  EXPECT_EQ(copy.Key, other.Key);
  EXPECT_EQ(copy.Key.PolProcessID, 8701);
  EXPECT_EQ(copy.Emissions.capacity(), 7u);
  EXPECT_TRUE(copy.Emissions.empty());
  EXPECT_EQ(copy.TotalEmissionQuant, 0.0);
  EXPECT_FALSE(copy.HasBeenWritten);
  EXPECT_TRUE(copy.NeedsGFRE);
  EXPECT_EQ(copy.OpMode, nullptr);

  // With no source block the key is a default one, and the capacity comes from the second argument
  // or, failing that, from the default.
  const FuelBlock fresh = NewFuelBlock(nullptr);
  EXPECT_EQ(fresh.Key, ZWOKey{});
  EXPECT_EQ(fresh.Emissions.capacity(), kDefaultEmissionsPerFuelBlock);
  EXPECT_EQ(NewFuelBlock(nullptr, 3).Emissions.capacity(), 3u);
  EXPECT_EQ(NewActivityFuelBlock(nullptr, 3).Activity.capacity(), 3u);

  EXPECT_TRUE(other.HasBeenWritten);
  EXPECT_FALSE(other.NeedsGFRE);
}

// Scaling applies one factor to both quantity and rate. A sum takes its identifiers from the first
// emission that is not null, here subtype 10 from a, and is empty only when both are null.
TEST(EmissionTest, ScaledAndSummedEmissions) {
  const ZWOEmission a{10, 1001, 3.0, 0.5};
  const ZWOEmission b{12, 1201, 1.0, 0.25};
  const ZWOEmission scaled = NewEmissionScaled(a, 4.0);
  EXPECT_EQ(scaled.FuelSubTypeID, 10);
  EXPECT_EQ(scaled.FuelFormulationID, 1001);
  EXPECT_EQ(scaled.EmissionQuant, 12.0);
  EXPECT_EQ(scaled.EmissionRate, 2.0);

  EXPECT_FALSE(NewEmissionSum(nullptr, nullptr).has_value());
  const std::optional<ZWOEmission> onlyB = NewEmissionSum(nullptr, &b);
  ASSERT_TRUE(onlyB.has_value());
  EXPECT_EQ(onlyB->FuelSubTypeID, 12);
  EXPECT_EQ(onlyB->EmissionQuant, 1.0);
  const std::optional<ZWOEmission> sum = NewEmissionSum(&a, &b);
  ASSERT_TRUE(sum.has_value());
  EXPECT_EQ(sum->FuelSubTypeID, 10);
  EXPECT_EQ(sum->FuelFormulationID, 1001);
  EXPECT_EQ(sum->EmissionQuant, 4.0);
  EXPECT_EQ(sum->EmissionRate, 0.75);
  EXPECT_EQ(a.EmissionQuant, 3.0);

  const ZWOEmission zero = NewEmission();
  EXPECT_EQ(zero.FuelSubTypeID, 0);
  EXPECT_EQ(zero.EmissionQuant, 0.0);
}

TEST(ActivityFuelBlockTest, AddKeepsTotalsAndSubTypeTotals) {
  ActivityFuelBlock block;
  block.TotalsByFuelSubType.emplace();
  block.Add(10, 1001, 1.5);
  block.Add(12, 1201, 2.0);
  block.Add(10, 1002, 0.5);
  EXPECT_EQ(block.TotalActivity, 4.0);
  ASSERT_EQ(block.Activity.size(), 3u);
  EXPECT_EQ(block.TotalsByFuelSubType->at(10).TotalActivity, 2.0);
  EXPECT_EQ(block.TotalsByFuelSubType->at(12).TotalActivity, 2.0);
}

// One cycle of a block's life in a run with a chain: the reader's lines, then
// a step that derives `derivedPerLine` fuel blocks from each of them and
// appends them after the incoming ones, then the writer's recycle.
void RunCycle(ZWOBlock& block, int lines, int derivedPerLine) {
  // Clearing first turns the previous cycle's lists into spares, which the Add and NewFuelBlock
  // calls below then draw on.
  block.Clear();
  for (int line = 0; line < lines; ++line) {
    // The reference is used only until the next Add, which may move the fuel blocks when their
    // vector grows.
    FuelBlock& input = block.Add();
    input.Key.PollutantID = 1;
    for (int formulation = 0; formulation < 4; ++formulation) input.Add(10, formulation, 1.0, 0.5);
  }
  // Derived blocks wait here until all are made, so FuelBlocks does not change while it is read
  // and the incoming blocks stay at indexes 0 to lines - 1.
  std::vector<FuelBlock> derived;
  for (int line = 0; line < lines; ++line) {
    for (int output = 0; output < derivedPerLine; ++output) {
      FuelBlock fuelBlock = block.NewFuelBlock(&block.FuelBlocks[line]);
      fuelBlock.Key.PollutantID = 80 + output;
      fuelBlock.AddEmission(NewEmissionScaled(block.FuelBlocks[line].Emissions[0], 0.5));
      derived.push_back(std::move(fuelBlock));
    }
  }
  // Moving hands over the emission list itself, so the next Clear can recover it as a spare.
  for (FuelBlock& fuelBlock : derived) block.AddFuelBlock(std::move(fuelBlock));
}

TEST(BlockReuseTest, DerivedFuelBlocksDrawOnTheSparesSoReuseStopsGrowing) {
  ZWOBlock block;
  block.FuelBlocks.reserve(25 * 4);
  // Warm-up: each cycle uses 25 incoming and 25 * 3 = 75 derived fuel blocks, so 100 lists are in
  // circulation before the heap is measured.
  for (int cycle = 0; cycle < 10; ++cycle) RunCycle(block, 25, 3);
  block.Clear();
  EXPECT_EQ(block.SpareEmissionLists(), 25u * 4);
  const std::uint64_t heapBefore = common::HeapBytesInUse();
  for (int cycle = 0; cycle < 2000; ++cycle) RunCycle(block, 25, 3);
  block.Clear();
  EXPECT_EQ(block.SpareEmissionLists(), 25u * 4);
  // Growing by one list per derived fuel block would add megabytes here.
  EXPECT_LE(common::HeapBytesInUse(), heapBefore + 4096);
}

// The block's own capacity, 6 here, not the default, sizes the spares.
TEST(BlockReuseTest, SparesAreCappedAndKeptAtTheBlocksCapacity) {
  ZWOBlock block;
  block.EmissionsPerFuelBlock = 6;
  for (std::size_t i = 0; i < ZWOBlock::kMaxSpareEmissionLists + 50; ++i) block.Add();
  // Grows one list far beyond 6 entries; the capacity checks after Clear would expose it if it
  // came back at its larger size.
  for (int i = 0; i < 500; ++i) block.FuelBlocks[0].Add(10, i, 1.0, 1.0);
  block.Clear();
  EXPECT_EQ(block.SpareEmissionLists(), ZWOBlock::kMaxSpareEmissionLists);
  // Draws out every spare, one per Add, so each one's capacity is seen and the count must end at
  // 0.
  for (std::size_t i = 0; i < ZWOBlock::kMaxSpareEmissionLists; ++i) {
    EXPECT_EQ(block.Add().Emissions.capacity(), 6u);
  }
  EXPECT_EQ(block.SpareEmissionLists(), 0u);

  // Activity lists follow the same rules and share the limit defined in ZWOBlock.
  ZWOActivityBlock activityBlock;
  activityBlock.EmissionsPerFuelBlock = 6;
  for (std::size_t i = 0; i < ZWOBlock::kMaxSpareEmissionLists + 50; ++i) activityBlock.Add();
  for (int i = 0; i < 500; ++i) activityBlock.ActivityFuelBlocks[0].Add(10, i, 1.0);
  activityBlock.Clear();
  EXPECT_EQ(activityBlock.SpareActivityLists(), ZWOBlock::kMaxSpareEmissionLists);
  EXPECT_EQ(activityBlock.Add().Activity.capacity(), 6u);
}

TEST(BlockReuseTest, NewFuelBlockOfABlockIsLikeNewFuelBlockButTakesASpare) {
  ZWOBlock block;
  block.EmissionsPerFuelBlock = 3;
  block.Add().Add(10, 1001, 4.0, 0.5);
  block.Add();
  block.Clear();
  ASSERT_EQ(block.SpareEmissionLists(), 2u);

  FuelBlock& input = block.Add();
  input.Key.SCC = "2270002003";
  input.Key.PollutantID = 1;
  input.Add(10, 1001, 4.0, 0.5);
  input.SetAsInput();
  // The second of the two spares goes here, the first having gone to input. The result is a
  // separate block, not appended to FuelBlocks, and its list must be empty although a spare once
  // held an emission.
  const FuelBlock derived = block.NewFuelBlock(&block.FuelBlocks[0]);
  EXPECT_EQ(block.SpareEmissionLists(), 0u);
  EXPECT_EQ(derived.Key, block.FuelBlocks[0].Key);
  EXPECT_TRUE(derived.Emissions.empty());
  EXPECT_GE(derived.Emissions.capacity(), block.FuelBlocks[0].Emissions.capacity());
  EXPECT_EQ(derived.TotalEmissionQuant, 0.0);
  EXPECT_FALSE(derived.HasBeenWritten);
  EXPECT_TRUE(derived.NeedsGFRE);
  EXPECT_FALSE(derived.TotalsByFuelSubType.has_value());

  // No spare is left, so a new list is made at this block's own capacity of 3.
  const FuelBlock fresh = block.NewFuelBlock(nullptr);
  EXPECT_EQ(fresh.Key, ZWOKey{});
  EXPECT_EQ(fresh.Emissions.capacity(), 3u);
}

}  // namespace
}  // namespace zwo
