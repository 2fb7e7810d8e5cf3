// The operating-mode distribution remapping, run as a separate process
// against the test server.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "common/utf8_path.h"
#include "generators/tests/test_support.h"

namespace generators_testing {
namespace {

using sourcetypephysics::RatesOpModeDistributionRow;

// An empty `part` is found in every text, so a failure case with an empty message passes this
// check whatever the run printed.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Builds a row whose road type, speed bin, average speed and speed fraction are fixed, so rows of
// one test differ only in the arguments. The defaults 0.25 and 0.125 are exact in binary, as are
// 7.5 and 0.0625.
RatesOpModeDistributionRow Row(std::int64_t source_type, std::int64_t hour_day,
                               std::int64_t pol_process, std::int64_t op_mode,
                               double fraction = 0.25, double cv = 0.125) {
  RatesOpModeDistributionRow row;
  row.source_type_id = source_type;
  row.road_type_id = 5;
  row.avg_speed_bin_id = 3;
  row.hour_day_id = hour_day;
  row.pol_process_id = pol_process;
  row.op_mode_id = op_mode;
  row.op_mode_fraction = fraction;
  row.op_mode_fraction_cv = cv;
  row.avg_bin_speed = 7.5;
  row.avg_speed_fraction = 0.0625;
  return row;
}

// Puts hand-built rows into ascending key order, because the tests compare them element by element
// with what ReadDistribution returns. std::sort does not keep the order of equal keys, so the rows
// passed in need distinct keys.
void SortByKey(std::vector<RatesOpModeDistributionRow>& rows) {
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return std::tie(a.source_type_id, a.road_type_id, a.avg_speed_bin_id, a.hour_day_id,
                    a.pol_process_id, a.op_mode_id) <
           std::tie(b.source_type_id, b.road_type_id, b.avg_speed_bin_id, b.hour_day_id,
                    b.pol_process_id, b.op_mode_id);
  });
}

// Gives each test its own database and work tree, with the mapping rows already in place and the
// distribution table still empty. A test inserts its distribution rows, calls RunRemap and then
// reads the tables or the temporary file. The expected values in the tests depend on the mappings
// set up here.
class RemapTest : public ::testing::Test {
 protected:
  RemapTest() : db_(ScratchName("rw_remap_")), tree_(ScratchName("remap-")) {
    db_.CreateExecutionTables();
    // The program learns the server's port from this file, so it has to be there before the first
    // RunRemap.
    tree_.WriteMySqlTxt(std::to_string(db_.endpoint().port) + "\n");
    // real, temporary, first model year, offset
    db_.InsertMapping(21, 2110, 1960, 1000);
    db_.InsertMapping(31, 3110, 1960, 100);
    db_.InsertMapping(41, 4110, 1960, 0);
    db_.InsertMapping(51, 5110, 1960, 1000);
    // 5110 is the temporary type of 51 and also the real type of 5120, so it matches the rules for
    // both kinds.
    db_.InsertMapping(5110, 5120, 1960, 2000);
    db_.InsertMapping(61, 61, 1960, 500);
    // Two rows for one temporary type that differ in first model year and offset. The second one
    // decides: mode 11 becomes 3011, not 1011.
    db_.InsertMapping(22, 2210, 1960, 1000);
    db_.InsertMapping(22, 2210, 2010, 3000);
  }

  // Besides running the program, checks on each call that the database password shows up in
  // neither output stream. These are EXPECT checks because the ASSERT macros of GoogleTest work
  // only in functions that return void.
  ProgramResult RunRemap() {
    ProgramResult result = RunRatewright(tree_.work_dir(), ConnectionArgs(db_, kRemapClassName));
    EXPECT_FALSE(Contains(result.out, db_.endpoint().password));
    EXPECT_FALSE(Contains(result.err, db_.endpoint().password));
    return result;
  }

  ScratchDatabase db_;
  WorkTree tree_;
};

