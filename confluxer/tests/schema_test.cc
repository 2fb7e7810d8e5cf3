// Catalogue queries, schema snapshots and the key statements against the
// test server.

#include <gtest/gtest.h>

#include "common/sqlclient/test_server.h"
#include "confluxer/sql_connect/connect.h"
#include "confluxer/sql_connect/schema.h"
#include "confluxer/sql_connect/table_update.h"
#include "confluxer/tests/test_support.h"

namespace sql_connect {
namespace {

using confluxer_test::ColumnExtra;
using confluxer_test::CreateOutputDatabase;
using confluxer_test::DatabaseExists;

// Each test gets a fresh pair of handles to one test server: conn_ goes to the functions being
// tested, while db_ builds databases and checks server state independently of them. The databases
// live on the server rather than in the fixture, so every test uses its own cxs_ names.
class SchemaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const sqlclient::Endpoint server = sqlclient::TestServerEndpoint();
    conn_.User = server.user;
    conn_.Passwd = server.password;
    conn_.Network = "tcp";
    conn_.Address = "localhost";
    conn_.Port = std::to_string(server.port);
    // A fatal failure here ends SetUp and gtest skips the test body, so no test runs with db_
    // still null.
    ASSERT_TRUE(LoadServer(conn_).ok());
    db_ = std::make_unique<sqlclient::Connection>(sqlclient::Connection::Open(server));
  }

  Connect conn_;
  std::unique_ptr<sqlclient::Connection> db_;
};

TEST_F(SchemaTest, SnapshotOfAnOutputDatabase) {
  CreateOutputDatabase(*db_, "cxs_snapshot", 4);
  Database db;
  ASSERT_TRUE(LoadDB(conn_, "cxs_snapshot", utils::Log::Console(), &db).ok());
  EXPECT_EQ(db.Name, "cxs_snapshot");
  EXPECT_EQ(db.ID, 0);
  std::vector<std::string> tables;
  for (const auto& entry : db.Schema) tables.push_back(entry.first);
  // Vector equality makes this an exact check: an extra, missing or differently ordered table
  // fails it.
  EXPECT_EQ(tables, (std::vector<std::string>{"activitytype", "translate_county",
                                              "zumekactivityoutput", "zumekerror",
                                              "zumekeventlog", "zumekoutput", "zumekrun"}));

  // at() throws for an unknown name, which fails the test, where operator[] would quietly insert
  // an empty table.
  const Table& run = db.Schema.at("zumekrun");
  EXPECT_EQ(run.Columns.at("ZUMEKRunID"),
            (Column{"ZUMEKRunID", 0, "int", "10", true, false, "NULL", true}));
  EXPECT_EQ(run.Columns.at("runSpecFileName"),
            (Column{"runSpecFileName", 1, "varchar", "100", false, true, "NULL", false}));

  const Table& output = db.Schema.at("zumekoutput");
  EXPECT_EQ(output.Columns.at("emissionQuant"),
            (Column{"emissionQuant", 3, "double", "", false, true, "NULL", false}));
  const auto& primary = output.Keys.at("PRIMARY");
  // The size is asserted first because the loop below would pass without checking anything if the
  // key had no columns.
  ASSERT_EQ(primary.size(), 3u);
  for (const auto& [column, key] : primary) {
    EXPECT_EQ(key, (Key{"PRIMARY", column, true, "BTREE"}));
  }
  // The joined list has to follow the order within the key: sorting by name would put pollutantID
  // before yearID.
  EXPECT_EQ(output.JoinedKeyColumns("PRIMARY"), "ZUMEKRunID,yearID,pollutantID");

  // MariaDB reports a literal default quoted, so an empty-string default is ''.
  EXPECT_EQ(db.Schema.at("zumekeventlog").Columns.at("eventName").Default, "''");

  // The outer lookup is by key name and the inner one by column name; they coincide here.
  EXPECT_EQ(db.Schema.at("activitytype").Keys.at("activityTypeID").at("activityTypeID"),
            (Key{"activityTypeID", "activityTypeID", true, "BTREE"}));
  const Table& empty = db.Schema.at("zumekactivityoutput");
  EXPECT_EQ(empty.Columns.size(), 2u);
  EXPECT_FALSE(empty.Keys.at("ZUMEKRunID").at("ZUMEKRunID").Unique);
  EXPECT_TRUE(db.Schema.at("translate_county").Keys.empty());
}

TEST_F(SchemaTest, LoadingAMissingDatabaseFails) {
  Database db;
  EXPECT_FALSE(LoadDB(conn_, "cxs_no_such_database", utils::Log::Console(), &db).ok());
  // A failed load must also leave no partial schema behind.
  EXPECT_TRUE(db.Schema.empty());
}

