/*
 * Checks how the enabled module switches divide a base of 2000 blocks, one table row per
 * combination, with each expected count worked out in the row's name.
 */
#include "calc/tallier/block_budget.h"

#include <gtest/gtest.h>

namespace tallier {
namespace {

TEST(BlockBudgetTest, DividesTwoThousandByTheWorkFactor) {
  struct Case {
    const char* name;
    ModuleSwitches switches;
    std::int64_t blocks;
  };
  ModuleSwitches all;
  all.airToxics = all.hcSpeciation = all.nrHCSpeciation = all.nrAirToxics = all.nrNonHAPTOG = true;
  // Copied only after the five switches are set, so the two differ in fuelSubType alone: the
  // factor 9 becomes 9 * 1.25 = 11.25, and 2000 / 11.25 = 177.8 is cut to 177.
  ModuleSwitches allInSubTypeMode = all;
  allInSubTypeMode.fuelSubType = true;
  const Case cases[] = {
      {"none", {}, 2000},
      // Output options and the base rate calculator do not weigh on the budget.
      {"detail and base rates", {.detailOutput = true, .baseRateCalculator = true}, 2000},
      {"fuel subtype: 2000/1.25", {.fuelSubType = true}, 1600},
      {"air toxics: 2000/2", {.airToxics = true}, 1000},
      {"air toxics and HC speciation: 2000/3", {.airToxics = true, .hcSpeciation = true}, 666},
      {"air toxics and nonroad air toxics: 2000/6", {.airToxics = true, .nrAirToxics = true}, 333},
      {"nonroad HC speciation: 2000/2", {.nrHCSpeciation = true}, 1000},
      {"non-HAP TOG: 2000/2", {.nrNonHAPTOG = true}, 1000},
      {"nonroad air toxics: 2000/5", {.nrAirToxics = true}, 400},
      {"all five: 2000/9", all, 222},
      {"all five, fuel subtype: 2000/11.25", allInSubTypeMode, 177},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the name tells
  // which row failed.
  for (const Case& c : cases) EXPECT_EQ(HowManyBlocksAllowed(c.switches), c.blocks) << c.name;
}

}  // namespace
}  // namespace tallier
