// The generator under faults: a failing table swap, two runs on one database,
// unusable or hostile "MySQL.txt" files, a server that never answers, an
// account without the FILE right and too few resources.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/sqlclient/silent_listener.h"
#include "common/testing/program_run.h"
#include "generators/configuration/configuration.h"
#include "generators/configuration/run_lock.h"
#include "generators/ratewright/run_sink.h"
#include "generators/sourcetypephysics/update_operating_mode_distribution.h"
#include "generators/sqlutility/writeoutput/writeoutput.h"
#include "generators/tests/test_support.h"

namespace generators_testing {
namespace {

using sourcetypephysics::RatesOpModeDistributionRow;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

RatesOpModeDistributionRow Row(std::int64_t source_type, std::int64_t op_mode) {
  RatesOpModeDistributionRow row;
  row.source_type_id = source_type;
  row.road_type_id = 5;
  row.avg_speed_bin_id = 3;
  row.hour_day_id = 85;
  row.pol_process_id = 101;
  row.op_mode_id = op_mode;
  row.op_mode_fraction = 0.25;
  row.op_mode_fraction_cv = 0.125;
  row.avg_bin_speed = 7.5;
  row.avg_speed_fraction = 0.0625;
  return row;
}

// An execution database whose RatesOpModeDistribution holds two rows, one of
// them of a temporary source type that the remapping moves.
void FillExecutionDatabase(ScratchDatabase& db) {
  db.CreateExecutionTables();
  db.InsertMapping(21, 2110, 1960, 1000);
  db.InsertDistribution(Row(2110, 11));
  db.InsertDistribution(Row(31, 12));
}

// The one integer a statement such as "select get_lock(?, 0)" gives.
std::int64_t SelectInt(sqlclient::Connection& connection, const std::string& sql,
                       const std::string& param) {
  sqlclient::Rows rows = connection.Query(sql, {param});
  EXPECT_TRUE(rows.Next()) << sql;
  const std::int64_t value = rows.Int(0);
  while (rows.Next()) {
  }
  return value;
}

const std::vector<RatesOpModeDistributionRow> kOriginalRows = {Row(31, 12), Row(2110, 11)};

class FaultsTest : public ::testing::Test {
 protected:
  FaultsTest() : db_(ScratchName("rw_f_")), tree_(ScratchName("faults-")) {
    FillExecutionDatabase(db_);
    tree_.WriteMySqlTxt(std::to_string(db_.endpoint().port) + "\n");
  }

  ProgramResult RunRemap(const std::vector<std::string>& environment = {}) {
    return RunRatewright(tree_.work_dir(), ConnectionArgs(db_, kRemapClassName), std::nullopt,
                         environment);
  }

  // The run changed nothing: the original table and no other.
  void ExpectUntouched(ScratchDatabase& db) {
    EXPECT_EQ(db.ReadDistribution("RatesOpModeDistribution"), kOriginalRows);
    EXPECT_FALSE(db.TableExists("RatesOpModeDistributionBackup"));
    EXPECT_FALSE(db.TableExists("genRatesOpModeDistribution"));
  }