// Puts one row per case into the table and remaps them all in a single run. Each case gets its own
// hourDayID, so no two cases can end on the same key and drop each other. The expected rows are
// built beside the inserted ones and compared with the whole table afterwards.
TEST_F(RemapTest, AppliesTheFirstMatchingRule) {
  // In these cases the last two digits of the pollutant-process are the process: 101, 201 and 301
  // are process 1, and 102 is process 2. With offset 1000, modes 0 to 99 of a temporary type are
  // shifted, as 11 becomes 1011, while modes 1000 to 1099 keep their number and only change type.
  // Mode 1100 is outside the window and keeps its temporary type too. With offset 100 the window
  // is 100 to 199, so 150 stays 150.
  const struct {
    const char* what;
    std::int64_t source_type, pol_process, op_mode;
    // False means that the row must be missing from the new table; the two new ids are then unused
    // and set to 0.
    bool written;
    std::int64_t new_source_type, new_op_mode;
  } cases[] = {
      {"negative pollutant-process", 2110, -101, 11, false, 0, 0},
      {"negative pollutant-process, unmapped type", 11, -11609, 0, false, 0, 0},
      {"offset window, first mode", 2110, 101, 1000, true, 21, 1000},
      {"offset window, last mode", 2110, 101, 1099, true, 21, 1099},
      {"offset window, other pollutant of process 1", 2110, 201, 1011, true, 21, 1011},
      {"just above the offset window", 2110, 101, 1100, true, 2110, 1100},
      {"offset window, process 2", 2110, 102, 1011, true, 2110, 1011},
      {"11609 of a temporary type", 2110, 11609, 11, true, 21, 11},
      {"11609 of a temporary type, high mode", 2110, 11609, 1011, true, 21, 1011},
      {"11609 of a real type", 21, 11609, 11, false, 0, 0},
      {"11609 of an unmapped type", 11, 11609, 11, false, 0, 0},
      {"base mode 0 moves by the offset", 2110, 101, 0, true, 21, 1000},
      {"base mode 99 moves by the offset", 2110, 101, 99, true, 21, 1099},
      {"offset 100, mode 0", 3110, 101, 0, true, 31, 100},
      {"offset 100, mode 99", 3110, 101, 99, true, 31, 199},
      {"offset 100, mode 150 lies in the window", 3110, 101, 150, true, 31, 150},
      {"temporary type, base mode, process 2", 2110, 102, 11, true, 2110, 11},
      {"temporary type with offset 0", 4110, 101, 11, true, 41, 11},
      {"real type with offset, base mode", 21, 101, 11, false, 0, 0},
      {"real type with offset, mode 0", 21, 301, 0, false, 0, 0},
      {"real type with offset, mode 150", 21, 101, 150, true, 21, 150},
      {"real type with offset, process 2", 21, 102, 11, true, 21, 11},
      {"real type with offset, negative mode", 21, 101, -1, true, 21, -1},
      {"real type with offset 0", 41, 101, 11, true, 41, 11},
      {"both temporary and real: temporary rules first", 5110, 101, 11, true, 51, 1011},
      {"temporary type of a temporary type", 5120, 101, 11, true, 5110, 2011},
      {"mapping of a type to itself is ignored", 61, 101, 11, true, 61, 11},
      {"last mapping row of a temporary type wins", 2210, 101, 11, true, 22, 3011},
      {"unmapped type", 11, 101, 11, true, 11, 11},
  };
  std::vector<RatesOpModeDistributionRow> original;
  std::vector<RatesOpModeDistributionRow> expected;
  // Runs 15, 25, 35 and so on. The remainder by 20 alternates between 15 and 5, which gives every
  // second row a NULL CV, starting with the second.
  std::int64_t hour_day = 15;
  for (const auto& c : cases) {
    // A NULL CV on every other row: it must arrive as 0.
    const bool cv_is_null = hour_day % 20 == 5;
    // The fraction follows the hourDayID, for example 0.015 for 15 and 0.025 for 25, so a value
    // that lands in the wrong row shows up in the comparison.
    RatesOpModeDistributionRow row =
        Row(c.source_type, hour_day, c.pol_process, c.op_mode, 0.001 * hour_day);
    db_.InsertDistribution(row, cv_is_null);
    // The copy is taken before the ids are remapped, since the backup must hold the row as it was
    // inserted.
    RatesOpModeDistributionRow stored = row;
    if (cv_is_null) stored.op_mode_fraction_cv = -1;  // how ReadDistribution shows NULL
    original.push_back(stored);
    if (c.written) {
      row.source_type_id = c.new_source_type;
      row.op_mode_id = c.new_op_mode;
      if (cv_is_null) row.op_mode_fraction_cv = 0;
      expected.push_back(row);
    }
    hour_day += 10;
  }
  SortByKey(original);
  SortByKey(expected);

  const ProgramResult result = RunRemap();
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const std::vector<RatesOpModeDistributionRow> remapped =
      db_.ReadDistribution("RatesOpModeDistribution");
  // Names the case whose row is missing, which the comparison of whole tables below would not do.
  // For a dropped case `found` is false whatever the table holds; its absence is shown by the
  // whole-table comparison.
  for (const auto& c : cases) {
    const bool found = std::any_of(remapped.begin(), remapped.end(), [&](const auto& row) {
      return c.written && row.source_type_id == c.new_source_type &&
             row.op_mode_id == c.new_op_mode && row.pol_process_id == c.pol_process;
    });
    EXPECT_EQ(found, c.written) << c.what;
  }
  EXPECT_EQ(remapped, expected);
  EXPECT_EQ(db_.ReadDistribution("RatesOpModeDistributionBackup"), original);
  EXPECT_FALSE(db_.TableExists("genRatesOpModeDistribution"));

  // The fixture inserts eight mapping rows, but seven are expected, as the mapping of 61 to itself
  // is ignored. The distribution count includes the rows that are dropped later. One SQL statement
  // is counted because all rows fit into one temporary file.
  for (const std::string& line : std::vector<std::string>{
           "Querying SourceUseTypePhysicsMapping...\n",
           "Done reading SourceUseTypePhysicsMapping. Row Count= 7\n",
           "Querying RatesOpModeDistribution...\n",
           "Got first row from RatesOpModeDistribution\n",
           "Writing first row to " +
               common::Utf8FromPath(tree_.work_dir() / "genRatesOpModeDistribution0") + "\n",
           "Done reading RatesOpModeDistribution. Row Count= " + std::to_string(std::size(cases)) +
               "\n",
           "GeneratorBusyCount: 0\nPendingSqlCount: 0, TotalSqlCount: 1, MaxPendingSqlCount: 1\n",
       }) {
    EXPECT_TRUE(Contains(result.out, line)) << "missing: " << line << "\nin:\n" << result.out;
  }
  EXPECT_FALSE(Contains(result.out, "done with 0 events")) << result.out;
}

