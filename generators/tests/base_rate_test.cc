// The base rate module run as a separate process against the test server, on
// small execution databases whose expected rows are worked out by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "generators/tests/test_support.h"

namespace generators_testing {
namespace {

constexpr char kBaseRateClassName[] = "BaseRateGenerator.generateBaseRates";
constexpr char kAllOff[] = "nOp,nASB,nASF,nSBD,nRaw,1,2020,0";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// One output row: its identifiers (sourceTypeID, roadTypeID, avgSpeedBinID,
// hourDayID, polProcessID, modelYearID, fuelTypeID, [ageGroupID,] regClassID,
// opModeID, processID, pollutantID) and its ten quantities (opModeFraction,
// opModeFractionRate, the four mean base rates, the four emission rates).
struct OutputRow {
  std::vector<std::int64_t> ids;
  std::vector<double> values;
  bool operator==(const OutputRow&) const = default;
};

std::ostream& operator<<(std::ostream& out, const OutputRow& row) {
  for (std::int64_t id : row.ids) out << id << ' ';
  out << '|';
  for (double value : row.values) out << ' ' << value;
  return out;
}

// The four mean base rates and the four emission rates of one rate, each
// times its own weight.
std::vector<double> Values(double op_mode_fraction, double op_mode_fraction_rate,
                           std::vector<double> mean_base_rates, std::vector<double> emission_rates) {
  std::vector<double> values = {op_mode_fraction, op_mode_fraction_rate};
  values.insert(values.end(), mean_base_rates.begin(), mean_base_rates.end());
  values.insert(values.end(), emission_rates.begin(), emission_rates.end());
  return values;
}

class BaseRateTest : public ::testing::Test {
 protected:
  BaseRateTest() : db_(ScratchName("rw_br_")), tree_(ScratchName("baserate-")) {
    db_.ExecuteScript(BASE_RATE_TABLES_SQL);
    tree_.WriteMySqlTxt(std::to_string(db_.endpoint().port) + "\n");
    // Source type 21 with one physics row (VSP = speed * acceleration in metres
    // per second), road types 1 and 5, one hour, pollutant-process 101.
    db_.Execute("insert into sourceUseTypePhysicsMapping values (21, 21, 20, 1960, 2060, 0, 0, 0, 0, 1, 1)");
    db_.Execute("insert into avgSpeedBin values (3, 20), (4, 25)");
    db_.Execute("insert into avgSpeedDistribution values (21, 5, 85, 3, 0.75), (21, 5, 85, 4, 0.25)");
    db_.Execute("insert into runSpecRoadType values (1), (5)");
    db_.Execute("insert into runSpecHourDay values (85)");
    db_.Execute("insert into runSpecSourceType values (21)");
    db_.Execute("insert into runspecpollutantprocess values (101)");
    db_.Execute("insert into opmodepolprocassoc values (101, 0), (101, 1), (101, 11), (101, 300)");
    db_.Execute("insert into runspecmodelyear values (2010)");
    // One cycle of average speed 20: it brackets bin 3 exactly and bin 4 from below.
    db_.Execute("insert into driveSchedule values (101, 20)");
    db_.Execute("insert into driveScheduleAssoc values (21, 5, 101)");
    // Seconds 1 idle, 2-3 accelerating (13), 4 cruising (12), 5 braking (0),
    // 6-7 coasting (11), 8 at 30 mph (22): shares 1/8, 2/8, 1/8, 1/8, 2/8, 1/8.
    db_.Execute(
        "insert into driveScheduleSecond values (101, 1, 0), (101, 2, 10), (101, 3, 20),"
        " (101, 4, 20), (101, 5, 18), (101, 6, 17.5), (101, 7, 16), (101, 8, 30)");
    // Modes 1 and 26 are not read as bins.
    db_.Execute(
        "insert into operatingMode values (1, 'idle', null, null, null, null),"
        " (26, 'not a bin', null, null, null, null), (11, '', null, 0, 1, 25),"
        " (12, '', 0, 3, 1, 25), (13, '', 3, null, 1, 25), (21, '', null, 0, 25, 50),"
        " (22, '', 0, null, 25, 50), (33, '', null, null, 50, null)");
    // Rates of modes 0, 11 and 1; the last two rows do not fit the records'
    // reg class 20 and model years 1960 to 2060.
    db_.Execute(
        "insert into SBWeightedEmissionRate values (21, 101, 0, 2010, 1, 20, 2, 4, 8, 16, 32, 64),"
        " (21, 101, 11, 2010, 1, 20, 2, 4, 2, 4, 8, 16), (21, 101, 1, 2010, 1, 20, 2, 4, 5, 5, 5, 5),"
        " (21, 101, 11, 2010, 1, 30, 2, 4, 100, 100, 100, 100),"
        " (21, 101, 11, 1950, 1, 20, 2, 4, 100, 100, 100, 100)");
    db_.Execute(
        "insert into SBWeightedEmissionRateByAge values (21, 101, 0, 2010, 1, 3, 20, 2, 4, 8, 16, 32, 64)");
    db_.Execute(
        "insert into SBWeightedDistanceRate values (21, 9101, 3, 2010, 1, 20, 1, 2, 3, 4, 0.5, 0.25)");
  }

