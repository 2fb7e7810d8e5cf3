// The adjustments of one streamed block. Each case builds the tables it needs;
// expected values are worked out by hand from the formulas of each step.
#include "calc/baseratecalculator/adjust.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "calc/baseratecalculator/tables.h"
#include "calc/zwo/blocks.h"
#include "calc/zwo/zworeader/tables.h"
#include "common/exp.h"

namespace baseratecalculator {
namespace {

// The eight rates of a base rate, in the order of the base rate record.
struct Rates {
  double mean, meanIM, rate, rateIM, meanAC, meanIMAC, rateAC, rateIMAC;
};

// Lists the fields by hand in the order the Rates struct declares them. The initialization goes by
// position, so exchanging two entries here would compare the wrong rates without any compile
// error.
Rates RatesOf(const zwo::ZWOBaseRate& r) {
  return {r.MeanBaseRate,      r.MeanBaseRateIM,      r.EmissionRate,      r.EmissionRateIM,
          r.MeanBaseRateACAdj, r.MeanBaseRateIMACAdj, r.EmissionRateACAdj, r.EmissionRateIMACAdj};
}

// Compares exactly, without tolerance, and uses EXPECT rather than ASSERT so that one failure
// still shows the state of all eight rates. A NaN on either side fails, because NaN equals
// nothing.
void ExpectRates(const zwo::ZWOBaseRate& actual, const Rates& want) {
  const Rates got = RatesOf(actual);
  EXPECT_EQ(got.mean, want.mean);
  EXPECT_EQ(got.meanIM, want.meanIM);
  EXPECT_EQ(got.rate, want.rate);
  EXPECT_EQ(got.rateIM, want.rateIM);
  EXPECT_EQ(got.meanAC, want.meanAC);
  EXPECT_EQ(got.meanIMAC, want.meanIMAC);
  EXPECT_EQ(got.rateAC, want.rateAC);
  EXPECT_EQ(got.rateIMAC, want.rateIMAC);
}

// Distinct powers of two: every product below is exact.
constexpr Rates kInput{2, 4, 8, 16, 32, 64, 128, 256};

// Cases override these defaults by designated initializers, which must follow the declaration
// order. hourDay packs two values: 85 means hour 8 and day 5.
struct KeyFields {
  std::int64_t pollutant = 87, process = 1, sourceType = 21, regClass = 30, fuelType = 1, modelYear = 2015,
               hourDay = 85, opMode = 0;
};

// One fuel block of county 26161, zone 261610, July 2020, with one base rate
// per formulation given, each with the input rates.
zwo::ZWOBlock MakeBlock(const KeyFields& k, const std::vector<std::int64_t>& formulations = {1001}) {
  zwo::ZWOBlock block;
  zwo::FuelBlock& fb = block.Add();
  zwo::ZWOKey& key = fb.Key;
  key.CountyID = 26161;
  key.ZoneID = 261610;
  key.YearID = 2020;
  key.MonthID = 7;
  key.PollutantID = k.pollutant;
  key.ProcessID = k.process;
  key.SourceTypeID = k.sourceType;
  key.RegClassID = k.regClass;
  key.FuelTypeID = k.fuelType;
  key.ModelYearID = k.modelYear;
  // Splits the packed value: 85 / 10 = 8 is the hour and 85 % 10 = 5 the day. A case with 95
  // therefore moves to hour 9, where the hour 8 rows of the tables no longer match.
  key.HourID = k.hourDay / 10;
  key.DayID = k.hourDay % 10;
  // Must follow the assignments above, since the derived IDs come from them. The cases rely on a
  // combined pollutant and process ID such as 87 * 100 + 1 = 8701 and on the age 2020 - 2015 = 5
  // when they build table keys.
  key.CalcIDs(zwo::AgeGroupTable{});
  // Has to run before the op mode is filled in, because the lines below dereference fb.OpMode.
  fb.SetupForBaseRates(formulations.size());
  fb.OpMode->OpModeID = k.opMode;
  // The two fractions differ on purpose: a step that weights a mean rate with the fraction of the
  // emission rates, or the reverse, gives a visibly wrong number.
  fb.OpMode->GeneralFraction = 0.5;
  fb.OpMode->GeneralFractionRate = 0.25;
  for (std::int64_t formulation : formulations) {
    fb.OpMode->BaseRates.push_back(zwo::ZWOBaseRate{10, formulation, 1, kInput.mean, kInput.meanIM, kInput.rate,
                                                    kInput.rateIM, kInput.meanAC, kInput.meanIMAC, kInput.rateAC,
                                                    kInput.rateIMAC});
  }
  return block;
}

class AdjustTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // County, zone, year and month repeat the values MakeBlock puts in the key. Change them
    // together, or table lookups and block keys drift apart.
    reader->Constants = zwo::ZWOConstants{26, 26161, 261610, 0, 2020, 7};
    // The tables share ownership of the same reader object, so rows a case later adds through
    // reader are seen by AdjustBlock without setting this again.
    tables.ReaderTables = reader;
  }