  ScratchDatabase db_;
  WorkTree tree_;
};

// The final swap as the remapping leaves it, run in this process.
void RunTableSwap(const ScratchDatabase& db) {
  configuration::Singleton.port = std::to_string(db.endpoint().port);
  configuration::Singleton.db_user = db.endpoint().user;
  configuration::Singleton.db_password = db.endpoint().password;
  configuration::Singleton.execution_database = db.endpoint().database;
  ratewright::RunSink sink;
  sqlutility::SqlWriters writers(sink, 1);
  sourcetypephysics::AddTableSwap(writers);
  writers.Finish();
}

TEST_F(FaultsTest, TableSwapInstallsTheNewTableAndKeepsTheOldAsBackup) {
  db_.Execute("create table genRatesOpModeDistribution like RatesOpModeDistribution");
  db_.Execute("insert into genRatesOpModeDistribution select * from RatesOpModeDistribution"
              " where sourceTypeID = 31");
  db_.Execute("create table RatesOpModeDistributionBackup (stale int)");
  RunTableSwap(db_);
  EXPECT_EQ(db_.ReadDistribution("RatesOpModeDistribution"),
            std::vector<RatesOpModeDistributionRow>{Row(31, 12)});
  EXPECT_EQ(db_.ReadDistribution("RatesOpModeDistributionBackup"), kOriginalRows);
  EXPECT_FALSE(db_.TableExists("genRatesOpModeDistribution"));
}

// A swap that fails half-way (here: the new table is gone) must leave the
// original table in place, as a server stopped in the middle of it must.
TEST_F(FaultsTest, TableSwapThatFailsLeavesTheOriginalTable) {
  EXPECT_EXIT(RunTableSwap(db_), ::testing::ExitedWithCode(2),
              "ERROR in Lumo generator, causing a panic: .*genRatesOpModeDistribution");
  ExpectUntouched(db_);
}

TEST_F(FaultsTest, SecondRunOnOneDatabaseWaitsThenStopsWithTablesWhole) {
  // A database name too long to be part of a lock name takes the other form.
  ScratchDatabase long_named(ScratchName("rw_f_long_name_that_leaves_no_room_for_the_prefix_"));
  FillExecutionDatabase(long_named);
  for (ScratchDatabase* db : {&db_, &long_named}) {
    sqlclient::Connection holder = sqlclient::Connection::Open(db->endpoint());
    const std::string lock = configuration::RunLockName(holder, db->endpoint().database);
    EXPECT_LE(lock.size(), 64u) << lock;
    ASSERT_EQ(SelectInt(holder, "select get_lock(?, 0)", lock), 1);

    const ProgramResult result =
        RunRatewright(tree_.work_dir(), ConnectionArgs(*db, kRemapClassName), std::nullopt,
                      {std::string(configuration::kRunLockWaitEnvironmentVariable) + "=1"});
    EXPECT_EQ(result.exit_status, 2) << result.out << result.err;
    EXPECT_TRUE(Contains(result.out, "waiting up to 1 s")) << result.out;
    EXPECT_TRUE(Contains(result.err, "ERROR in Lumo generator, causing a panic: another generator "
                                     "run is still working on execution database " +
                                         db->endpoint().database))
        << result.err;
    ExpectUntouched(*db);
  }
}

TEST_F(FaultsTest, SecondRunGoesOnOnceTheFirstEnds) {
  sqlclient::Connection holder = sqlclient::Connection::Open(db_.endpoint());
  const std::string lock = configuration::RunLockName(holder, db_.endpoint().database);
  ASSERT_EQ(SelectInt(holder, "select get_lock(?, 0)", lock), 1);
  std::thread first_run_ends([&holder, &lock] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    SelectInt(holder, "select release_lock(?)", lock);
  });
  const ProgramResult result =
      RunRemap({std::string(configuration::kRunLockWaitEnvironmentVariable) + "=120"});
  first_run_ends.join();
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(db_.ReadDistribution("RatesOpModeDistributionBackup"), kOriginalRows);
  EXPECT_EQ(db_.Count("RatesOpModeDistribution"), 2);
}

TEST_F(FaultsTest, UnusableMySqlTxtIsReportedWithoutEchoingItWhole) {
  struct Case {
    const char* what;
    std::string content;  // empty: MySQL.txt is made a directory
    std::vector<std::string> out_parts;
    std::vector<std::string> err_parts;
  };
  const Case cases[] = {
      {"a directory", "",
#if defined(_WIN32)  // Windows refuses to open a directory; POSIX fails its read
       {"Error reading MySQL.txt (this may not necessarily be a problem): open ../../MySQL.txt: ",
#else
       {"Error reading MySQL.txt (this may not necessarily be a problem): read ../../MySQL.txt: ",
#endif
        "Connecting to MySQL on: 3306\n"},
       {}},
      {"port 0", "0\n", {"Connecting to MySQL on: 0\n"},
       {"ERROR in Lumo generator, causing a panic: invalid MySQL port \"0\""}},
      {"1 MB", std::string(1 << 20, '7'), {},
       {"ERROR in Lumo generator, causing a panic: ../../MySQL.txt holds more than 256 bytes"}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(tree_.root() / "MySQL.txt");
    if (c.content.empty()) {
      std::filesystem::create_directory(tree_.root() / "MySQL.txt");
    } else {
      tree_.WriteMySqlTxt(c.content);
    }
    const ProgramResult result = RunRemap();
    for (const std::string& part : c.out_parts) {
      EXPECT_TRUE(Contains(result.out, part)) << c.what << " lacks " << part << " in\n" << result.out;
    }
    for (const std::string& part : c.err_parts) {
      EXPECT_EQ(result.exit_status, 2) << c.what;
      EXPECT_TRUE(Contains(result.err, part)) << c.what << " lacks " << part << " in\n" << result.err;
    }
    EXPECT_LT(result.out.size() + result.err.size(), 4096u) << c.what;
    EXPECT_FALSE(Contains(result.out, "Running query in execution database...")) << c.what;
  }
  ExpectUntouched(db_);
}

TEST_F(FaultsTest, ServerThatNeverAnswersEndsTheRun) {
  sqlclient::SilentListener listener;
  tree_.WriteMySqlTxt(std::to_string(listener.port()));
  const ProgramResult result = RunRemap();
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_TRUE(Contains(result.err, "ERROR in Lumo generator, causing a panic: ")) << result.err;
  EXPECT_TRUE(Contains(result.out, "Opening execution database connection...")) << result.out;
  EXPECT_FALSE(Contains(result.out, "Running query in execution database...")) << result.out;
  EXPECT_TRUE(Contains(result.err, "(connecting to localhost:" + std::to_string(listener.port()) +
                                       ", the port read from " +
                                       (tree_.root() / "MySQL.txt").string() + ")"))
      << result.err;
}

TEST_F(FaultsTest, AccountWithoutFilePrivilegeIsToldSo) {
  const std::string user = "rw_nofile";
  const std::string password = "nofile-password";
  for (const char* host : {"127.0.0.1", "localhost"}) {
    const std::string account = "'" + user + "'@'" + host + "'";
    db_.Execute("drop user if exists " + account);
    db_.Execute("create user " + account + " identified by '" + password + "'");
    db_.Execute("grant all privileges on " + db_.endpoint().database + ".* to " + account);
  }
  const ProgramResult result = RunRatewright(
      tree_.work_dir(), {"-class", kRemapClassName, "-db", db_.endpoint().database, "-dbuser",
                         user, "-dbpwd", password});
  for (const char* host : {"127.0.0.1", "localhost"}) {
    db_.Execute("drop user if exists '" + user + "'@'" + host + "'");
  }
  // Found at start-up, before the module reads or creates anything.
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_TRUE(Contains(result.out, "Execution database query succeeded.")) << result.out;
  EXPECT_TRUE(Contains(result.err, "ERROR in Lumo generator, causing a panic: cannot run: the account " +
                                       user + "@"))
      << result.err;
  EXPECT_TRUE(Contains(result.err, " lacks the FILE right, which the bulk loads of the temporary "
                                   "files need (GRANT FILE ON *.* TO '" + user + "'@"))
      << result.err;
  EXPECT_FALSE(Contains(result.out, "Querying")) << result.out;
  EXPECT_FALSE(db_.TableExists("genRatesOpModeDistribution"));
  EXPECT_FALSE(std::filesystem::exists(tree_.work_dir() / "ratewrightLoadCheck"));
  EXPECT_EQ(db_.ReadDistribution("RatesOpModeDistribution"), kOriginalRows);
  EXPECT_FALSE(db_.TableExists("RatesOpModeDistributionBackup"));
}

TEST_F(FaultsTest, MissingTablesToLoadIntoAreNamedAtStartUp) {
  const struct {
    const char* what;
    std::string class_name;
    std::vector<std::string> options;
    std::string missing;
  } cases[] = {
      {"remapping without its table", kRemapClassName, {}, " has no table RatesOpModeDistribution ("},
      {"base rates from driving cycles", "BaseRateGenerator.generateBaseRates",
       {"-params", "nOp,nASB,nASF,nSBD,nRaw,9,2020,0"},
       " has no table baseRate_9_2020, baseRateByAge_9_2020, drivingIdleFraction ("},
      {"base rates in project mode", "BaseRateGenerator.generateBaseRates",
       {"-params", "nOp,nASB,nASF,nSBD,nRaw,1,2021,0", "-isproject", "1"},
       " has no table baseRate_1_2021, baseRateByAge_1_2021 ("},
  };
  db_.Execute("rename table RatesOpModeDistribution to ratesOpModeDistributionSaved");
  for (const auto& c : cases) {
    std::vector<std::string> args = ConnectionArgs(db_, c.class_name);
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProgramResult result = RunRatewright(tree_.work_dir(), args);
    EXPECT_EQ(result.exit_status, 2) << c.what;
    EXPECT_TRUE(Contains(result.err, "ERROR in Lumo generator, causing a panic: cannot run: "
                                     "execution database " + db_.endpoint().database + c.missing))
        << c.what << result.err;
    EXPECT_FALSE(Contains(result.out, "Querying")) << c.what << result.out;
    EXPECT_FALSE(db_.TableExists("genRatesOpModeDistribution")) << c.what;
  }
  db_.Execute("rename table ratesOpModeDistributionSaved to RatesOpModeDistribution");
}

#if !defined(_WIN32)
// Ending the process alone would leave its statement running on the server:
// a server notices a closed connection only when the statement ends.
TEST_F(FaultsTest, InterruptStopsTheRunningStatementOnTheServer) {
  // The module's first query then takes 60 s on the server.
  db_.Execute("rename table sourceUseTypePhysicsMapping to mappingRows");
  db_.Execute("create view sourceUseTypePhysicsMapping as select * from mappingRows where sleep(60) = 0");
  const std::string running_query =
      "select count(*) from information_schema.PROCESSLIST where DB = ? and ID <> connection_id()"
      " and INFO like '%from sourceUseTypePhysicsMapping%'";
  for (const int signal : {SIGINT, SIGTERM}) {
    const std::string name = signal == SIGINT ? "SIGINT" : "SIGTERM";
    common::BackgroundProgram run(RatewrightBinary(), ConnectionArgs(db_, kRemapClassName),
                                  tree_.work_dir());
    std::int64_t running = 0;
    for (int i = 0; i < 300 && running == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      running = SelectInt(db_.connection(), running_query, db_.endpoint().database);
    }
    ASSERT_EQ(running, 1) << name;
    run.Signal(signal);
    const common::ProgramRun result = run.Wait();
    EXPECT_EQ(result.status, 2) << name << result.err;
    EXPECT_TRUE(Contains(result.err, "ERROR in Lumo generator, causing a panic: interrupted by " +
                                         name + "; stopped the statements of "))
        << name << result.err;
    for (int i = 0; i < 50 && running != 0; ++i) {
      running = SelectInt(db_.connection(), running_query, db_.endpoint().database);
      if (running != 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(running, 0) << name << ": the statement still runs on the server";
  }
  db_.Execute("drop view sourceUseTypePhysicsMapping");
  db_.Execute("rename table mappingRows to sourceUseTypePhysicsMapping");
  EXPECT_EQ(db_.ReadDistribution("RatesOpModeDistribution"), kOriginalRows);
  EXPECT_FALSE(db_.TableExists("RatesOpModeDistributionBackup"));
}
#endif

// Too little address space for the writer threads' stacks: a panic line, not
// an abort. The sanitizers reserve far more address space than any such
// limit, so this runs in the plain build only.
TEST_F(FaultsTest, ThreadsThatCannotStartEndTheRunThroughThePanicPath) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "address-space limits do not apply under the sanitizers";
#elif defined(_WIN32)
  GTEST_SKIP() << "the address-space limit is set through a POSIX shell's ulimit";
#endif
  std::vector<std::string> args = {"-c",
                                   "ulimit -s 1048576 && ulimit -v 3145728 && exec \"$0\" \"$@\"",
                                   RatewrightBinary().string()};
  for (std::string& arg : ConnectionArgs(db_, kRemapClassName)) args.push_back(std::move(arg));
  const common::ProgramRun result = common::RunProgram("/bin/sh", args, tree_.work_dir(),
                                                       {"-ZUMEK_DB_PASSWORD"});
  EXPECT_EQ(result.status, 2) << result.err;
  EXPECT_TRUE(Contains(result.err, "ERROR in Lumo generator, causing a panic: cannot start a "
                                   "thread: Resource temporarily unavailable\n"))
      << result.err;
  EXPECT_FALSE(Contains(result.err, "terminate called")) << result.err;
  EXPECT_EQ(db_.ReadDistribution("RatesOpModeDistribution"), kOriginalRows);
}

}  // namespace
}  // namespace generators_testing
