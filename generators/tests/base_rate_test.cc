// The base rate module run as a separate process against the test server, on
// small execution databases whose expected rows are worked out by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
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

// An execution database for source type 21 and pollutant-process 101 of
// process 1 in 2020, with its expected rows worked out in the tests.
void FillExecutionDatabase(ScratchDatabase& db) {
  db.ExecuteScript(BASE_RATE_TABLES_SQL);
  // Source type 21 with one physics row (VSP = speed * acceleration in metres
  // per second), road types 1 and 5, one hour, pollutant-process 101.
  db.Execute("insert into sourceUseTypePhysicsMapping values (21, 21, 20, 1960, 2060, 0, 0, 0, 0, 1, 1)");
  db.Execute("insert into avgSpeedBin values (3, 20), (4, 25)");
  db.Execute("insert into avgSpeedDistribution values (21, 5, 85, 3, 0.75), (21, 5, 85, 4, 0.25)");
  db.Execute("insert into runSpecRoadType values (1), (5)");
  db.Execute("insert into runSpecHourDay values (85)");
  db.Execute("insert into runSpecSourceType values (21)");
  db.Execute("insert into runspecpollutantprocess values (101)");
  db.Execute("insert into opmodepolprocassoc values (101, 0), (101, 1), (101, 11), (101, 300)");
  db.Execute("insert into runspecmodelyear values (2010)");
  // One cycle of average speed 20: it brackets bin 3 exactly and bin 4 from below.
  db.Execute("insert into driveSchedule values (101, 20)");
  db.Execute("insert into driveScheduleAssoc values (21, 5, 101)");
  // Seconds 1 idle, 2-3 accelerating (13), 4 cruising (12), 5 braking (0),
  // 6-7 coasting (11), 8 at 30 mph (22): shares 1/8, 2/8, 1/8, 1/8, 2/8, 1/8.
  db.Execute(
      "insert into driveScheduleSecond values (101, 1, 0), (101, 2, 10), (101, 3, 20),"
      " (101, 4, 20), (101, 5, 18), (101, 6, 17.5), (101, 7, 16), (101, 8, 30)");
  // Modes 1 and 26 are not read as bins.
  db.Execute(
      "insert into operatingMode values (1, 'idle', null, null, null, null),"
      " (26, 'not a bin', null, null, null, null), (11, '', null, 0, 1, 25),"
      " (12, '', 0, 3, 1, 25), (13, '', 3, null, 1, 25), (21, '', null, 0, 25, 50),"
      " (22, '', 0, null, 25, 50), (33, '', null, null, 50, null)");
  // Rates of modes 0, 11 and 1; the last two rows do not fit the records'
  // reg class 20 and model years 1960 to 2060.
  db.Execute(
      "insert into SBWeightedEmissionRate values (21, 101, 0, 2010, 1, 20, 2, 4, 8, 16, 32, 64),"
      " (21, 101, 11, 2010, 1, 20, 2, 4, 2, 4, 8, 16), (21, 101, 1, 2010, 1, 20, 2, 4, 5, 5, 5, 5),"
      " (21, 101, 11, 2010, 1, 30, 2, 4, 100, 100, 100, 100),"
      " (21, 101, 11, 1950, 1, 20, 2, 4, 100, 100, 100, 100)");
  db.Execute(
      "insert into SBWeightedEmissionRateByAge values (21, 101, 0, 2010, 1, 3, 20, 2, 4, 8, 16, 32, 64)");
  db.Execute(
      "insert into SBWeightedDistanceRate values (21, 9101, 3, 2010, 1, 20, 1, 2, 3, 4, 0.5, 0.25)");
}