  ProgramResult Run(const std::string& params, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = ConnectionArgs(db_, kBaseRateClassName);
    args.push_back("-params");
    args.push_back(params);
    args.insert(args.end(), extra.begin(), extra.end());
    ProgramResult result = RunRatewright(tree_.work_dir(), args);
    EXPECT_FALSE(Contains(result.out, db_.endpoint().password));
    EXPECT_FALSE(Contains(result.err, db_.endpoint().password));
    return result;
  }

  void ClearOutputs() {
    db_.Execute("delete from baseRate_1_2020");
    db_.Execute("delete from baseRateByAge_1_2020");
    db_.Execute("delete from drivingIdleFraction");
  }

  std::vector<OutputRow> Rows(const std::string& table, bool with_age = false) {
    sqlclient::Rows rows = db_.connection().Query(
        std::string("select sourceTypeID, roadTypeID, avgSpeedBinID, hourDayID, polProcessID,"
                    " modelYearID, fuelTypeID, ") +
        (with_age ? "ageGroupID, " : "") +
        "regClassID, opModeID, processID, pollutantID, opModeFraction, opModeFractionRate,"
        " MeanBaseRate, MeanBaseRateIM, MeanBaseRateACAdj, MeanBaseRateIMACAdj, emissionRate,"
        " emissionRateIM, emissionRateACAdj, emissionRateIMACAdj from " +
        table +
        " order by sourceTypeID, polProcessID, roadTypeID, hourDayID, avgSpeedBinID, opModeID,"
        " modelYearID, regClassID");
    const std::size_t id_count = with_age ? 12 : 11;
    std::vector<OutputRow> result;
    while (rows.Next()) {
      OutputRow row;
      for (std::size_t i = 0; i < id_count; ++i) row.ids.push_back(rows.Int(i));
      for (std::size_t i = id_count; i < id_count + 10; ++i) row.values.push_back(rows.Double(i));
      result.push_back(row);
    }
    return result;
  }