  // Weather with temperature 60 and heat index 70 at hour 8 of July, zone 261610.
  void AddWeather(double temperature = 60, double heatIndex = 70) {
    // The key is month, zone and hour. Only hour 8 gets weather, so a block built with another
    // hour finds none.
    tables.ZoneMonthHour[{7, 261610, 8}] = ZoneMonthHourDetail{temperature, 50, heatIndex, 5, 0.02};
    reader->FuelTypes[1] = zwo::FuelType{1, 0.75, true};
    reader->FuelTypes[2] = zwo::FuelType{2, 0.85, false};
  }

  // Fresh values per test; cases reset them where they need them empty.
  const std::shared_ptr<zwo::Tables> reader = std::make_shared<zwo::Tables>();
  Tables tables;

  // Returns a reference into the block, valid only while the block lives and its vectors are not
  // changed. Neither index is checked, so cases that expect several fuel blocks assert their
  // number first.
  static const zwo::ZWOBaseRate& Rate(const zwo::ZWOBlock& block, std::size_t fuelBlock = 0, std::size_t i = 0) {
    return block.FuelBlocks[fuelBlock].OpMode->BaseRates[i];
  }
};

// Uses idle, which has a fraction step of its own, and turns both switches on, so that only the
// missing rows can explain the unchanged rates.
TEST_F(AdjustTest, NothingAppliesWithoutTables) {
  zwo::ZWOBlock block = MakeBlock({.process = 90});
  AdjustBlock(tables, block, {true, true});
  ASSERT_EQ(block.FuelBlocks.size(), 1u);
  ExpectRates(Rate(block), kInput);
}