class BaseRateTest : public ::testing::Test {
 protected:
  BaseRateTest() : BaseRateTest(ScratchName("baserate-")) {}
  explicit BaseRateTest(std::string_view tree_name) : db_(ScratchName("rw_br_")), tree_(tree_name) {
    FillExecutionDatabase(db_);
    tree_.WriteMySqlTxt(std::to_string(db_.endpoint().port) + "\n");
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
           // Each line alone: the writer threads' start-up lines may come between.
           "Querying AvgSpeedDistribution...\n",
           "Done reading AvgSpeedDistribution. Row Count= 2\n",
           "Done reading OperatingMode. Row Count= 6\n",
           "Done reading SBWeightedEmissionRate. Row Count= 5\n",
           "WARNING: All driving cycles for avgSpeedBinID 4 for sourcetype 21 on roadtype 5 were too"
           " slow. ZUMEK results for this speed were extrapolated from the closest available driving"
           " cycles.\n",
           "driveCycleBracketedBins= 2\n",
           "driveScheduleOpModeDistributions= 1\n",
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

// A user folder such as C:\Users\Zoë: the bulk loads of the rates, the aged
// rates and the idle fractions name files under it.
class BaseRateInAUserFolderTest : public BaseRateTest {
 protected:
  BaseRateInAUserFolderTest() : BaseRateTest("baserate-Zo\xC3\xAB \xC3\xBC") {}
};

TEST_F(BaseRateInAUserFolderTest, LoadsEveryFileItWrites) {
  const ProgramResult result = Run(kAllOff);
  ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
  // As in DriveCyclesGiveTheHandComputedRows: 3 rates, 1 aged rate, 1 idle fraction.
  EXPECT_EQ(db_.Count("baseRate_1_2020"), 3);
  EXPECT_EQ(db_.Count("baseRateByAge_1_2020"), 1);
  EXPECT_EQ(db_.Count("drivingIdleFraction"), 1);
  EXPECT_TRUE(Contains(result.out, "PendingSqlCount: 0, TotalSqlCount: 4, MaxPendingSqlCount: "))
      << result.out;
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
      // and each makes a row of its own mode with only its own sums; the
      // fractions are not multiplied by sumSBDRaw, the mean base rates are.
      {"nOp,yASB,nASF,nSBD,yRaw,1,2020,0",
       {{{21, 5, 3, 85, 101, 2010, 1, 20, 0, 1, 1},
         Values(0.125, 0.125, {4, 8, 16, 32}, {8 * e3, 16 * e3, 32 * e3, 64 * e3})},
        {{21, 5, 3, 85, 101, 2010, 1, 20, 1, 1, 1},
         Values(0.125, 0.125, {2.5, 2.5, 2.5, 2.5}, {5 * e3, 5 * e3, 5 * e3, 5 * e3})},
        {{21, 5, 3, 85, 101, 2010, 1, 20, 11, 1, 1},
         Values(0.25, 0.25, {2, 4, 8, 16}, {2 * f3, 4 * f3, 8 * f3, 16 * f3})},
        {{21, 5, 4, 85, 101, 2010, 1, 20, 0, 1, 1},
         Values(0.125, 0.125, {4, 8, 16, 32}, {8 * e4, 16 * e4, 32 * e4, 64 * e4})},
        {{21, 5, 4, 85, 101, 2010, 1, 20, 1, 1, 1},
         Values(0.125, 0.125, {2.5, 2.5, 2.5, 2.5}, {5 * e4, 5 * e4, 5 * e4, 5 * e4})},
        {{21, 5, 4, 85, 101, 2010, 1, 20, 11, 1, 1},
         Values(0.25, 0.25, {2, 4, 8, 16}, {2 * f4, 4 * f4, 8 * f4, 16 * f4})}}},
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

TEST_F(BaseRateTest, SaveRomdAlsoWritesEveryRecordToTheDetailTable) {
  const ProgramResult result = Run(kAllOff, {"-saveromd", "1"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(db_.Count("ratesOpModeDistributionDetail"), 13);
  sqlclient::Rows rows = db_.connection().Query(
      "select sourceTypeID, polProcessID, roadTypeID, hourDayID, opModeID, avgSpeedBinID,"
      " beginModelYearID, endModelYearID, regClassID, opModeFraction, avgBinSpeed,"
      " avgSpeedFraction from ratesOpModeDistributionDetail where opModeID in (1, 11)"
      " order by roadTypeID, avgSpeedBinID, opModeID");
  const struct {
    std::vector<std::int64_t> ids;
    double fraction, bin_speed, speed_fraction;
  } expected[] = {
      {{21, 101, 1, 85, 1, 0, 1960, 2060, 20}, 1, 1, 1},  // off-network
      {{21, 101, 5, 85, 1, 3, 1960, 2060, 20}, 0.125, 20, 0.75},
      {{21, 101, 5, 85, 11, 3, 1960, 2060, 20}, 0.25, 20, 0.75},
      {{21, 101, 5, 85, 1, 4, 1960, 2060, 20}, 0.125, 25, 0.25},
      {{21, 101, 5, 85, 11, 4, 1960, 2060, 20}, 0.25, 25, 0.25},
  };
  for (const auto& row : expected) {
    ASSERT_TRUE(rows.Next());
    for (std::size_t i = 0; i < row.ids.size(); ++i) EXPECT_EQ(rows.Int(i), row.ids[i]) << i;
    EXPECT_EQ(rows.Double(9), row.fraction);
    EXPECT_EQ(rows.Double(10), row.bin_speed);
    EXPECT_EQ(rows.Double(11), row.speed_fraction);
  }
  EXPECT_FALSE(rows.Next());
}

TEST_F(BaseRateTest, ProjectRunsReadTheDistributionFromTheDatabase) {
  // Temporary type 3110 stands for 31 with modes moved up by 1000.
  db_.Execute("insert into sourceUseTypePhysicsMapping values (31, 3110, 30, 1960, 2060, 1000, 0, 0, 0, 1, 1)");
  db_.Execute(
      "insert into RatesOpModeDistribution values"
      " (21, 5, 3, 85, 101, 11, 0.5, null, 20, 0.75),"
      " (21, 5, 3, 85, 101, 0, 0.25, null, 7, 0),"        // fraction from avgSpeedDistribution
      " (3110, 5, 3, 85, 101, 11, 0.5, null, 20, 0.75),"  // to 31, mode 1011: read after the next
      " (3110, 5, 3, 85, 101, 1011, 0.25, null, 20, 0.75),"  // to 31, mode 1011: first wins
      " (31, 5, 3, 85, 101, 11, 0.5, null, 20, 0.75),"    // the real type's base mode: dropped
      " (31, 5, 3, 85, 101, 300, 1, null, 20, 0.75),"     // kept, read after the 3110 rows
      " (21, 5, 3, 85, 102, 11, 1, null, 20, 0.75)");     // another process
  db_.Execute(
      "insert into SBWeightedEmissionRate values (31, 101, 1011, 2010, 1, 30, 2, 4, 10, 10, 10, 10),"
      " (31, 101, 300, 2010, 1, 30, 2, 4, 3, 3, 3, 3)");
  const ProgramResult result = Run("nOp,nASB,yASF,nSBD,nRaw,1,2020,0", {"-isproject", "1"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  // w = avgSpeedFraction * opModeFraction: 21 gets 0.375 (mode 11) and 0.1875
  // (mode 0); 31 gets 0.1875 (mode 1011, from 3110) and 0.75 (mode 300), summed
  // into one row although they arrive apart. Records from the database have
  // reg class 0 and model years 0 to 0, so the rates of mode 11 for model year
  // 1950 and reg class 30 count too (100 * 0.375).
  EXPECT_EQ(Rows("baseRate_1_2020"),
            (std::vector<OutputRow>{
                {{21, 5, 0, 85, 101, 1950, 1, 20, 0, 1, 1},
                 Values(0.375, 0.375, {37.5, 37.5, 37.5, 37.5}, {37.5, 37.5, 37.5, 37.5})},
                {{21, 5, 0, 85, 101, 2010, 1, 20, 0, 1, 1},
                 Values(0.5625, 0.5625, {2.25, 4.5, 9, 18}, {2.25, 4.5, 9, 18})},
                {{21, 5, 0, 85, 101, 2010, 1, 30, 0, 1, 1},
                 Values(0.375, 0.375, {37.5, 37.5, 37.5, 37.5}, {37.5, 37.5, 37.5, 37.5})},
                {{21, 5, 0, 85, 9101, 2010, 1, 20, 0, 1, 91},
                 Values(0.75, 0.75, {0.75, 1.5, 2.25, 3}, {0.75, 1.5, 2.25, 3})},
                {{31, 5, 0, 85, 101, 2010, 1, 30, 0, 1, 1},
                 Values(0.9375, 0.9375, {4.125, 4.125, 4.125, 4.125}, {4.125, 4.125, 4.125, 4.125})},
            }));
  EXPECT_EQ(Rows("baseRateByAge_1_2020", true),
            (std::vector<OutputRow>{{{21, 5, 0, 85, 101, 2010, 1, 3, 20, 0, 1, 1},
                                     Values(0.1875, 0.1875, {1.5, 3, 6, 12}, {1.5, 3, 6, 12})}}));
  EXPECT_TRUE(Contains(result.out, "Done reading RatesOpModeDistribution. Row Count= 6 Queue Count= 4\n"))
      << result.out;
  EXPECT_FALSE(Contains(result.out, "processDriveCycles")) << result.out;
  EXPECT_EQ(db_.Count("drivingIdleFraction"), 0);
}

// Temporary type 3110 stands for 31 with modes moved up by 1000; its modes
// 2000 and 500 are outside both windows and stay with 3110, on both sides of
// the modes that move to 31. The real type's own mode 300 comes last.
TEST_F(BaseRateTest, ProjectRowsOfATemporaryTypeOnBothSidesOfItsRemappedOnes) {
  db_.Execute("insert into sourceUseTypePhysicsMapping values (31, 3110, 30, 1960, 2060, 1000, 0, 0, 0, 1, 1)");
  db_.Execute(
      "insert into RatesOpModeDistribution values (3110, 5, 3, 85, 101, 2000, 0.5, null, 20, 0.75),"
      " (3110, 5, 3, 85, 101, 1011, 0.5, null, 20, 0.75), (3110, 5, 3, 85, 101, 500, 0.25, null, 20, 0.75),"
      " (3110, 5, 4, 85, 101, 11, 0.25, null, 25, 0.25), (31, 5, 3, 85, 101, 300, 1, null, 20, 0.75)");
  db_.Execute(
      "insert into SBWeightedEmissionRate values (3110, 101, 2000, 2010, 1, 30, 2, 4, 2, 2, 2, 2),"
      " (3110, 101, 500, 2010, 1, 30, 2, 4, 4, 4, 4, 4), (31, 101, 1011, 2010, 1, 30, 2, 4, 10, 10, 10, 10),"
      " (31, 101, 300, 2010, 1, 30, 2, 4, 3, 3, 3, 3)");
  const auto same = [](double mean, double emission) {
    return Values(0, 0, {mean, mean, mean, mean}, {emission, emission, emission, emission});
  };
  const auto with_fractions = [](std::vector<double> values, double fraction) {
    values[0] = values[1] = fraction;
    return values;
  };
  const struct {
    const char* params;
    std::vector<OutputRow> rows;
  } cases[] = {
      // One row per key with all of its sums: 2 * 0.5 + 4 * 0.25 for 3110;
      // 10 * 0.5 + 10 * 0.25 + 3 * 1 for 31.
      {"nOp,nASB,nASF,nSBD,nRaw,1,2020,0",
       {{{31, 5, 0, 85, 101, 2010, 1, 30, 0, 1, 1}, with_fractions(same(10.5, 10.5), 1.75)},
        {{3110, 5, 0, 85, 101, 2010, 1, 30, 0, 1, 1}, with_fractions(same(2, 2), 0.75)}}},
      // With speed bins, one row per bin and mode, each with its own sums.
      {"nOp,yASB,nASF,nSBD,nRaw,1,2020,0",
       {{{31, 5, 3, 85, 101, 2010, 1, 30, 300, 1, 1}, with_fractions(same(3, 3 * (1 / 20.0)), 1)},
        {{31, 5, 3, 85, 101, 2010, 1, 30, 1011, 1, 1}, with_fractions(same(5, 10 * (0.5 / 20)), 0.5)},
        {{31, 5, 4, 85, 101, 2010, 1, 30, 1011, 1, 1}, with_fractions(same(2.5, 10 * (0.25 / 25)), 0.25)},
        {{3110, 5, 3, 85, 101, 2010, 1, 30, 500, 1, 1}, with_fractions(same(1, 4 * (0.25 / 20)), 0.25)},
        {{3110, 5, 3, 85, 101, 2010, 1, 30, 2000, 1, 1}, with_fractions(same(1, 2 * (0.5 / 20)), 0.5)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    ClearOutputs();
    const ProgramResult result = Run(c.params, {"-isproject", "1"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    std::vector<OutputRow> rows;
    for (const OutputRow& row : Rows("baseRate_1_2020")) {
      if (row.ids[4] == 101) rows.push_back(row);
    }
    EXPECT_EQ(rows, c.rows);
    EXPECT_TRUE(Contains(result.out, "makeBaseRateFromSourceBinRates done, romdCount= 5 ,writeCount= " +
                                         std::to_string(c.rows.size()) + "\n"))
        << result.out;
  }
}

// Remapping never touches processes other than 1 and 9: a mapping table
// changes none of their rows.
TEST_F(BaseRateTest, MappingTableLeavesOtherProcessesAlone) {
  db_.Execute("create table baseRate_2_2020 like baseRate_1_2020");
  db_.Execute("create table baseRateByAge_2_2020 like baseRateByAge_1_2020");
  db_.Execute(
      "insert into RatesOpModeDistribution values (2110, 5, 3, 85, 102, 11, 1, null, 20, 0.75),"
      " (21, 5, 4, 85, 102, 11, 0.5, null, 25, 0.25), (21, 5, 3, 85, 102, 11, 0.5, null, 20, 0.75),"
      " (21, 5, 4, 85, 102, 0, 0.25, null, 25, 0.25), (21, 5, 3, 85, 102, 0, 0.25, null, 20, 0.75),"
      " (21, 5, 3, 75, 102, 0, 1, null, 20, 0.75)");
  db_.Execute(
      "insert into SBWeightedEmissionRate values (2110, 102, 11, 2010, 1, 20, 1, 1, 1, 1, 1, 1),"
      " (21, 102, 11, 2010, 1, 20, 1, 1, 2, 4, 8, 16), (21, 102, 0, 2010, 1, 20, 1, 1, 8, 16, 32, 64)");
  db_.Execute(
      "insert into SBWeightedEmissionRateByAge values (21, 102, 0, 2010, 1, 3, 20, 1, 1, 1, 2, 3, 4)");
  // Hour 85 of 21: 2 * 0.5 twice, 8 * 0.25 twice, and so on; hour 75: 8 * 1.
  const std::vector<OutputRow> expected = {
      {{21, 5, 0, 75, 102, 2010, 1, 20, 0, 2, 1}, Values(1, 1, {8, 16, 32, 64}, {8, 16, 32, 64})},
      {{21, 5, 0, 85, 102, 2010, 1, 20, 0, 2, 1}, Values(1.5, 1.5, {6, 12, 24, 48}, {6, 12, 24, 48})},
      {{2110, 5, 0, 85, 102, 2010, 1, 20, 0, 2, 1}, Values(1, 1, {1, 1, 1, 1}, {1, 1, 1, 1})},
  };
  const std::vector<OutputRow> expected_with_age = {
      {{21, 5, 0, 75, 102, 2010, 1, 3, 20, 0, 2, 1}, Values(1, 1, {1, 2, 3, 4}, {1, 2, 3, 4})},
      {{21, 5, 0, 85, 102, 2010, 1, 3, 20, 0, 2, 1}, Values(0.5, 0.5, {0.5, 1, 1.5, 2}, {0.5, 1, 1.5, 2})},
  };
  for (const char* mapping : {"(21, 2110, 20, 1960, 2060, 1000, 0, 0, 0, 1, 1)", ""}) {
    SCOPED_TRACE(mapping);
    db_.Execute("delete from sourceUseTypePhysicsMapping");
    if (*mapping != '\0') db_.Execute(std::string("insert into sourceUseTypePhysicsMapping values ") + mapping);
    db_.Execute("delete from baseRate_2_2020");
    db_.Execute("delete from baseRateByAge_2_2020");
    const ProgramResult result = Run("nOp,nASB,nASF,nSBD,nRaw,2,2020,0");
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(Rows("baseRate_2_2020"), expected);
    EXPECT_EQ(Rows("baseRateByAge_2_2020", true), expected_with_age);
  }
}

TEST_F(BaseRateTest, OtherProcessesAndStartsOfModesFrom1000) {
  db_.Execute("create table baseRate_9_2020 like baseRate_1_2020");
  db_.Execute("create table baseRateByAge_9_2020 like baseRateByAge_1_2020");
  db_.Execute(
      "insert into RatesOpModeDistribution values (21, 5, 3, 85, 109, 1501, 0.5, null, 20, 0.75),"
      " (21, 5, 3, 85, 209, 1501, 0.5, null, 20, 0.75), (21, 5, 3, 85, 101, 11, 1, null, 20, 1)");
  // A no-age rate of mode 1501 is also filed under mode 1; aged rates exist
  // only for mode 1, which the start record of mode 1501 of 109 falls back to.
  db_.Execute("insert into SBWeightedEmissionRate values (21, 109, 1501, 2010, 1, 20, 1, 1, 6, 6, 6, 6)");
  db_.Execute(
      "insert into SBWeightedEmissionRateByAge values (21, 109, 1, 2010, 1, 3, 20, 1, 1, 4, 4, 4, 4),"
      " (21, 209, 1, 2010, 1, 3, 20, 1, 1, 4, 4, 4, 4)");
  const ProgramResult result = Run("nOp,nASB,nASF,nSBD,nRaw,9,2020,0", {"-isproject", "1"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(Rows("baseRate_9_2020"),
            (std::vector<OutputRow>{{{21, 5, 0, 85, 109, 2010, 1, 20, 0, 9, 1},
                                     Values(0.5, 0.5, {3, 3, 3, 3}, {3, 3, 3, 3})}}));
  EXPECT_EQ(Rows("baseRateByAge_9_2020", true),
            (std::vector<OutputRow>{
                {{21, 5, 0, 85, 109, 2010, 1, 3, 20, 0, 9, 1}, Values(0.5, 0.5, {2, 2, 2, 2}, {2, 2, 2, 2})},
                {{21, 5, 0, 85, 209, 2010, 1, 3, 20, 0, 9, 2}, Values(0.5, 0.5, {2, 2, 2, 2}, {2, 2, 2, 2})},
            }));
  EXPECT_EQ(Rows("baseRate_1_2020").size(), 0u);

  // Process 2 takes the database path outside project mode too; an unknown
  // process finds nothing and writes nothing.
  db_.Execute("create table baseRate_2_2020 like baseRate_1_2020");
  db_.Execute("create table baseRateByAge_2_2020 like baseRateByAge_1_2020");
  db_.Execute("insert into RatesOpModeDistribution values (21, 5, 3, 85, 102, 11, 0.5, null, 20, 0.75)");
  db_.Execute("insert into SBWeightedEmissionRate values (21, 102, 11, 2010, 1, 20, 1, 1, 6, 6, 6, 6)");
  ASSERT_EQ(Run("nOp,nASB,nASF,nSBD,nRaw,2,2020,0").exit_status, 0);
  EXPECT_EQ(Rows("baseRate_2_2020"),
            (std::vector<OutputRow>{{{21, 5, 0, 85, 102, 2010, 1, 20, 0, 2, 1},
                                     Values(0.5, 0.5, {3, 3, 3, 3}, {3, 3, 3, 3})}}));
  db_.Execute("create table baseRate_77_2020 like baseRate_1_2020");
  db_.Execute("create table baseRateByAge_77_2020 like baseRateByAge_1_2020");
  const ProgramResult unknown = Run("nOp,nASB,nASF,nSBD,nRaw,77,2020,0");
  ASSERT_EQ(unknown.exit_status, 0) << unknown.err;
  EXPECT_EQ(db_.Count("baseRate_77_2020"), 0);
  EXPECT_EQ(db_.Count("baseRateByAge_77_2020"), 0);
}

TEST_F(BaseRateTest, FewerThanEightParametersStartNothing) {
  const ProgramResult result = Run("yOp,yASB,yASF,ySBD,1,2020,0");
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_TRUE(Contains(result.out, "ERROR: Expected at least 8 CSV parameters, cannot proceed\n"));
  EXPECT_TRUE(Contains(result.out, "ZUMEK external generator done with 0 events.\n")) << result.out;
  EXPECT_FALSE(Contains(result.out, "Querying")) << result.out;
  EXPECT_TRUE(std::filesystem::is_empty(tree_.work_dir()));
  EXPECT_EQ(db_.Count("baseRate_1_2020"), 0);
}

TEST_F(BaseRateTest, EmptyInputsGiveEmptyOutputs) {
  for (const char* table :
       {"sourceUseTypePhysicsMapping", "avgSpeedBin", "avgSpeedDistribution", "runSpecRoadType",
        "runSpecHourDay", "runSpecSourceType", "runspecpollutantprocess", "runspecmodelyear",
        "driveSchedule", "driveScheduleAssoc", "driveScheduleSecond", "operatingMode",
        "SBWeightedEmissionRate", "SBWeightedEmissionRateByAge", "SBWeightedDistanceRate"}) {
    db_.Execute(std::string("delete from ") + table);
  }
  const ProgramResult result = Run(kAllOff, {"-saveromd", "1"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_TRUE(Contains(result.out, "Done populating RatesOpModeDistribution. Queue Count= 0\n"));
  for (const char* table : {"baseRate_1_2020", "baseRateByAge_1_2020", "drivingIdleFraction",
                            "ratesOpModeDistributionDetail"}) {
    EXPECT_EQ(db_.Count(table), 0) << table;
  }
}

TEST_F(BaseRateTest, TemporaryFileThatCannotBeWrittenIsNeverLoaded) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "needs a device that is always full";
  // Whichever thread opens a file first, every temporary file is the full device.
  for (const char* stem : {"baseRate_1_2020", "baseRateByAge_1_2020", "drivingIdleFraction"}) {
    for (int n = 2; n <= 5; ++n) {
      std::filesystem::create_symlink("/dev/full",
                                      tree_.work_dir() / (stem + std::string("_temp") + std::to_string(n)));
    }
  }
  const ProgramResult result = Run(kAllOff);
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_TRUE(Contains(result.err, "ERROR in Lumo generator, causing a panic: ")) << result.err;
  EXPECT_TRUE(Contains(result.err, "temporary file " + tree_.work_dir().string())) << result.err;
  EXPECT_FALSE(Contains(result.out, "Executing final SQL...")) << result.out;
  EXPECT_EQ(db_.Count("baseRate_1_2020"), 0);
  EXPECT_EQ(db_.Count("baseRateByAge_1_2020"), 0);
  EXPECT_EQ(db_.Count("drivingIdleFraction"), 0);
}

TEST(BaseRateFailures, StopWithStatusTwoAndTheReason) {
  const struct {
    const char* what;
    std::function<void(ScratchDatabase&)> arrange;
    std::string params;
    const char* message;
    bool nothing_read;  // stopped before the first input table was read
    // The distance-rate thread fails on its own: the age consumer may already
    // have loaded its rows by then, and nothing is rolled back.
    bool age_rows_may_load = false;
  } cases[] = {
      {"missing input table", [](ScratchDatabase& db) { db.Execute("drop table driveScheduleSecond"); },
       kAllOff, "driveScheduleSecond", false},
      {"missing distance rates", [](ScratchDatabase& db) { db.Execute("drop table SBWeightedDistanceRate"); },
       kAllOff, "SBWeightedDistanceRate", false, true},
      {"NULL in an input column",
       [](ScratchDatabase& db) { db.Execute("update avgSpeedDistribution set avgSpeedFraction = null"); },
       kAllOff, "AvgSpeedDistribution", false},
      {"driving cycle of one second",
       [](ScratchDatabase& db) { db.Execute("delete from driveScheduleSecond where second > 1"); },
       kAllOff, "driving cycle 101 cannot be simulated", false},
      // Found at start-up, before any input is read.
      {"load into a missing output table",
       [](ScratchDatabase& db) { db.Execute("drop table baseRateByAge_1_2020"); }, kAllOff,
       "baseRateByAge_1_2020", true},
      {"SQL in the process", [](ScratchDatabase&) {},
       "nOp,nASB,nASF,nSBD,nRaw,1; drop table runSpecHourDay,2020,0", "is not an integer", true},
      {"quote in the year", [](ScratchDatabase&) {}, "nOp,nASB,nASF,nSBD,nRaw,1,2020' or '1,0",
       "is not an integer", true},
      {"back-quotes in the road type", [](ScratchDatabase&) {}, "nOp,nASB,nASF,nSBD,nRaw,1,2020,`5`",
       "is not an integer", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDatabase db(ScratchName("rw_brf_"));
    FillExecutionDatabase(db);
    c.arrange(db);
    WorkTree tree("baserate-failure");
    tree.WriteMySqlTxt(std::to_string(db.endpoint().port) + "\n");
    std::vector<std::string> args = ConnectionArgs(db, kBaseRateClassName);
    args.push_back("-params");
    args.push_back(c.params);
    const ProgramResult result = RunRatewright(tree.work_dir(), args);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_TRUE(Contains(result.err, "ERROR in Lumo generator, causing a panic: ")) << result.err;
    EXPECT_TRUE(Contains(result.err, c.message)) << result.err;
    EXPECT_FALSE(Contains(result.out, "Executing final SQL...")) << result.out;
    EXPECT_FALSE(Contains(result.out, "done with")) << result.out;
    EXPECT_FALSE(Contains(result.err, db.endpoint().password));
    EXPECT_EQ(Contains(result.out, "Querying"), !c.nothing_read) << result.out;
    EXPECT_TRUE(db.TableExists("runSpecHourDay"));
    // The consumer with age only ends after the producer, which failed or
    // whose output table is missing.
    if (!c.age_rows_may_load && db.TableExists("baseRateByAge_1_2020")) {
      EXPECT_EQ(db.Count("baseRateByAge_1_2020"), 0);
    }
  }
}

}  // namespace
}  // namespace generators_testing