TEST_F(SchemaTest, DatabaseExistence) {
  CreateOutputDatabase(*db_, "cxs_exists", 1);
  struct Case {
    std::string name;
    bool exists;
  };
  // Pasted unescaped between quotes, the last name would turn the condition into name =
  // 'cxs_exists' OR '1'='1', which is true for every row. Expecting false proves it is compared as
  // plain text.
  for (const Case& c : std::vector<Case>{{"cxs_exists", true},
                                         {"cxs_missing", false},
                                         {"", false},
                                         {"cxs_exists' OR '1'='1", false}}) {
    // Starting from true means the absent names pass only if DB_Exists really writes its result.
    // Absence is still an ok status.
    bool exists = true;
    ASSERT_TRUE(DB_Exists(conn_, c.name, &exists).ok()) << c.name;
    EXPECT_EQ(exists, c.exists) << c.name;
  }
}

TEST_F(SchemaTest, RegularExpressionSearchIsNeverSql) {
  CreateOutputDatabase(*db_, "cxs_re_1", 1);
  CreateOutputDatabase(*db_, "cxs_re_22", 1);
  CreateOutputDatabase(*db_, "cxs_re_victim", 1);
  struct Case {
    std::string expression;
    std::vector<std::string> names;
  };
  // The raw strings hold two backslashes, and the expected names show one level being consumed
  // before matching: \d then accepts cxs_re_1 but not cxs_re_22, while \d+ accepts both and
  // neither accepts cxs_re_victim. The \' case matters because escaping only the quote would leave
  // the backslash free to cancel that escape.
  const std::vector<Case> cases = {
      {R"(^cxs_re_\\d$)", {"cxs_re_1"}},
      {R"(^cxs_re_\\d+$)", {"cxs_re_1", "cxs_re_22"}},
      {"^cxs_re_nothing$", {}},
      {"'; DROP DATABASE cxs_re_victim; --", {}},
      {R"(\'; DROP DATABASE cxs_re_victim; --)", {}},
      {R"(x' OR '1'='1)", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    ASSERT_TRUE(RFindDB(conn_, c.expression, &names).ok()) << c.expression;
    EXPECT_EQ(names, c.names) << c.expression;
  }
  // An empty result alone would not reveal a DROP that had run, so the database is looked up
  // through db_.
  EXPECT_TRUE(DatabaseExists(*db_, "cxs_re_victim"));
}

TEST_F(SchemaTest, DataDirectoryEndsWithASeparator) {
  std::string datadir;
  ASSERT_TRUE(LocateSQLDirec(conn_, &datadir).ok());
  EXPECT_EQ(datadir, sqlclient::TestServerDataDir().string());
  EXPECT_EQ(datadir.back(), '/');
}

TEST_F(SchemaTest, NullableAutoIncrementIsSwitchedWithItsDefault) {
  // Dropping first lets the test be repeated on a server that still holds the database from an
  // earlier run.
  db_->Execute("DROP DATABASE IF EXISTS cxs_nullable");
  db_->Execute("CREATE DATABASE cxs_nullable");
  // The KEY is required, since the server rejects an AUTO_INCREMENT column that is not indexed.
  db_->Execute(
      "CREATE TABLE cxs_nullable.t (ZUMEKRunID int(11) NULL AUTO_INCREMENT, v double, "
      "KEY (ZUMEKRunID)) ENGINE=MyISAM");
  Database db;
  ASSERT_TRUE(LoadDB(conn_, "cxs_nullable", utils::Log::Console(), &db).ok());
  // The server describes an auto-increment column as NOT NULL in results;
  // the column is declared nullable, so switch it as a nullable one.
  Column col = db.Schema.at("t").Columns.at("ZUMEKRunID");
  // col is a copy, so this change leaves the loaded snapshot as it was.
  col.Nullable = true;
  EXPECT_EQ(col.Default, "NULL");
  ASSERT_TRUE(update_AutoInc(conn_, "cxs_nullable", col, "t", Switch::kOff).ok());
  EXPECT_EQ(ColumnExtra(*db_, "cxs_nullable", "t", "ZUMEKRunID"), "");
  // The same col serves both directions, so switching back on needs no reload after the column was
  // altered.
  ASSERT_TRUE(update_AutoInc(conn_, "cxs_nullable", col, "t", Switch::kOn).ok());
  EXPECT_EQ(ColumnExtra(*db_, "cxs_nullable", "t", "ZUMEKRunID"), "auto_increment");

  // A column without a size is written with empty parentheses, which fails.
  const Column& no_size = db.Schema.at("t").Columns.at("v");
  EXPECT_FALSE(update_AutoInc(conn_, "cxs_nullable", no_size, "t", Switch::kOff).ok());
}

}  // namespace
}  // namespace sql_connect