  ScratchDatabase db_;
  WorkTree tree_;
};

TEST_F(BaseRateTest, DriveCyclesGiveTheHandComputedRows) {
  const ProgramResult result = Run(kAllOff);
  ASSERT_EQ(result.exit_status, 0) << result.err;

  // Road 5: records of modes 0 and 1 (1/8 each) and 11 (2/8) in both bins reach
  // the rates of those modes: means 8*2/8 + 5*2/8 + 2*4/8 and so on.
  // Road 1: one off-network record of mode 1 with fraction 1.
  // Pollutant-process 9101: the distance rate, once for road 5 and hour 85.
  EXPECT_EQ(Rows("baseRate_1_2020"),
            (std::vector<OutputRow>{
                {{21, 1, 0, 85, 101, 2010, 1, 20, 0, 1, 1}, Values(1, 1, {5, 5, 5, 5}, {5, 5, 5, 5})},
                {{21, 5, 0, 85, 101, 2010, 1, 20, 0, 1, 1},
                 Values(1, 1, {4.25, 7.25, 13.25, 25.25}, {4.25, 7.25, 13.25, 25.25})},
                {{21, 5, 0, 85, 9101, 2010, 1, 20, 0, 1, 91}, Values(1, 1, {1, 2, 3, 4}, {1, 2, 3, 4})},
            }));
  // Only mode 0 has aged rates: 2/8 of them.
  EXPECT_EQ(Rows("baseRateByAge_1_2020", true),
            (std::vector<OutputRow>{{{21, 5, 0, 85, 101, 2010, 1, 3, 20, 0, 1, 1},
                                     Values(0.25, 0.25, {2, 4, 8, 16}, {2, 4, 8, 16})}}));
  sqlclient::Rows idle = db_.connection().Query(
      "select hourDayID, yearID, roadTypeID, sourceTypeID, drivingIdleFraction from drivingIdleFraction");
  ASSERT_TRUE(idle.Next());
  EXPECT_EQ(idle.Int(0), 85);
  EXPECT_EQ(idle.Int(1), 2020);
  EXPECT_EQ(idle.Int(2), 5);
  EXPECT_EQ(idle.Int(3), 21);
  EXPECT_EQ(idle.Double(4), 0.125);  // the idle share of both bins
  EXPECT_FALSE(idle.Next());

  for (const std::string line : {
           "Querying AvgSpeedDistribution...\nDone reading AvgSpeedDistribution. Row Count= 2\n",
           "Done reading OperatingMode. Row Count= 6\n",
           "Done reading SBWeightedEmissionRate. Row Count= 5\n",
           "WARNING: All driving cycles for avgSpeedBinID 4 for sourcetype 21 on roadtype 5 were too"
           " slow. ZUMEK results for this speed were extrapolated from the closest available driving"
           " cycles.\n",
           "driveCycleBracketedBins= 2\ndriveScheduleOpModeDistributions= 1\n",
           "Done populating RatesOpModeDistribution. Queue Count= 13\n",
           "makeBaseRateFromSourceBinRates done, romdCount= 13 ,writeCount= 2\n",
           "makeBaseRateByAgeFromSourceBinRates done, romdCount= 13 , writeCount= 1\n",
           "Done reading SBWeightedDistanceRate. Row Count= 1\n",
           "processDriveCycles Done.\n",
           "PendingSqlCount: 0, TotalSqlCount: 4, MaxPendingSqlCount: ",
       }) {
    EXPECT_TRUE(Contains(result.out, line)) << "missing: " << line << "\nin:\n" << result.out;
  }
  // One file per output thread and one for the idle fractions, numbered from 2.
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(tree_.work_dir())) {
    files.push_back(entry.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files[3].substr(0, 24), "drivingIdleFraction_temp");
  EXPECT_EQ(tree_.ReadWorkFile(files[3]), "85\t2020\t5\t21\t1.25e-01\n");
}

TEST_F(BaseRateTest, FlagsChangeTheSums) {
  // The rows of road 5 for pollutant-process 101; the bin 3 records have
  // avgSpeedFraction 0.75 and bin speed 20, the bin 4 ones 0.25 and 25.
  const double e3 = 0.125 / 20, e4 = 0.125 / 25, f3 = 0.25 / 20, f4 = 0.25 / 25;
  const struct {
    const char* params;
    std::vector<OutputRow> rows;
  } cases[] = {
      {"nOp,nASB,yASF,nSBD,nRaw,1,2020,0",  // weights times 0.75 or 0.25: half of the total
       {{{21, 5, 0, 85, 101, 2010, 1, 20, 0, 1, 1},
         Values(0.5, 0.5, {2.125, 3.625, 6.625, 12.625}, {2.125, 3.625, 6.625, 12.625})}}},
      {"nOp,nASB,nASF,ySBD,nRaw,1,2020,0",  // operating-mode fractions times sumSBD 2
       {{{21, 5, 0, 85, 101, 2010, 1, 20, 0, 1, 1},
         Values(2, 2, {4.25, 7.25, 13.25, 25.25}, {4.25, 7.25, 13.25, 25.25})}}},
      {"nOp,nASB,nASF,nSBD,yRaw,1,2020,0",  // mean base rates times sumSBDRaw 4
       {{{21, 5, 0, 85, 101, 2010, 1, 20, 0, 1, 1},
         Values(1, 1, {17, 29, 53, 101}, {4.25, 7.25, 13.25, 25.25})}}},
      {"yOp,nASB,nASF,nSBD,yRaw,1,2020,0",  // one row per mode; fractions times sumSBDRaw
       {{{21, 5, 0, 85, 101, 2010, 1, 20, 0, 1, 1}, Values(1, 0.25, {8, 16, 32, 64}, {2, 4, 8, 16})},
        {{21, 5, 0, 85, 101, 2010, 1, 20, 1, 1, 1}, Values(1, 0.25, {5, 5, 5, 5}, {1.25, 1.25, 1.25, 1.25})},
        {{21, 5, 0, 85, 101, 2010, 1, 20, 11, 1, 1}, Values(2, 0.5, {4, 8, 16, 32}, {1, 2, 4, 8})}}},
      {"yOp,yASB,nASF,nSBD,nRaw,1,2020,0",  // one row per mode and bin; rates over the bin speed
       {{{21, 5, 3, 85, 101, 2010, 1, 20, 0, 1, 1},
         Values(0.125, 0.125, {1, 2, 4, 8}, {8 * e3, 16 * e3, 32 * e3, 64 * e3})},
        {{21, 5, 3, 85, 101, 2010, 1, 20, 1, 1, 1},
         Values(0.125, 0.125, {0.625, 0.625, 0.625, 0.625}, {5 * e3, 5 * e3, 5 * e3, 5 * e3})},
        {{21, 5, 3, 85, 101, 2010, 1, 20, 11, 1, 1},
         Values(0.25, 0.25, {0.5, 1, 2, 4}, {2 * f3, 4 * f3, 8 * f3, 16 * f3})},
        {{21, 5, 4, 85, 101, 2010, 1, 20, 0, 1, 1},
         Values(0.125, 0.125, {1, 2, 4, 8}, {8 * e4, 16 * e4, 32 * e4, 64 * e4})},
        {{21, 5, 4, 85, 101, 2010, 1, 20, 1, 1, 1},
         Values(0.125, 0.125, {0.625, 0.625, 0.625, 0.625}, {5 * e4, 5 * e4, 5 * e4, 5 * e4})},
        {{21, 5, 4, 85, 101, 2010, 1, 20, 11, 1, 1},
         Values(0.25, 0.25, {0.5, 1, 2, 4}, {2 * f4, 4 * f4, 8 * f4, 16 * f4})}}},
      // Bins kept without modes: the records of one bin come once per mode,
      // and still make one row with all of its sums (mode of its first record).
      {"nOp,yASB,nASF,nSBD,nRaw,1,2020,0",
       {{{21, 5, 3, 85, 101, 2010, 1, 20, 0, 1, 1},
         Values(0.5, 0.5, {2.125, 3.625, 6.625, 12.625},
                {2 * f3 + (5 * e3 + 8 * e3), 4 * f3 + (5 * e3 + 16 * e3),
                 8 * f3 + (5 * e3 + 32 * e3), 16 * f3 + (5 * e3 + 64 * e3)})},
        {{21, 5, 4, 85, 101, 2010, 1, 20, 0, 1, 1},
         Values(0.5, 0.5, {2.125, 3.625, 6.625, 12.625},
                {2 * f4 + (5 * e4 + 8 * e4), 4 * f4 + (5 * e4 + 16 * e4),
                 8 * f4 + (5 * e4 + 32 * e4), 16 * f4 + (5 * e4 + 64 * e4)})}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    ClearOutputs();
    const ProgramResult result = Run(c.params);
    ASSERT_EQ(result.exit_status, 0) << result.err;
    std::vector<OutputRow> rows;
    for (const OutputRow& row : Rows("baseRate_1_2020")) {
      if (row.ids[1] == 5 && row.ids[4] == 101) rows.push_back(row);
    }
    EXPECT_EQ(rows, c.rows);
  }
}

}  // namespace
}  // namespace generators_testing