TEST_F(RemapTest, KeepsTheFirstRowReadWhenTwoRemapToOneKey) {
  // Read in descending opModeID order: 1011 comes before 11, which would become 1011 too.
  db_.InsertDistribution(Row(2110, 85, 101, 1011, 0.5));
  db_.InsertDistribution(Row(2110, 85, 101, 11, 0.25));
  ASSERT_EQ(RunRemap().exit_status, 0);
  // Both rows end on type 21 and mode 1011, so the fraction tells them apart: 0.5 belongs to the
  // row read first.
  EXPECT_EQ(db_.ReadDistribution("RatesOpModeDistribution"),
            std::vector<RatesOpModeDistributionRow>{Row(21, 85, 101, 1011, 0.5)});
}

// A user folder such as C:\Users\Zoë: the server loads the file the
// generator wrote there by the path the statement names in UTF-8.
TEST(RemapWorkingDirectoryTest, LoadsItsFileFromAFolderWithANonAsciiName) {
  // The fixture's work tree has a fixed kind of name, so this test sets up its own database and a
  // tree with the folder name it needs.
  ScratchDatabase db(ScratchName("rw_remapu_"));
  db.CreateExecutionTables();
  db.InsertMapping(21, 2110, 1960, 1000);
  db.InsertDistribution(Row(2110, 85, 101, 11, 0.5));
  const std::string folder = "Zo\xC3\xAB \xC3\xBC";  // "Zoë ü"
  WorkTree tree(folder);
  tree.WriteMySqlTxt(std::to_string(db.endpoint().port) + "\n");
  const ProgramResult result = RunRatewright(tree.work_dir(), ConnectionArgs(db, kRemapClassName));
  ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
  // Mode 11 of temporary type 2110 moves by the offset 1000 to type 21.
  EXPECT_EQ(db.ReadDistribution("RatesOpModeDistribution"),
            std::vector<RatesOpModeDistributionRow>{Row(21, 85, 101, 1011, 0.5)});
  const std::string work_dir = common::Utf8FromPath(tree.work_dir());
  // Makes sure that the run really took place under the non-ASCII folder; otherwise the checks
  // below would prove nothing about such names.
  ASSERT_NE(work_dir.find(folder), std::string::npos);
  // The last element is spelled as a std::string because the loop can deduce the type of a braced
  // list only if all its elements have the same type.
  for (const std::string& line : {
           "Generator configuration running from: " + work_dir + "\n",
           "Writing first row to " +
               common::Utf8FromPath(tree.work_dir() / "genRatesOpModeDistribution0") + "\n",
           std::string("PendingSqlCount: 0, TotalSqlCount: 1, MaxPendingSqlCount: 1\n"),
       }) {
    EXPECT_TRUE(Contains(result.out, line)) << "missing: " << line << "\nin:\n" << result.out;
  }
}

