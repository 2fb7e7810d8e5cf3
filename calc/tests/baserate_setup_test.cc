// The setup files of the base rate calculator, read from a fresh folder per
// test.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "calc/baseratecalculator/tables.h"
#include "calc/zwo/blocks.h"
#include "calc/zwo/zworeader/tables.h"

namespace baseratecalculator {
namespace {

// Holds what a setup test needs: a folder in the system's temporary directory and a Tables object
// whose reader tables are filled by hand. A test puts input into the folder with Write, calls
// RunSetup for the printed text, then looks into tables_. gtest constructs a new fixture for each
// test, so no rows carry over from one test to the next.
class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto reader = std::make_shared<zwo::Tables>();
    reader->Constants = zwo::ZWOConstants{26, 26161, 261610, 0, 2020, 7};
    // Ages count back from the year 2020 set above: model year 2015 has age 5 and group 509, 2014
    // has age 6 and group 609. The coverage test needs both groups to find its factors.
    reader->AgeGroups = {{5, 509}, {6, 609}};
    tables_.ReaderTables = reader;
    // The test name and a random number together keep runs at the same time from sharing a folder.
    // remove_all below also accepts a path that does not exist.
    dir_ = std::filesystem::temp_directory_path() /
           (std::string("tallier_setup_test_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
            std::to_string(std::random_device()()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  // gtest calls this after a failed ASSERT as well, so the folder goes away either way.
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void Write(const std::string& name, const std::string& content) const {
    // Binary mode keeps "\n" and "\r\n" exactly as the test spells them. The stream is a
    // temporary, closed at the end of the statement, so the content is on disk before RunSetup
    // reads it.
    std::ofstream(dir_ / name, std::ios::binary) << content;
  }

  // Reads the folder into tables_ and returns what that printed.
  std::string RunSetup() {
    ::testing::internal::CaptureStdout();
    ReadTables(dir_, tables_);
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  }

  std::filesystem::path dir_;
  Tables tables_;
};

// Reading an empty folder prints nothing; the size lines come from FinishSetup, which runs on the
// same tables_.
TEST_F(SetupTest, WithoutFilesEveryTableIsEmpty) {
  EXPECT_EQ(RunSetup(), "");
  ::testing::internal::CaptureStdout();
  FinishSetup(tables_);
  std::fflush(stdout);
  // The comparison is exact, so these names must stay in the order, and with the capitals, in
  // which FinishSetup prints them.
  const char* const tables[] = {
      "ExtendedIdleEmissionRateFraction", "apuEmissionRateFraction", "ShorepowerEmissionRateFraction",
      "ZoneMonthHour", "PollutantProcessMappedModelYear", "StartTempAdjustment", "County", "GeneralFuelRatio",
      "CriteriaRatio", "AltCriteriaRatio", "TemperatureAdjustment", "NOxHumidityAdjust", "ZoneACFactor",
      "IMFactor", "IMCoverage", "EmissionRateAdjustment", "EVEfficiency", "universalActivity",
      "universalActivityHourDayIDs", "activityWeight"};
  std::string expected;
  for (const char* table : tables) expected += std::string("len(baseratecalculator.") + table + ")= 0\n";
  expected += "BaseRateCalculator finished reading setup files.\n";
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), expected);
}

// All files are written first and read by one RunSetup, so the cases must stand in the order in
// which ReadTables reports them. Fuel ratios and I/M coverage are left out because they keep or
// add up their repeated lines; they have tests of their own.
TEST_F(SetupTest, DuplicatesPrintTheirMessageAndTheLastLineWins) {
  struct Case {
    const char* file;
    std::string first, second;  // two lines of one key
    // The exact text without its line end. Colons and capitals differ between tables and are part
    // of what is compared.
    std::string message;
  } cases[] = {
      {"extendedidleemissionratefraction", "2015\t1\t0.5", "2015\t1\t0.25",
       "ERROR: Already exists: ExtendedIdleEmissionRateFraction[modelYearID, fuelTypeID] 2015 1"},
      {"apuemissionratefraction", "2015\t2\t0.5", "2015\t2\t0.25",
       "ERROR: Already exists: apuEmissionRateFraction[modelYearID, fuelTypeID] 2015 2"},
      {"shorepoweremissionratefraction", "2016\t2\t0.5", "2016\t2\t0.25",
       "ERROR: Already exists: ShorepowerEmissionRateFraction[modelYearID, fuelTypeID] 2016 2"},
      {"zonemonthhour", "7\t261610\t8\t60\t50\t61\t5\t0.02", "7\t261610\t8\t70\t50\t71\t6\t0.03\textra",
       "ERROR: Already exists ZoneMonthHour[k] {7 261610 8}"},
      {"pollutantprocessmappedmodelyear", "8701\t2015\t1\t2\t3", "8701\t2015\t4\t5\t6",
       "ERROR: Already exists PollutantProcessMappedModelYear[k] {8701 2015}"},
      {"starttempadjustment", "1\t102\t5\t0\t1\t0\t2\t0\t3\t0\tLOG", "1\t102\t5\t0\t4\t0\t5\t0\t6\t0\tPOLY",
       "ERROR: Already exists StartTempAdjustment[k] {1 102 5 0}"},
      {"county", "26161\t26\tx\ty\t0.25\t1000\tz", "26161\t26\tx\ty\t0.75\t1000\tz",
       "ERROR: Already exists County[k] 26161"},
      {"criteriaratio", "0\t1001\t8701\t0\t0\t21\t2015\t5\t2\t3\t4", "0\t1001\t8701\t0\t0\t21\t2015\t5\t5\t6\t7",
       "ERROR: already exists CriteriaRatio[k] {1001 8701 21 2015 5}"},
      {"altcriteriaratio", "0\t1001\t8701\t0\t0\t21\t2015\t5\t2\t3\t4", "0\t1001\t8701\t0\t0\t21\t2015\t5\t5\t6\t7",
       "ERROR: Already exists AltCriteriaRatio[k] {1001 8701 21 2015 5}"},
      {"temperatureadjustment", "301\t2\t1\t0\t2\t0\t3\t0\t2015\t2015", "301\t2\t4\t0\t5\t0\t6\t0\t2015\t2015",
       "ERROR: Already exists TemperatureAdjustment[k] {301 2 2015}"},
      {"noxhumidityadjust", "2\tCFR 86\t1\t2\t3\t4\tgrains", "2\t\\N\t5\t6\t7\t8\t\\N",
       "ERROR: Already exists NOxHumidityAdjust[fuelTypeID] 2"},
      {"zoneacfactor", "8\t21\t2015\t0.5", "8\t21\t2015\t0.75", "ERROR: Already exists ZoneACFactor[k] {8 21 2015}"},
      {"imfactor", "8701\t1\t11\t21\t1\t3\t509\t0.5", "8701\t1\t11\t21\t1\t3\t509\t0.75",
       "ERROR: Already exists IMFactor[k] {8701 1 11 21 1 3 509}"},
      {"emissionrateadjustmentworker", "8701\t21\t30\t1\t2015\t2", "8701\t21\t30\t1\t2015\t3",
       "ERROR: Already exists EmissionRateAdjustment[k] {8701 21 30 1 2015}"},
      {"evefficiencyworker", "8701\t21\t30\t1\t2015\t0.5\t0.5", "8701\t21\t30\t1\t2015\t0.75\t0.5",
       "ERROR: Already exists EVEfficiency[k] {8701 21 30 1 2015}"},
      {"universalactivity", "85\t2015\t21\t2", "85\t2015\t21\t3", "ERROR: Already exists universalActivity[k] {85 2015 21}"},
  };
  std::string expected;
  for (const Case& c : cases) {
    // The second line ends in "\r\n", so its last field also shows that the carriage return is
    // dropped: "POLY\r" would not set isPoly below.
    Write(c.file, c.first + "\n" + c.second + "\r\n");
    expected += c.message + "\n";
  }
  // Equality of the whole text also rules out extra messages, such as a complaint about the extra
  // field in the second zonemonthhour line.
  EXPECT_EQ(RunSetup(), expected);

  EXPECT_EQ(tables_.ExtendedIdleEmissionRateFraction.at({2015, 1}), 0.25);
  const ZoneMonthHourDetail weather = tables_.ZoneMonthHour.at({7, 261610, 8});
  EXPECT_EQ(weather.temperature, 70);
  EXPECT_EQ(weather.heatIndex, 71);
  EXPECT_EQ(weather.specificHumidity, 6);
  EXPECT_EQ(weather.molWaterFraction, 0.03);
  EXPECT_EQ(tables_.PollutantProcessMappedModelYear.at({8701, 2015}).IMModelYearGroupID, 6);
  const StartTempAdjustmentDetail start = tables_.StartTempAdjustment.at({1, 102, 5, 0});
  EXPECT_EQ(start.tempAdjustTermA, 4);
  EXPECT_EQ(start.tempAdjustTermB, 5);
  EXPECT_EQ(start.tempAdjustTermC, 6);
  EXPECT_FALSE(start.isLog);
  EXPECT_TRUE(start.isPoly);
  EXPECT_EQ(tables_.County.at(26161).GPAFract, 0.75);
  // The key leaves out the file's first, fourth and fifth columns. The winning line ends in 5, 6,
  // 7, and ratioGPA is the middle one; the first line would have given 3.
  EXPECT_EQ(tables_.CriteriaRatio.at({1001, 8701, 21, 2015, 5}).ratioGPA, 6);
  EXPECT_EQ(tables_.TemperatureAdjustment.at({301, 2, 2015}).tempAdjustTermC, 6);
  // Text columns are kept as they stand, the NULL marker included.
  EXPECT_EQ(tables_.NOxHumidityAdjust.at(2).humidityNOxEq, "\\N");
  EXPECT_EQ(tables_.NOxHumidityAdjust.at(2).humidityTermA, 5);
  EXPECT_EQ(tables_.IMFactor.at({8701, 1, 11, 21, 1, 3, 509}), 0.75);
  EXPECT_EQ(tables_.EVEfficiency.at({8701, 21, 30, 1, 2015}).batteryEfficiency, 0.75);
  EXPECT_EQ(tables_.universalActivity.at({85, 2015, 21}), 3);
  // Both universalactivity lines have hour-day 85, which is held once.
  EXPECT_EQ(tables_.universalActivityHourDayIDs.size(), 1u);
}

// Each line lacks just the last column its table needs, for example 7 fields instead of 8 for
// zonemonthhour. Such lines, and the empty one in universalactivity, are dropped without a
// message.
TEST_F(SetupTest, ShortLinesAreIgnored) {
  Write("zonemonthhour", "7\t261610\t8\t60\t50\t61\t5\n");
  Write("imcoverage", "8701\t0\t0\t0\t21\t1\t0\t2014\t2016\t1\t11\t0\n");
  Write("county", "26161\t26\tx\ty\t0.25\t1000\n");
  Write("universalactivity", "85\t2015\t21\n\n");
  EXPECT_EQ(RunSetup(), "");
  EXPECT_TRUE(tables_.ZoneMonthHour.empty());
  EXPECT_TRUE(tables_.County.empty());
  EXPECT_TRUE(tables_.universalActivityHourDayIDs.empty());
}

// The third column is part of the key, so the four lines make four rows. A row with another
// spelling or NULL is still stored, with both flags false; at() would throw if it were missing.
TEST_F(SetupTest, EquationTypeMustMatchExactly) {
  Write("starttempadjustment",
        "1\t102\t1\t0\t1\t0\t2\t0\t3\t0\tLOG\n"
        "1\t102\t2\t0\t1\t0\t2\t0\t3\t0\tPOLY\n"
        "1\t102\t3\t0\t1\t0\t2\t0\t3\t0\tlog\n"
        "1\t102\t4\t0\t1\t0\t2\t0\t3\t0\t\\N\n");
  RunSetup();
  const struct {
    std::int64_t group;
    bool isLog, isPoly;
  } cases[] = {{1, true, false}, {2, false, true}, {3, false, false}, {4, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.group);
    EXPECT_EQ(tables_.StartTempAdjustment.at({1, 102, c.group, 0}).isLog, c.isLog);
    EXPECT_EQ(tables_.StartTempAdjustment.at({1, 102, c.group, 0}).isPoly, c.isPoly);
  }
}

// A line becomes one row per model year in its range, cut to 1960 to 2060 inclusive. Group 101
// (1950 to 2100) therefore gives 101 rows and group 102 (2070 to 2080) none.
TEST_F(SetupTest, TemperatureRowsCoverModelYears1960To2060) {
  Write("temperatureadjustment",
        "101\t1\t1\t0\t2\t0\t3\t0\t1950\t2100\n"
        "102\t1\t1\t0\t2\t0\t3\t0\t2070\t2080\n"
        "103\t1\t1\t0\t2\t0\t3\t0\t2000\t2001\n"
        "103\t1\t4\t0\t5\t0\t6\t0\t2001\t2002\n");
  EXPECT_EQ(RunSetup(), "ERROR: Already exists TemperatureAdjustment[k] {103 1 2001}\n");
  // The two lines of 103 cover 2000 to 2001 and 2001 to 2002, which makes three distinct years.
  // Only 2001 is a duplicate, and there the later line wins, with term A of 4.
  EXPECT_EQ(tables_.TemperatureAdjustment.size(), 101u + 3u);
  EXPECT_TRUE(tables_.TemperatureAdjustment.count({101, 1, 1960}));
  EXPECT_TRUE(tables_.TemperatureAdjustment.count({101, 1, 2060}));
  EXPECT_FALSE(tables_.TemperatureAdjustment.count({101, 1, 1959}));
  EXPECT_EQ(tables_.TemperatureAdjustment.at({103, 1, 2000}).tempAdjustTermA, 1);
  EXPECT_EQ(tables_.TemperatureAdjustment.at({103, 1, 2001}).tempAdjustTermA, 4);
}

// The model year range is not part of the key, so the first two lines share {1001, 8701, 21} and
// append to one list without a duplicate message. Formulation 1002 gives the second key.
TEST_F(SetupTest, EveryFuelRatioLineOfAKeyIsKeptInFileOrder) {
  Write("generalfuelratio",
        "0\t1001\t8701\t0\t0\t2000\t2009\t0\t30\t21\t1.5\t2\n"
        "0\t1001\t8701\t0\t0\t2010\t2020\t0\t30\t21\t1.25\t3\n"
        "0\t1002\t8701\t0\t0\t2010\t2020\t0\t30\t21\t4\t5\n");
  EXPECT_EQ(RunSetup(), "");
  ASSERT_EQ(tables_.GeneralFuelRatio.size(), 2u);
  const std::vector<GeneralFuelRatioInnerDetail>& details = tables_.GeneralFuelRatio.at({1001, 8701, 21}).details;
  ASSERT_EQ(details.size(), 2u);
  EXPECT_EQ(details[0].minModelYearID, 2000);
  EXPECT_EQ(details[0].maxModelYearID, 2009);
  EXPECT_EQ(details[0].fuelEffectRatio, 1.5);
  EXPECT_EQ(details[1].minModelYearID, 2010);
  EXPECT_EQ(details[1].maxAgeID, 30);
  EXPECT_EQ(details[1].fuelEffectRatioGPA, 3);
}

TEST_F(SetupTest, CoverageAddsUpItsLinesOverMappedModelYearsWithFactors) {
  // Model years 2014 (age 6, group 609) and 2015 (age 5, group 509) are
  // mapped to I/M group 3; 2016 is not mapped.
  Write("pollutantprocessmappedmodelyear", "8701\t2014\t1\t1\t3\n8701\t2015\t1\t1\t3\n");
  Write("imfactor", "8701\t1\t11\t21\t1\t3\t609\t0.5\n8701\t1\t11\t21\t1\t3\t509\t0.25\n");
  Write("imcoverage",
        "8701\t0\t0\t0\t21\t1\t0\t2014\t2016\t1\t11\t0\t80\n"
        "8701\t0\t0\t0\t21\t1\t0\t2015\t2015\t1\t11\t0\t40\n"
        "8701\t0\t0\t0\t21\t1\t0\t2014\t2015\t1\t12\t0\t40\n");  // no factor for test standard 12
  // The message appears although the values are added up. It comes once, when the second line
  // meets the 2015 entry of the first; the third line finds no factor and so neither adds nor
  // prints anything.
  EXPECT_EQ(RunSetup(), "ERROR: Already exists IMCoverage[imk] {8701 2015 21 1}\n");
  ASSERT_EQ(tables_.IMCoverage.size(), 2u);
  // EXPECT_EQ compares doubles exactly, so the products are written out in this grouping rather
  // than as 0.4 here and 0.3 below; rounding could differ in the last bit.
  EXPECT_EQ(tables_.IMCoverage.at({8701, 2014, 21, 1}), 0.5 * (0.01 * 80));
  EXPECT_EQ(tables_.IMCoverage.at({8701, 2015, 21, 1}), 0.25 * (0.01 * 80) + 0.25 * (0.01 * 40));
}

// The adjustments hash the fields other than the formulation once per fuel
// block; that must give the tables' own hashes, or every lookup would miss.
TEST(RatioHashTest, OtherFieldsThenTheFormulationGiveTheTablesHash) {
  // Zero, a negative value and one beyond 32 bits are included, so a hash that narrowed or dropped
  // the sign of a field in only one of the two ways would show up.
  const std::int64_t values[] = {0, 1, 101, 2020, -7, 1000000000007};
  for (const std::int64_t a : values) {
    for (const std::int64_t b : values) {
      // The other fields are derived from a and b so that they mostly differ from each other; a
      // mix-up in the order of the fields then changes the hash.
      const std::int64_t formulation = a * 3 + b;
      EXPECT_EQ(WithFormulation(GeneralFuelRatioOthersHash(a, b), formulation),
                GeneralFuelRatioHash()(GeneralFuelRatioKey{formulation, a, b}));
      EXPECT_EQ(WithFormulation(CriteriaRatioOthersHash(a, b, b - a, a + 5), formulation),
                CriteriaRatioHash()(CriteriaRatioKey{formulation, a, b, b - a, a + 5}));
    }
  }
}

}  // namespace
}  // namespace baseratecalculator
