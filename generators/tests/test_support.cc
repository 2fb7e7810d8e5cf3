/*
 * Sets up what a test of the built program runs against: a database and a directory tree, both
 * removed again when their objects end. A test opens a ScratchDatabase, creates the tables before
 * it inserts rows, then passes the endpoint through ConnectionArgs to RunRatewright together with
 * a WorkTree's work directory. Results come back as the exit status and captured output, as files
 * in the tree, or as rows read over the database object's own connection. The comparison and
 * printing operators at the end let such rows stand in test expectations.
 */
#include "generators/tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <random>
#include <sstream>

#include "common/expform.h"
#include "common/sqlclient/test_server.h"
#include "common/testing/program_run.h"
#include "common/utf8_path.h"

namespace generators_testing {

namespace {

// The scratch database does not exist yet when the connection opens, so no database is named here;
// the constructor selects its own afterwards.
sqlclient::Endpoint ServerEndpoint() {
  sqlclient::Endpoint endpoint = sqlclient::TestServerEndpoint();
  endpoint.database.clear();
  return endpoint;
}

}  // namespace

// Call this only while a test is running, as current_test_info() is null otherwise. A prefix of 10
// characters and a test name of 55 make 65, which is cut to 60; names that agree in their first 60
// characters come out the same.
std::string ScratchName(std::string_view prefix) {
  std::string name(prefix);
  name += ::testing::UnitTest::GetInstance()->current_test_info()->name();
  name.resize(std::min<std::size_t>(name.size(), 60));
  return name;
}

// endpoint_ is declared before connection_, so it is ready when the connection is opened from it.
// The first drop clears what an earlier run may have left under this name. The name goes into the
// SQL unquoted, so it must be a plain identifier.
ScratchDatabase::ScratchDatabase(std::string name)
    : endpoint_(ServerEndpoint()), connection_(sqlclient::Connection::Open(endpoint_)) {
  connection_.Execute("drop database if exists " + name);
  connection_.Execute("create database " + name);
  connection_.Execute("use " + name);
  // Moved last, since the statements above still need the name; from here on endpoint() leads to
  // the new database.
  endpoint_.database = std::move(name);
}

// An exception leaving a destructor would end the test program, so a failed drop is ignored; the
// next ScratchDatabase of the same name drops the leftover.
ScratchDatabase::~ScratchDatabase() {
  try {
    connection_.Execute("drop database if exists " + endpoint_.database);
  } catch (const sqlclient::Error&) {
  }
}

void ScratchDatabase::Execute(std::string_view sql) { connection_.Execute(sql); }

void ScratchDatabase::ExecuteScript(const std::filesystem::path& file) {
  std::istringstream lines(common::ReadFile(file));
  std::string statement;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("--", 0) == 0) continue;
    statement += line;
    statement += '\n';
    if (!line.empty() && line.back() == ';') {
      // Takes off the line feed added above, then the ";": "select 1;" and its line feed run as
      // "select 1". A ";" inside a line does not end the statement.
      statement.pop_back();
      statement.pop_back();
      Execute(statement);
      statement.clear();
    }
  }
}

bool ScratchDatabase::TableExists(std::string_view table) {
  sqlclient::Rows rows = connection_.Query(
      "select count(*) from information_schema.tables where table_schema = ? and table_name = ?",
      {endpoint_.database, std::string(table)});
  // count(*) yields one row even when nothing matches, so the result of Next() needs no check.
  rows.Next();
  return rows.Int(0) > 0;
}

std::int64_t ScratchDatabase::Count(std::string_view table) {
  sqlclient::Rows rows = connection_.Query("select count(*) from " + std::string(table));
  rows.Next();
  return rows.Int(0);
}