TEST_F(RemapTest, FloatColumnsKeepTheValuesTheServerShows) {
  db_.Execute(
      "alter table RatesOpModeDistribution modify opModeFraction float,"
      " modify opModeFractionCV float, modify avgBinSpeed float, modify avgSpeedFraction float");
  db_.Execute(
      "insert into RatesOpModeDistribution values (2110, 5, 3, 85, 101, 11, 0.1, 0.3, 2.7,"
      " 0.123456789)");
  ASSERT_EQ(RunRemap().exit_status, 0);
  // A FLOAT shows six significant digits: 0.123456789 is stored as 0.123457.
  // coalesce() turns the FLOAT opModeFractionCV into a DOUBLE, which the server
  // shows with all the digits of the float nearest 0.3.
  EXPECT_EQ(tree_.ReadWorkFile("genRatesOpModeDistribution0"),
            "21\t5\t3\t85\t101\t1011\t1e-01\t3.0000001192092896e-01\t2.7e+00\t1.23457e-01\n");
}

TEST_F(RemapTest, EmptyTableLoadsNothingAndStillSwaps) {
  // The backup gets one row by way of the main table, which is then emptied. A backup count of 0
  // after the run can therefore only come from the swap, not from an old backup left in place.
  db_.Execute("create table RatesOpModeDistributionBackup like RatesOpModeDistribution");
  db_.InsertDistribution(Row(2110, 85, 101, 11));
  db_.Execute("insert into RatesOpModeDistributionBackup select * from RatesOpModeDistribution");
  db_.Execute("delete from RatesOpModeDistribution");

  const ProgramResult result = RunRemap();
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_TRUE(Contains(result.out, "PendingSqlCount: 0, TotalSqlCount: 0, MaxPendingSqlCount: 0\n"))
      << result.out;
  EXPECT_TRUE(Contains(result.out, "Done reading RatesOpModeDistribution. Row Count= 0\n"));
  EXPECT_FALSE(Contains(result.out, "Got first row")) << result.out;
  EXPECT_FALSE(Contains(result.out, "Writing first row")) << result.out;
  EXPECT_TRUE(db_.TableExists("RatesOpModeDistribution"));
  EXPECT_EQ(db_.Count("RatesOpModeDistribution"), 0);
  // The previous backup is gone: the empty old table took its place.
  EXPECT_EQ(db_.Count("RatesOpModeDistributionBackup"), 0);
  EXPECT_FALSE(db_.TableExists("genRatesOpModeDistribution"));
  // The first temporary file is created even when there are no rows to write, but an empty file is
  // not loaded, hence the SQL count of 0 above.
  EXPECT_TRUE(std::filesystem::exists(tree_.work_dir() / "genRatesOpModeDistribution0"));
  EXPECT_EQ(tree_.ReadWorkFile("genRatesOpModeDistribution0"), "");
}

