// The remapping's temporary files: their text and their cut after a given
// number of rows, with the module, the SQL writers and the final SQL running in
// this process against the test server.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "generators/configuration/configuration.h"
#include "generators/globalevents/globalevents.h"
#include "generators/ratewright/run_sink.h"
#include "generators/sourcetypephysics/update_operating_mode_distribution.h"
#include "generators/sqlutility/writeoutput/writeoutput.h"
#include "generators/tests/test_support.h"

namespace generators_testing {
namespace {

using sourcetypephysics::RatesOpModeDistributionRow;

RatesOpModeDistributionRow Row(std::int64_t source_type, std::int64_t hour_day,
                               std::int64_t op_mode, double fraction) {
  RatesOpModeDistributionRow row;
  row.source_type_id = source_type;
  row.road_type_id = 5;
  row.avg_speed_bin_id = 3;
  row.hour_day_id = hour_day;
  row.pol_process_id = 101;
  row.op_mode_id = op_mode;
  row.op_mode_fraction = fraction;
  row.op_mode_fraction_cv = 0.125;
  row.avg_bin_speed = 7.5;
  row.avg_speed_fraction = 0.0625;
  return row;
}

// Runs the remapping the way the driver does, cutting files at `rows_per_file`.
void RunRemapping(std::size_t rows_per_file) {
  globalevents::EventBoard& board = globalevents::Board();
  ratewright::RunSink sink;
  sqlutility::SqlWriters writers(sink);
  writers.Start(16);
  std::thread module =
      sourcetypephysics::StartUpdateOperatingModeDistribution(writers, rows_per_file);
  while (!board.IsDone()) board.WaitForEvent();
  module.join();
  writers.Finish();
  writers.Stop();
}

TEST(TemporaryFiles, AreCutAfterTheRowLimitAndEachFullFileIsLoaded) {
  // Read in descending hourDayID order; all rows but the last move to source
  // type 21, opMode 1011. 2110's rows come before 21's own row, which is dropped.
  const std::string lines[] = {
      "21\t5\t3\t55\t101\t1011\t1.23456e+02\t1.25e-01\t7.5e+00\t6.25e-02\n",
      "21\t5\t3\t45\t101\t1011\t1e+00\t1.25e-01\t7.5e+00\t6.25e-02\n",
      "21\t5\t3\t35\t101\t1011\t0e+00\t0e+00\t7.5e+00\t6.25e-02\n",
      "21\t5\t3\t25\t101\t1011\t-5e-01\t1.25e-01\t7.5e+00\t6.25e-02\n",
      "21\t5\t3\t15\t101\t1011\t2.5e-01\t1.25e-01\t7.5e+00\t6.25e-02\n",
  };
  const struct {
    const char* what;
    int written_rows;  // the first ones of `lines`
    std::vector<std::string> files;
    std::int64_t loads;
  } cases[] = {
      {"last file partly filled", 5, {lines[0] + lines[1], lines[2] + lines[3], lines[4]}, 3},
      {"rows fill the files exactly", 4, {lines[0] + lines[1], lines[2] + lines[3], ""}, 2},
      {"one file", 2, {lines[0] + lines[1], ""}, 1},
  };
  const std::filesystem::path start_dir = std::filesystem::current_path();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDatabase db(ScratchName("rw_cut_"));
    db.CreateExecutionTables();
    db.InsertMapping(21, 2110, 1960, 1000);
    const double fractions[] = {123.456, 1, 0, -0.5, 0.25};
    const std::int64_t hour_days[] = {55, 45, 35, 25, 15};
    for (int i = 0; i < c.written_rows; ++i) {
      db.InsertDistribution(Row(2110, hour_days[i], 11, fractions[i]), /*cv_is_null=*/i == 2);
    }
    db.InsertDistribution(Row(21, 85, 11, 0.5));

    WorkTree tree("cut");
    std::filesystem::current_path(tree.work_dir());
    configuration::Singleton.port = std::to_string(db.endpoint().port);
    configuration::Singleton.db_user = db.endpoint().user;
    configuration::Singleton.db_password = db.endpoint().password;
    configuration::Singleton.execution_database = db.endpoint().database;
    const std::int64_t loads_before = globalevents::Board().Counts().total_sql;

    RunRemapping(2);
    std::filesystem::current_path(start_dir);

    EXPECT_EQ(globalevents::Board().Counts().total_sql - loads_before, c.loads);
    for (std::size_t i = 0; i < c.files.size(); ++i) {
      EXPECT_EQ(tree.ReadWorkFile("genRatesOpModeDistribution" + std::to_string(i)), c.files[i])
          << "file " << i;
    }
    EXPECT_FALSE(std::filesystem::exists(
        tree.work_dir() / ("genRatesOpModeDistribution" + std::to_string(c.files.size()))));
    EXPECT_EQ(db.Count("RatesOpModeDistribution"), c.written_rows);
    EXPECT_EQ(db.Count("RatesOpModeDistributionBackup"), c.written_rows + 1);
  }
}

}  // namespace
}  // namespace generators_testing