// These steps scale the four mean rates and leave the four emission rates alone: with 0.5 the
// means 2, 4, 32 and 64 become 1, 2, 16 and 32, while 8, 16, 128 and 256 stay. Op mode 201 of
// process 91 takes the auxiliary power fraction and 203 the shore power fraction; op mode 200
// takes neither.
TEST_F(AdjustTest, IdleAuxiliaryAndShorePowerFractionsScaleTheMeanFamily) {
  tables.ExtendedIdleEmissionRateFraction[{2015, 1}] = 0.5;
  tables.apuEmissionRateFraction[{2015, 1}] = 0.25;
  const Rates meanHalved{1, 2, 8, 16, 16, 32, 128, 256};
  const Rates meanQuartered{0.5, 1, 8, 16, 8, 16, 128, 256};
  struct Case {
    const char* name;
    KeyFields key;
    bool shorePowerOwnRow;
    std::int64_t process;  // after the step
    Rates want;
  } cases[] = {
      {"idle", {.process = 90}, false, 90, meanHalved},
      {"idle of another fuel", {.process = 90, .fuelType = 2}, false, 90, kInput},
      {"running is no idle", {.process = 1}, false, 1, kInput},
      {"auxiliary power", {.process = 91, .opMode = 201}, false, 91, meanQuartered},
      {"auxiliary other op mode", {.process = 91, .opMode = 200}, false, 91, kInput},
      {"shore power without own row", {.process = 91, .opMode = 203}, false, 93, kInput},
      {"shore power with own row", {.process = 91, .opMode = 203}, true, 93, meanHalved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tables.ShorepowerEmissionRateFraction.clear();
    // A row for another model year and fuel keeps the table from being empty. The case without its
    // own row then shows that the process still changes to 93 although no fraction is found and
    // the rates stay as they were.
    tables.ShorepowerEmissionRateFraction[{1990, 9}] = 0.75;
    if (c.shorePowerOwnRow) tables.ShorepowerEmissionRateFraction[{2015, 1}] = 0.5;
    zwo::ZWOBlock block = MakeBlock(c.key);
    // Read before the call because AdjustBlock changes the block in place. The combined ID has to
    // keep its old value, 8791, even when the process moves from 91 to 93, so the two fields
    // deliberately disagree afterwards.
    const std::int64_t polProcess = block.FuelBlocks[0].Key.PolProcessID;
    AdjustBlock(tables, block, {});
    EXPECT_EQ(block.FuelBlocks[0].Key.ProcessID, c.process);
    EXPECT_EQ(block.FuelBlocks[0].Key.PolProcessID, polProcess);
    ExpectRates(Rate(block), c.want);
  }
}

// Calls the formula directly, without tables. Pollutants 118 and 112 take their own exponential
// form regardless of the flags; otherwise the first flag selects the log form, and the polynomial
// applies both with the second flag and with neither.
TEST_F(AdjustTest, StartTemperatureFormulas) {
  const double ta = 0.05;
  struct Case {
    const char* name;
    StartTempAdjustmentDetail detail;
    // v is the rate being adjusted and w the op mode fraction that weights the temperature term.
    // For the log case at 80 this gives (1 * 2 + 1) * 0.5 + 3 = 4.5.
    double v, w, temperature;
    std::int64_t polProcess;
    double want;
  } cases[] = {
      // (TB * v) * exp((72 - min(T, 72)) * TA) + TC, whatever w.
      {"pollutant 118 at 60", {ta, 2, 0.5}, 3, 0.9, 60, 11802, (2 * 3.0) * common::Exp(12 * ta) + 0.5},
      {"pollutant 112 at 80", {ta, 2, 0.5}, 3, 0.9, 80, 11202, 6.5},
      // (exp((min(T, 75) - 75) * TA) * TB + TC) * w + v; at 80 the exponent is 0.
      {"log at 80", {ta, 2, 1, true, false}, 3, 0.5, 80, 102, 4.5},
      {"log at 65", {ta, 2, 1, true, false}, 3, 0.5, 65, 102, (common::Exp(-10 * ta) * 2 + 1) * 0.5 + 3},
      // d = min(T, 75) - 75 = -10: ((-10 * 0.5 + 2) * -10 + 1) * (-10 * 0.5) + 10 = 31 * -5 + 10.
      {"poly at 65", {1, 2, 0.5, false, true}, 10, 0.5, 65, 102, -145},
      {"neither flag at 65", {1, 2, 0.5}, 10, 0.5, 65, 102, -145},
      {"poly above 75", {1, 2, 0.5, false, true}, 10, 0.5, 90, 102, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The comparison is exact, so the expected values call the same common::Exp and keep the order
    // of operations; an algebraically equal rewrite could differ in the last bit.
    EXPECT_EQ(startTempAdjust(c.detail, c.v, c.polProcess, c.w, c.temperature), c.want);
  }
}

// The step needs three rows at once. The loop runs through all eight combinations, with bit 0 for
// weather, bit 1 for the fuel type and bit 2 for the mapped model year; only 7, with all of them
// present, may change the rates.
TEST_F(AdjustTest, StartTemperatureNeedsWeatherFuelTypeAndMappedModelYear) {
  // The key is fuel type, combined pollutant and process, model year group and op mode. The group
  // 5 is not in the block: it comes from the mapped model year row added below, which is why that
  // row is required.
  tables.StartTempAdjustment[{1, 102, 5, 0}] = StartTempAdjustmentDetail{1, 2, 0, false, false};
  // With T = 60, d = -15: each rate v becomes ((-15 * 0 + 2) * -15 + 1) * (-15 * w) + v = -29 * -15w + v.
  const Rates adjusted{2 + 435 * 0.5,  4 + 435 * 0.5,  8 + 435 * 0.25,   16 + 435 * 0.25,
                       32 + 435 * 0.5, 64 + 435 * 0.5, 128 + 435 * 0.25, 256 + 435 * 0.25};
  for (int present = 0; present < 8; ++present) {
    SCOPED_TRACE(present);
    // Each round starts from empty tables, so that presence depends on the bits alone and not on
    // what an earlier round left behind.
    tables.ZoneMonthHour.clear();
    reader->FuelTypes.clear();
    tables.PollutantProcessMappedModelYear.clear();
    if (present & 1) tables.ZoneMonthHour[{7, 261610, 8}] = ZoneMonthHourDetail{60, 0, 0, 0, 0};
    if (present & 2) reader->FuelTypes[1] = zwo::FuelType{1, 0.75, true};
    if (present & 4)
      tables.PollutantProcessMappedModelYear[{102, 2015}] = PollutantProcessMappedModelYearDetail{5, 0, 0};
    // Pollutant 1 and process 2 combine to 102, the ID both table keys use. For the mean rate 2
    // the full result is 2 + 435 * 0.5 = 219.5, and for the emission rate 8 it is 8 + 435 * 0.25 =
    // 116.75.
    zwo::ZWOBlock block = MakeBlock({.pollutant = 1, .process = 2});
    AdjustBlock(tables, block, {});
    // Only rule 4 of the general temperature step could apply; with all terms 0 it multiplies by 1.
    ExpectRates(Rate(block), present == 7 ? adjusted : kInput);
  }
}

TEST_F(AdjustTest, FuelEffectRatiosApplyEveryMatchingRangeAndCriteriaRatiosOnlyToRunningAndStarts) {
  // The county's share 0.25 blends the two values of a ratio: 0 would take the first and 1 the
  // second.
  tables.County[26161] = CountyDetail{0.25, 0};
  tables.GeneralFuelRatio[{1001, 8701, 21}].details = {
      {2010, 2020, 0, 30, 2, 4},      // 2 + (4 - 2) * 0.25 = 2.5
      {2015, 2015, 0, 10, 1.5, 1.5},  // 1.5
      {2016, 2020, 0, 30, 9, 9},      // other model years
      {2010, 2020, 6, 30, 9, 9},      // other ages (the age is 5)
  };
  tables.CriteriaRatio[{1001, 8701, 21, 2015, 5}] = CriteriaRatioDetail{2, 4, 7};  // (4 - 2) * 0.25 + 2 = 2.5
  struct Case {
    const char* name;
    std::int64_t process;
    double factor;
  } cases[] = {
      {"running", 1, 2.5 * 1.5 * 2.5},
      {"evaporative", 11, 2.5 * 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Gives the criteria row to the evaporative process too, so that its absence from the result
    // is due to the process and not to a missing row.
    tables.CriteriaRatio[{1001, 8700 + c.process, 21, 2015, 5}] = CriteriaRatioDetail{2, 4, 7};
    tables.GeneralFuelRatio[{1001, 8700 + c.process, 21}] = tables.GeneralFuelRatio[{1001, 8701, 21}];
    zwo::ZWOBlock block = MakeBlock({.process = c.process}, {1001, 1002});
    AdjustBlock(tables, block, {});
    const double f = c.factor;
    ExpectRates(Rate(block, 0, 0), {2 * f, 4 * f, 8 * f, 16 * f, 32 * f, 64 * f, 128 * f, 256 * f});
    ExpectRates(Rate(block, 0, 1), kInput);  // formulation 1002 has no ratios
  }
}

// With no county row the blend has no share to work with and the first value, 3, is used as it is.
// The second value, 5, must not show: 2 becomes 6 and 256 becomes 768.
TEST_F(AdjustTest, WithoutCountyRowTheRatiosTakeTheirPlainValue) {
  tables.CriteriaRatio[{1001, 8701, 21, 2015, 5}] = CriteriaRatioDetail{3, 5, 0};
  zwo::ZWOBlock block = MakeBlock({});
  AdjustBlock(tables, block, {});
  ExpectRates(Rate(block), {6, 12, 24, 48, 96, 192, 384, 768});
}

// Calls the rule selection directly. The factor 0.5 passed below stands for the humidity factor
// and enters only the NOx results outside starts. For example, diesel of regulatory class 42 at 70
// gives 0.5 * (7 * 0.1 + 1) = 0.85, while NOx of starts at 85 ignores it and gives (0.01 * 10 +
// 0.1) * 10 + 1 = 3.
TEST_F(AdjustTest, GeneralTemperatureRules) {
  const TemperatureAdjustmentDetail terms{0.1, 0.01, 0.02};
  const TemperatureAdjustmentDetail& none = defaultTemperatureAdjustment;
  struct Case {
    const char* name;
    // Points at the terms above or at the shared default, both of which outlive the loop.
    const TemperatureAdjustmentDetail* detail;
    std::int64_t process, pollutant, fuelType, sourceType, regClass, modelYear;
    // Passed apart from the terms because the values alone do not decide: regulatory class 48 from
    // 2027 uses a fixed slope whatever the terms are, unless this flag says that no row was found.
    bool usingDefault;
    double temperature, heatIndex, want;
  } cases[] = {
      {"118 below 72", &terms, 1, 118, 1, 21, 30, 2015, false, 60, 0, common::Exp((72 - 60.0) * 0.1)},
      {"112 above 72", &terms, 2, 112, 1, 21, 30, 2015, false, 80, 0, 1},
      {"91 heavy source type", &terms, 1, 91, 9, 41, 30, 2015, false, 80, 0, 1 + (0.02 * 8.0 + 0.1) * 8.0},
      {"91 light, heat index 70", &terms, 1, 91, 9, 21, 30, 2015, false, 80, 70, 1},
      {"91 light, heat index 60", &terms, 1, 91, 9, 21, 30, 2015, false, 80, 60, 1 + (0.01 * 8.0 + 0.1) * 8.0},
      {"91 negative slope", &terms, 1, 91, 9, 41, 30, 2015, false, 70, 0, 1},
      {"NOx diesel 42", &terms, 1, 3, 2, 21, 42, 2015, false, 70, 0, 0.5 * ((77 - 70.0) * 0.1 + 1)},
      {"NOx diesel 46", &terms, 90, 3, 2, 21, 46, 2015, false, 70, 0, 0.5 * ((77 - 70.0) * 0.01 + 1)},
      {"NOx diesel 47", &terms, 91, 3, 2, 21, 47, 2015, false, 70, 0, 0.5 * ((77 - 70.0) * 0.02 + 1)},
      {"NOx diesel 42 above 77", &terms, 1, 3, 2, 21, 42, 2015, false, 80, 0, 0.5},
      {"NOx diesel 48 from 2027", &terms, 1, 3, 2, 21, 48, 2030, false, 70, 0, 0.5 * (0.008396619 * 7 + 1)},
      {"NOx diesel 48 before 2027", &terms, 1, 3, 2, 21, 48, 2026, false, 70, 0, 0.5},
      {"NOx diesel 48 default terms", &none, 1, 3, 2, 21, 48, 2030, true, 70, 0, 0.5},
      {"NOx diesel other reg class", &terms, 1, 3, 2, 21, 41, 2030, false, 70, 0, 0.5},
      {"NOx gasoline", &terms, 1, 3, 1, 21, 30, 2015, false, 65, 0, 0.5 * ((0.01 * -10.0 + 0.1) * -10.0 + 1)},
      {"other pollutant", &terms, 1, 87, 1, 21, 30, 2015, false, 85, 0, (0.01 * 10.0 + 0.1) * 10.0 + 1},
      {"NOx of starts is rule 4", &terms, 2, 3, 1, 21, 30, 2015, false, 85, 0, (0.01 * 10.0 + 0.1) * 10.0 + 1},
      {"default terms, 118", &none, 1, 118, 1, 21, 30, 2015, true, 60, 0, 1},
      {"default terms, 91", &none, 1, 91, 9, 21, 30, 2015, true, 60, 0, 1},
      {"default terms, NOx", &none, 91, 3, 1, 21, 30, 2015, true, 60, 0, 0.5},
      {"default terms, other", &none, 1, 87, 1, 21, 30, 2015, true, 60, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Pollutant 91 never falls below 1 here: at 70 the formula gives (0.02 * -2 + 0.1) * -2 + 1 =
    // 0.88, and the expected result is 1. For the light source type the same temperature of 80
    // gives 2.44 at heat index 60 but 1 at heat index 70.
    EXPECT_EQ(generalTempAdjust(*c.detail, c.process, c.pollutant, c.fuelType, c.sourceType, c.regClass, c.modelYear,
                                c.usingDefault, 0.5, c.temperature, c.heatIndex),
              c.want);
  }
}

// The CFR 86 form limits the specific humidity to the row's bounds first: 5 rises to 21 in one
// case and falls to 4 in the other. CFR 1065 uses the last weather value instead, 1 / (0.02 * 2 +
// 0.5). The equation name is matched with its case, so "cfr 86" gives 1.
TEST_F(AdjustTest, HumidityFactor) {
  const ZoneMonthHourDetail weather{70, 50, 70, 5, 0.02};
  struct Case {
    const char* name;
    NOxHumidityAdjustDetail detail;
    double want;
  } cases[] = {
      // The specific humidity 5 is raised to the lower bound 21.
      {"CFR 86", {0.0047, 0, 21, 124, "CFR 86", ""}, 1 - (21 - 10.71) * 0.0047},
      {"CFR 86 above the upper bound", {0.0047, 0, 0, 4, "CFR 86", ""}, 1 - (4 - 10.71) * 0.0047},
      {"CFR 1065", {2, 0.5, 0, 1, "CFR 1065", ""}, 1 / (0.02 * 2 + 0.5)},
      {"other equation", {2, 0.5, 0, 1, "cfr 86", ""}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(calculateNOxK(weather, &c.detail), c.want);
  }
  // A null row means that no humidity correction exists for the fuel, and the neutral factor 1
  // leaves the rates alone.
  EXPECT_EQ(calculateNOxK(weather, nullptr), 1);
}

// Follows the same rules through the table lookups. A row for 2026 does not serve a block of 2030:
// the default terms step in, and only the humidity factor remains.
TEST_F(AdjustTest, TemperatureStepUsesTheRowOfTheModelYearAndTheHumidityFactor) {
  AddWeather(70, 70);
  tables.NOxHumidityAdjust[2] = NOxHumidityAdjustDetail{2, 0.5, 0, 1, "CFR 1065", ""};  // K = 1 / 0.54
  const double k = 1 / (0.02 * 2 + 0.5);
  struct Case {
    const char* name;
    bool row;
    std::int64_t modelYear;
    double factor;
  } cases[] = {
      {"row present", true, 2030, k * (0.008396619 * 7 + 1)},
      {"row of another model year", true, 2026, k},
      {"no row", false, 2030, k},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tables.TemperatureAdjustment.clear();
    // All terms are 0, yet the row matters: its mere presence turns off the default and lets the
    // fixed slope of regulatory class 48 apply, 0.008396619 * 7 + 1.
    if (c.row) tables.TemperatureAdjustment[{301, 2, c.modelYear}] = TemperatureAdjustmentDetail{0, 0, 0};
    zwo::ZWOBlock block = MakeBlock({.pollutant = 3, .process = 1, .regClass = 48, .fuelType = 2, .modelYear = 2030});
    AdjustBlock(tables, block, {});
    const double f = c.factor;
    ExpectRates(Rate(block), {2 * f, 4 * f, 8 * f, 16 * f, 32 * f, 64 * f, 128 * f, 256 * f});
  }
}

TEST_F(AdjustTest, AirConditioningImCoverageAndMultiplier) {
  struct Case {
    const char* name;
    std::int64_t process;
    double acFactor;
    bool coverage;
    bool multiplierSwitch;
    Rates want;
  } cases[] = {
      // mean 2 + 0.5 * 32, meanIM 4 + 0.5 * 64, rate 8 + 0.5 * 128, rateIM 16 + 0.5 * 256.
      {"air conditioning", 1, 0.5, false, false, {18, 36, 72, 144, 32, 64, 128, 256}},
      {"no air conditioning for starts", 2, 0.5, false, false, kInput},
      {"air conditioning factor 0", 1, 0, false, false, kInput},
      {"air conditioning factor below 0", 1, -1, false, false, kInput},
      // mean = 4 * 0.25 + 2 * 0.75, rate = 16 * 0.25 + 8 * 0.75.
      {"I/M coverage", 2, 0, true, false, {2.5, 4, 10, 16, 32, 64, 128, 256}},
      {"multiplier switched on", 2, 0, false, true, {6, 4, 24, 16, 32, 64, 128, 256}},
      {"multiplier switched off", 2, 0, false, false, kInput},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops every row of the previous case, including the link to the reader tables, which
    // therefore has to be set again before AdjustBlock runs.
    tables = Tables();
    tables.ReaderTables = reader;
    // The key is hour, source type and model year. The row is present in every case; starts and
    // factors of 0 or below must still leave the rates unchanged.
    tables.ZoneACFactor[{8, 21, 2015}] = c.acFactor;
    if (c.coverage) tables.IMCoverage[{8700 + c.process, 2015, 21, 1}] = 0.25;
    // Also present in every case, so the last one shows that the switch, not a missing row, holds
    // the multiplier back. When applied, it changes only the mean and emission rates without I/M:
    // 2 * 3 = 6 and 8 * 3 = 24.
    tables.EmissionRateAdjustment[{8700 + c.process, 21, 30, 1, 2015}] = 3;
    zwo::ZWOBlock block = MakeBlock({.process = c.process});
    AdjustBlock(tables, block, {c.multiplierSwitch, false});
    ExpectRates(Rate(block), c.want);
  }
}

// A line's rates that RatesRead leaves out, and its op mode fractions when
// ReadsOpModeFractions is false, are never read from the file: they must not
// reach any fuel block's MeanBaseRate or EmissionRate. Here they are NaN,
// which any use would carry through.
TEST_F(AdjustTest, RatesNotReadNeverReachTheAdjustedRates) {
  AddWeather();
  tables.County[26161] = CountyDetail{0.25, 0};
  reader->FuelFormulations[1001] = zwo::FuelFormulation{.FuelFormulationID = 1001, .FuelSubTypeID = 51};
  tables.ShorepowerEmissionRateFraction[{2015, 1}] = 0.5;
  tables.PollutantProcessMappedModelYear[{8702, 2015}] = PollutantProcessMappedModelYearDetail{5, 0, 0};
  tables.StartTempAdjustment[{1, 8702, 5, 0}] = StartTempAdjustmentDetail{1, 2, 0, false, false};
  // Only hour 8 has a factor. The cases with hourDay 95 therefore have no air conditioning, and
  // the rates that depend on it count as not read.
  tables.ZoneACFactor[{8, 21, 2015}] = 0.5;
  struct Case {
    const char* name;
    KeyFields key;
    bool coverage;
    // Bit i stands for the rate at position i of the record. The plain mean and emission rate are
    // bits 0 and 2; I/M adds bits 1 and 3, air conditioning adds 4 and 6, and both together also
    // need 5 and 7.
    unsigned read;  // RatesRead, worked out by hand
    bool fractions;
    std::size_t fuelBlocks;  // 2 with the alternative criteria fuel block
  } cases[] = {
      {"neither air conditioning nor I/M", {.hourDay = 95}, false, 0b0000'0101, false, 2},
      {"air conditioning", {}, false, 0b0101'0101, false, 2},
      {"I/M", {.hourDay = 95}, true, 0b0000'1111, false, 2},
      {"air conditioning and I/M", {}, true, 0b1111'1111, false, 2},
      {"start with I/M", {.process = 2}, true, 0b0000'1111, true, 2},
      {"shore power with air conditioning and I/M", {.process = 91, .opMode = 203}, true, 0b1111'1111, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tables.IMCoverage.clear();
    tables.CriteriaRatio.clear();
    tables.AltCriteriaRatio.clear();
    if (c.coverage) tables.IMCoverage[{8700 + c.key.process, 2015, 21, 1}] = 0.25;
    tables.CriteriaRatio[{1001, 8700 + c.key.process, 21, 2015, 5}] = CriteriaRatioDetail{2, 4, 0};
    tables.AltCriteriaRatio[{1001, 8700 + c.key.process, 21, 2015, 5}] = CriteriaRatioDetail{3, 5, 0};
    zwo::ZWOBlock whole = MakeBlock(c.key);
    zwo::ZWOBlock partly = MakeBlock(c.key);
    // Taken before any adjustment, because AdjustBlock may change the key, as it does for shore
    // power. Both blocks have equal keys, so one result serves both.
    const RateUses uses = FindRateUses(tables, whole.FuelBlocks[0].Key);
    EXPECT_EQ(RatesRead(uses), c.read);
    EXPECT_EQ(ReadsOpModeFractions(whole.FuelBlocks[0].Key), c.fractions);
    zwo::ZWOOpMode& opMode = *partly.FuelBlocks[0].OpMode;
    zwo::ZWOBaseRate& r = opMode.BaseRates[0];
    // The order must match the bits of RatesRead, or the NaN would land in a rate that is needed.
    double* const rates[] = {&r.MeanBaseRate,      &r.MeanBaseRateIM,      &r.EmissionRate,
                             &r.EmissionRateIM,    &r.MeanBaseRateACAdj,   &r.MeanBaseRateIMACAdj,
                             &r.EmissionRateACAdj, &r.EmissionRateIMACAdj};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (unsigned i = 0; i < 8; ++i) {
      if ((RatesRead(uses) >> i & 1u) == 0) *rates[i] = nan;
    }
    // Only starts weight their temperature term with these fractions, so the start case keeps the
    // real values and the others get NaN.
    if (!ReadsOpModeFractions(partly.FuelBlocks[0].Key)) opMode.GeneralFraction = opMode.GeneralFractionRate = nan;
    AdjustBlock(tables, whole, {true, true});
    AdjustBlock(tables, partly, {true, true}, uses);
    // Both counts are asserted before the loop, which indexes the two blocks side by side.
    ASSERT_EQ(partly.FuelBlocks.size(), whole.FuelBlocks.size());
    ASSERT_EQ(whole.FuelBlocks.size(), c.fuelBlocks);
    for (std::size_t i = 0; i < whole.FuelBlocks.size(); ++i) {
      // Only these two rates are compared. The other six may rightly still hold the NaN put in
      // above, and NaN would fail even against itself.
      EXPECT_EQ(Rate(partly, i).MeanBaseRate, Rate(whole, i).MeanBaseRate);
      EXPECT_EQ(Rate(partly, i).EmissionRate, Rate(whole, i).EmissionRate);
    }
  }
}

// The extra fuel block appears for running and starts from model year 2001 on, with formulations
// of a qualifying subtype. Its mean and emission rate are scaled by r, the alternative ratio over
// the criteria ratio: 3 / 2 = 1.5. With a criteria ratio of 0 the block is still made, but r is 0
// instead of a division by zero.
TEST_F(AdjustTest, AlternativeCriteriaFuelBlock) {
  // A share of 0 makes each ratio its first value, so the 5 and 9 in the rows below must not
  // influence the result.
  tables.County[26161] = CountyDetail{0, 0};
  reader->FuelFormulations[1001] = zwo::FuelFormulation{.FuelFormulationID = 1001, .FuelSubTypeID = 51};
  reader->FuelFormulations[1002] = zwo::FuelFormulation{.FuelFormulationID = 1002, .FuelSubTypeID = 12};
  struct Case {
    const char* name;
    std::int64_t modelYear, process;
    double critRatio;
    bool made;
    double r;
  } cases[] = {
      {"model year 2001", 2001, 1, 2, true, 1.5},
      {"starts", 2001, 2, 2, true, 1.5},
      {"model year 2000", 2000, 1, 2, false, 0},
      {"idle", 2001, 90, 2, false, 0},
      {"criteria ratio 0", 2001, 1, 0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tables.CriteriaRatio.clear();
    tables.AltCriteriaRatio.clear();
    for (std::int64_t formulation : {1001, 1002}) {
      // The last part is the age, 2020 - 2001 = 19 for most cases; it has to agree with the age
      // the block derives from its own years. Both formulations get rows, so 1002 can be left out
      // only because of its subtype.
      const CriteriaRatioKey key{formulation, 8700 + c.process, 21, c.modelYear, 2020 - c.modelYear};
      tables.CriteriaRatio[key] = CriteriaRatioDetail{c.critRatio, 5, 0};
      tables.AltCriteriaRatio[key] = CriteriaRatioDetail{3, 9, 0};
    }
    zwo::ZWOBlock block = MakeBlock({.process = c.process, .modelYear = c.modelYear, .opMode = 7}, {1001, 1002});
    AdjustBlock(tables, block, {});
    // The fuel block's own rates carry the criteria ratio (GPA share 0).
    const double crit = c.process == 90 ? 1 : c.critRatio;
    ExpectRates(Rate(block, 0, 0), {2 * crit, 4 * crit, 8 * crit, 16 * crit, 32 * crit, 64 * crit, 128 * crit, 256 * crit});
    ASSERT_EQ(block.FuelBlocks.size(), c.made ? 2u : 1u);
    // There is no second fuel block to look at in these cases, and the index below would run past
    // the end.
    if (!c.made) continue;
    const zwo::FuelBlock& alt = block.FuelBlocks[1];
    EXPECT_EQ(alt.Key.PollutantID, 10087);
    // The new pollutant is 87 + 10000, and with two digits for the process the offset becomes
    // 1000000: 8701 turns into 1008701.
    EXPECT_EQ(alt.Key.PolProcessID, 8700 + c.process + 1000000);
    EXPECT_EQ(alt.Key.ProcessID, c.process);
    EXPECT_EQ(alt.OpMode->OpModeID, 7);
    EXPECT_EQ(alt.OpMode->GeneralFraction, 0.5);
    EXPECT_EQ(alt.OpMode->GeneralFractionRate, 0.25);
    ASSERT_EQ(alt.OpMode->BaseRates.size(), 1u);  // only the formulation of subtype 51
    EXPECT_EQ(alt.OpMode->BaseRates[0].FuelFormulationID, 1001);
    const double r = c.r;
    // Starts from the rates already scaled by the criteria ratio. With ratio 2 and r 1.5 the mean
    // is 2 * 2 * 1.5 = 6, while the I/M mean is just 4 * 2 = 8: r touches only the first and third
    // rate.
    ExpectRates(alt.OpMode->BaseRates[0], {2 * crit * r, 4 * crit, 8 * crit * r, 16 * crit, 32 * crit, 64 * crit,
                                           128 * crit, 256 * crit});
  }
}

// Each fuel block is divided by the product found under its own combined ID: 2 / 0.125 = 16 for
// the first. The alternative block must be built from undivided rates; made after the division,
// its mean would be 16 * 2 / 0.25 = 128 instead of 16.
TEST_F(AdjustTest, ElectricEfficiencyDividesEveryFuelBlockIncludingTheAlternative) {
  tables.County[26161] = CountyDetail{0, 0};
  reader->FuelFormulations[1001] = zwo::FuelFormulation{.FuelFormulationID = 1001, .FuelSubTypeID = 52};
  tables.CriteriaRatio[{1001, 8701, 21, 2015, 5}] = CriteriaRatioDetail{1, 1, 0};
  tables.AltCriteriaRatio[{1001, 8701, 21, 2015, 5}] = CriteriaRatioDetail{2, 2, 0};
  tables.EVEfficiency[{8701, 21, 30, 1, 2015}] = EVEfficiencyDetail{0.5, 0.25};    // p = 0.125
  tables.EVEfficiency[{1008701, 21, 30, 1, 2015}] = EVEfficiencyDetail{0.5, 0.5};  // p = 0.25
  zwo::ZWOBlock block = MakeBlock({});
  AdjustBlock(tables, block, {false, true});
  ASSERT_EQ(block.FuelBlocks.size(), 2u);
  ExpectRates(Rate(block, 0), {16, 4, 64, 16, 32, 64, 128, 256});
  ExpectRates(Rate(block, 1), {16, 4, 64, 16, 32, 64, 128, 256});  // 2 * 2 / 0.25, 8 * 2 / 0.25

  zwo::ZWOBlock off = MakeBlock({});
  // The efficiency rows are still there, so the unchanged rates show that the second switch alone
  // controls the step.
  AdjustBlock(tables, off, {false, false});
  ExpectRates(Rate(off, 0), kInput);

  // One zero part makes the whole product 0. The step then prints an error and leaves the rates as
  // they are, so no infinity reaches the output.
  tables.EVEfficiency[{8701, 21, 30, 1, 2015}] = EVEfficiencyDetail{0.5, 0};
  tables.AltCriteriaRatio.clear();
  zwo::ZWOBlock zero = MakeBlock({});
  ::testing::internal::CaptureStdout();
  AdjustBlock(tables, zero, {false, true});
  // Writes out what the C stream still buffers, so that the captured text is complete when it is
  // read on the next line.
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "ERROR: cannot apply an efficiency of 0 (divide by 0 error)\n");
  ExpectRates(Rate(zero), kInput);
}

}  // namespace
}  // namespace baseratecalculator