// Where the six sort columns are the table's key there are no ties, so a test can compare the
// result with a list element by element. A stored -1 cannot be told from a NULL.
std::vector<sourcetypephysics::RatesOpModeDistributionRow> ScratchDatabase::ReadDistribution(
    std::string_view table) {
  sqlclient::Rows rows = connection_.Query(
      "select sourceTypeID, roadTypeID, avgSpeedBinID, hourDayID, polProcessID, opModeID,"
      " coalesce(opModeFraction, -1), coalesce(opModeFractionCV, -1),"
      " coalesce(avgBinSpeed, -1), coalesce(avgSpeedFraction, -1) from " +
      std::string(table) +
      " order by sourceTypeID, roadTypeID, avgSpeedBinID, hourDayID, polProcessID, opModeID");
  std::vector<sourcetypephysics::RatesOpModeDistributionRow> result;
  while (rows.Next()) result.push_back(sourcetypephysics::ReadDistributionRow(rows));
  return result;
}

void ScratchDatabase::CreateExecutionTables() {
  Execute(
      "create table ageCategory (ageID smallint not null primary key,"
      " ageGroupID smallint not null, ageCategoryName char(50))");
  // Ages 0 to 2 share group 3 while age 3 falls in group 4, so the data has both a shared group
  // and a change of group.
  Execute("insert into ageCategory (ageID, ageGroupID) values (0, 3), (1, 3), (2, 3), (3, 4)");
  // InsertMapping leaves out regClassID and endModelYearID and relies on their defaults here.
  // Since regClassID is then 0, two such rows with the same real type, temporary type and first
  // model year break the primary key, even if their offsets differ.
  Execute(
      "create table sourceUseTypePhysicsMapping (realSourceTypeID smallint not null,"
      " tempSourceTypeID smallint not null, regClassID smallint not null default 0,"
      " beginModelYearID smallint not null, endModelYearID smallint not null default 2060,"
      " opModeIDOffset smallint not null,"
      " primary key (realSourceTypeID, tempSourceTypeID, regClassID, beginModelYearID))");
  Execute(
      "create table RatesOpModeDistribution (sourceTypeID smallint not null,"
      " roadTypeID smallint not null, avgSpeedBinID smallint not null,"
      " hourDayID smallint not null, polProcessID int not null, opModeID smallint not null,"
      " opModeFraction double, opModeFractionCV double, avgBinSpeed double,"
      " avgSpeedFraction double,"
      " primary key (sourceTypeID, roadTypeID, avgSpeedBinID, hourDayID, polProcessID, opModeID))");
}

void ScratchDatabase::InsertMapping(std::int64_t real_source_type_id,
                                    std::int64_t temp_source_type_id,
                                    std::int64_t begin_model_year_id,
                                    std::int64_t op_mode_id_offset) {
  std::string sql =
      "insert into sourceUseTypePhysicsMapping (realSourceTypeID, tempSourceTypeID,"
      " beginModelYearID, opModeIDOffset) values (";
  for (std::int64_t value :
       {real_source_type_id, temp_source_type_id, begin_model_year_id, op_mode_id_offset}) {
    common::AppendInt(sql, value);
    sql += ',';
  }
  // Each value was followed by a comma, and the last comma becomes the closing bracket: 21, 2110,
  // 1960, 1000 end as "(21,2110,1960,1000)".
  sql.back() = ')';
  Execute(sql);
}

// The insert names no columns, so the values must keep the column order of CreateExecutionTables.
// Only the CV can be stored as NULL; a -1 in the row is written as the number.
void ScratchDatabase::InsertDistribution(const sourcetypephysics::RatesOpModeDistributionRow& row,
                                         bool cv_is_null) {
  std::string sql = "insert into RatesOpModeDistribution values (";
  for (std::int64_t value : {row.source_type_id, row.road_type_id, row.avg_speed_bin_id,
                             row.hour_day_id, row.pol_process_id, row.op_mode_id}) {
    common::AppendInt(sql, value);
    sql += ',';
  }
  common::AppendExpForm(sql, row.op_mode_fraction);
  sql += ',';
  if (cv_is_null) {
    sql += "NULL";
  } else {
    common::AppendExpForm(sql, row.op_mode_fraction_cv);
  }
  sql += ',';
  common::AppendExpForm(sql, row.avg_bin_speed);
  sql += ',';
  common::AppendExpForm(sql, row.avg_speed_fraction);
  sql += ')';
  Execute(sql);
}