// Each case breaks a different step, and each must end with status 2 before the final SQL starts,
// with the original table unchanged and no backup made.
TEST_F(RemapTest, FailureStopsWithStatusTwoAndLeavesTheTable) {
  const struct {
    const char* what;
    std::function<void(ScratchDatabase&, const WorkTree&)> arrange;
    bool reported_as_error;  // with the "ERROR in Lumo generator" line
    const char* message;
  } cases[] = {
      {"load into a target that is not a table",
       [](ScratchDatabase& db, const WorkTree&) {
         // The view takes the name of the new table, and its only column is a constant, so no rows
         // can be loaded into it.
         db.Execute("create view genRatesOpModeDistribution as select 1 as x");
       },
       true, "genRatesOpModeDistribution"},
      {"NULL in a selected column",
       [](ScratchDatabase& db, const WorkTree&) {
         // The NULL is in avgBinSpeed. A NULL in the CV column would not do, because that one is
         // read as 0.
         db.Execute(
             "insert into RatesOpModeDistribution values (11, 5, 3, 15, 101, 11, 0.5, 0, NULL, 1)");
       },
       true, ""},
      {"temporary file that cannot be created",
       [](ScratchDatabase&, const WorkTree& tree) {
         // A directory under the name of the first temporary file keeps the program from opening
         // that file for writing. This failure is reported without the panic line.
         std::filesystem::create_directory(tree.work_dir() / "genRatesOpModeDistribution0");
       },
       false, "genRatesOpModeDistribution0"},
      {"missing mapping table",
       [](ScratchDatabase& db, const WorkTree&) {
         db.Execute("drop table sourceUseTypePhysicsMapping");
       },
       true, "sourceUseTypePhysicsMapping"},
  };
  // The last case drops a table the others need.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous case left behind: the view of the first case and the extra row of
    // the second.
    db_.Execute("drop view if exists genRatesOpModeDistribution");
    db_.Execute("delete from RatesOpModeDistribution");
    db_.InsertDistribution(Row(2110, 85, 101, 11));
    // A run that went through would drop this row and move the one above to type 21, mode 1011, so
    // an unchanged table shows that no swap took place.
    db_.InsertDistribution(Row(21, 85, 101, 11));
    c.arrange(db_, tree_);
    // Read after `arrange`, since a case may add a row of its own to the table.
    const std::vector<RatesOpModeDistributionRow> before =
        db_.ReadDistribution("RatesOpModeDistribution");

    const ProgramResult result = RunRemap();
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(Contains(result.err, "ERROR in Lumo generator, causing a panic: "),
              c.reported_as_error)
        << result.err;
    EXPECT_TRUE(Contains(result.err, c.message)) << result.err;
    EXPECT_FALSE(Contains(result.out, "Executing final SQL...")) << result.out;
    EXPECT_EQ(db_.ReadDistribution("RatesOpModeDistribution"), before);
    EXPECT_FALSE(db_.TableExists("RatesOpModeDistributionBackup"));
    // The name may belong to a file or to the directory made by a case. A file left here would
    // make create_directory fail in a later case.
    std::filesystem::remove_all(tree_.work_dir() / "genRatesOpModeDistribution0");
  }
}

TEST_F(RemapTest, TemporaryFileThatCannotBeWrittenIsNeverLoaded) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "needs a device that is always full";
  db_.InsertDistribution(Row(2110, 85, 101, 11));
  // Opening the device works but writing to it fails for lack of space, so the error comes later
  // than in the case where the file cannot be created.
  std::filesystem::create_symlink("/dev/full", tree_.work_dir() / "genRatesOpModeDistribution0");

  const ProgramResult result = RunRemap();
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_TRUE(Contains(result.err, "ERROR in Lumo generator, causing a panic: "));
  EXPECT_TRUE(Contains(result.err, (tree_.work_dir() / "genRatesOpModeDistribution0").string()))
      << result.err;
  // The new table already exists at this point, and its being empty shows that the incomplete file
  // was not loaded.
  EXPECT_EQ(db_.Count("genRatesOpModeDistribution"), 0);
  EXPECT_EQ(db_.ReadDistribution("RatesOpModeDistribution"),
            std::vector<RatesOpModeDistributionRow>{Row(2110, 85, 101, 11)});
}

}  // namespace
}  // namespace generators_testing