WorkTree::WorkTree(std::string_view name) {
  // The random part keeps builds that test at the same time apart.
  root_ = std::filesystem::temp_directory_path() /
          common::PathFromUtf8("ratewright-test-" + std::string(name) + "-" +
                               std::to_string(std::random_device()()));
  std::filesystem::remove_all(root_);
  work_dir_ = root_ / "run" / "dir";
  std::filesystem::create_directories(work_dir_);
}

// The overload with an error code is used because a throw from a destructor would end the test
// program; a tree that cannot be removed stays behind.
WorkTree::~WorkTree() {
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

void WorkTree::WriteMySqlTxt(std::string_view content) const {
  // Binary mode keeps the line ends exactly as the test gives them on every platform.
  std::ofstream out(root_ / "MySQL.txt", std::ios::binary);
  out << content;
}

std::string WorkTree::ReadWorkFile(std::string_view name) const {
  return common::ReadFile(work_dir_ / name);
}

// The first setting either sets ZUMEK_DB_PASSWORD or, with a leading "-", removes it, so a value
// from the test's own environment does not reach the program. An empty string sets the variable to
// empty, which differs from nullopt.
ProgramResult RunRatewright(const std::filesystem::path& work_dir,
                            const std::vector<std::string>& args,
                            const std::optional<std::string>& password_env,
                            const std::vector<std::string>& environment) {
  // env takes its removals before its settings.
  std::vector<std::string> settings = {password_env ? "ZUMEK_DB_PASSWORD=" + *password_env
                                                    : "-ZUMEK_DB_PASSWORD"};
  settings.insert(settings.end(), environment.begin(), environment.end());
  const common::ProgramRun run = common::RunProgram(RATEWRIGHT_BINARY, args, work_dir, settings);
  return ProgramResult{run.status, run.out, run.err};
}

std::filesystem::path RatewrightBinary() { return RATEWRIGHT_BINARY; }

std::vector<std::string> ConnectionArgs(const ScratchDatabase& db, std::string class_name) {
  return {"-class", std::move(class_name), "-db", db.endpoint().database,
          "-dbuser", db.endpoint().user, "-dbpwd", db.endpoint().password};
}

}  // namespace generators_testing

namespace sourcetypephysics {

// Quantities are compared exactly, without a tolerance, and a NaN equals nothing. The operator
// lives in the row type's namespace so that GoogleTest finds it by argument-dependent lookup, also
// for rows inside a vector.
bool operator==(const RatesOpModeDistributionRow& a, const RatesOpModeDistributionRow& b) {
  return a.source_type_id == b.source_type_id && a.road_type_id == b.road_type_id &&
         a.avg_speed_bin_id == b.avg_speed_bin_id && a.hour_day_id == b.hour_day_id &&
         a.pol_process_id == b.pol_process_id && a.op_mode_id == b.op_mode_id &&
         a.op_mode_fraction == b.op_mode_fraction &&
         a.op_mode_fraction_cv == b.op_mode_fraction_cv && a.avg_bin_speed == b.avg_bin_speed &&
         a.avg_speed_fraction == b.avg_speed_fraction;
}

// GoogleTest prints a row through this when an expectation fails; without it the message would
// show raw bytes.
std::ostream& operator<<(std::ostream& out, const RatesOpModeDistributionRow& row) {
  return out << "{source " << row.source_type_id << ", road " << row.road_type_id << ", speed "
             << row.avg_speed_bin_id << ", hourDay " << row.hour_day_id << ", polProcess "
             << row.pol_process_id << ", opMode " << row.op_mode_id << ", fraction "
             << row.op_mode_fraction << ", cv " << row.op_mode_fraction_cv << ", binSpeed "
             << row.avg_bin_speed << ", speedFraction " << row.avg_speed_fraction << "}";
}

}  // namespace sourcetypephysics
