/*
 * Runs the client layer against a live MariaDB server and checks what callers rely on: exact
 * values in both directions, errors with text and code, connection ids, stopping statements and
 * use from many threads. The tests built on the fixture get a connection of their own, and open
 * further ones when a connection has to be killed, moved or refused. Tables live in the database
 * sqlclient_test, which stays behind after a run, so a test that needs a table drops the old one
 * first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/sqlclient/connection.h"
#include "common/sqlclient/pool.h"
#include "common/sqlclient/silent_listener.h"
#include "common/sqlclient/test_server.h"

namespace sqlclient {
namespace {

class SqlClientTest : public ::testing::Test {
 protected:
  // Runs before each test of the fixture, on a new fixture object, so no session state such as
  // user variables passes from one test to the next. The database may exist from an earlier test
  // or run, hence "if not exists".
  void SetUp() override {
    connection_ = std::make_unique<Connection>(Connection::Open(TestServerEndpoint()));
    connection_->Execute("create database if not exists sqlclient_test");
  }
  std::unique_ptr<Connection> connection_;
};

TEST_F(SqlClientTest, LocalhostReachesTheConfiguredPortOverTcp) {
  Endpoint endpoint = TestServerEndpoint();
  // For the host name "localhost" the client library on Unix prefers the local socket file and
  // ignores the port. Asking the server for @@port shows which server was really reached.
  endpoint.host = "localhost";
  Connection connection = Connection::Open(endpoint);
  connection.Ping();
  Rows rows = connection.Query("select @@port");
  ASSERT_TRUE(rows.Next());
  EXPECT_EQ(rows.Int(0), endpoint.port);
}

TEST_F(SqlClientTest, OpenFailsWithTheServersMessage) {
  Endpoint endpoint = TestServerEndpoint();
  endpoint.password += "-wrong";
  try {
    Connection::Open(endpoint);
    // FAIL returns from the test at once, so it cannot be caught below as an Error.
    FAIL() << "a wrong password must not connect";
  } catch (const Error& error) {
    EXPECT_NE(std::string(error.what()).find("Access denied"), std::string::npos) << error.what();
    EXPECT_EQ(error.code(), 1045u);
  }
}

TEST_F(SqlClientTest, OpenFailureCarriesTheEndpointsNote) {
  Endpoint endpoint = TestServerEndpoint();
  endpoint.password += "-wrong";
  endpoint.connect_failure_note = "where the port came from";
  try {
    Connection::Open(endpoint);
    FAIL() << "a wrong password must not connect";
  } catch (const Error& error) {
    const std::string text = error.what();
    // The server's message has to come first and the note last. The note's 24 characters with the
    // leading space and the two parentheses make the 27 compared below.
    EXPECT_EQ(text.rfind("Access denied", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 27), " (where the port came from)") << text;
    EXPECT_EQ(error.code(), 1045u);
  }
}

// Another thread can stop what a registered connection runs ("KILL QUERY"
// with the id listed).
TEST_F(SqlClientTest, RegistryListsOpenConnectionsByTheirServerIds) {
  // Declared before the connections and so destroyed after them: they are opened with a pointer to
  // it and leave its list when they close.
  ConnectionRegistry registry;
  Endpoint endpoint = TestServerEndpoint();
  endpoint.registry = &registry;
  std::optional<Connection> first = Connection::Open(endpoint);
  Connection second = Connection::Open(endpoint);
  Rows id = second.Query("select connection_id()");
  ASSERT_TRUE(id.Next());
  EXPECT_EQ(static_cast<std::uint64_t>(id.Int(0)), second.ServerId());
  while (id.Next()) {
  }
  std::vector<std::uint64_t> expected = {first->ServerId(), second.ServerId()};
  // Ids() is expected in ascending order, whatever the order in which the connections were opened.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(registry.Ids(), expected);

  // A move must neither drop the id nor list it twice, and destroying the first connection must
  // remove only its own id. One id is left, that of the moved connection.
  Connection moved = std::move(second);
  first.reset();
  EXPECT_EQ(registry.Ids(), std::vector<std::uint64_t>{moved.ServerId()});
}

// A statement stopped from another connection ends at once with an error;
// an id without a connection counts nothing and is no failure; no ids, no
// connection at all (the endpoint below would refuse one).
TEST_F(SqlClientTest, StopStatementsStopsWhatTheListedConnectionsRun) {
  ConnectionRegistry registry;
  Endpoint endpoint = TestServerEndpoint();
  endpoint.registry = &registry;
  Connection sleeper = Connection::Open(endpoint);
  // Taken before the thread starts; from then on both threads only read the vector.
  const std::vector<std::uint64_t> ids = registry.Ids();
  ASSERT_EQ(ids.size(), 1u);
  const auto started = std::chrono::steady_clock::now();
  std::thread stopper([&] {
    // Gives the main thread time to get its SLEEP running, so that there is a statement to stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const StopOutcome outcome = StopStatements(TestServerEndpoint(), ids);
    EXPECT_EQ(outcome.stopped, 1u);
    EXPECT_EQ(outcome.error, "");
  });
  // Cut short, SLEEP answers 1, or the statement fails as interrupted (1317).
  bool cut_short = false;
  try {
    Rows rows = sleeper.Query("select sleep(30)");
    if (rows.Next()) cut_short = rows.Int(0) == 1;
    while (rows.Next()) {
    }
  } catch (const Error& e) {
    cut_short = e.code() == 1317;
  }
  // Waits until the stopper has made its own checks. The 10 seconds below lie far under the 30 of
  // the full sleep, so a statement that was not stopped fails the test even if it ends normally.
  stopper.join();
  EXPECT_TRUE(cut_short);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));

  // An id so far above a current one is not expected to belong to a connection.
  const StopOutcome gone = StopStatements(TestServerEndpoint(), {ids[0] + 1000000});
  EXPECT_EQ(gone.stopped, 0u);
  EXPECT_EQ(gone.error, "");

  Endpoint nowhere = TestServerEndpoint();
  nowhere.password = "not the password";
  const StopOutcome none = StopStatements(nowhere, {});
  EXPECT_EQ(none.stopped, 0u);
  EXPECT_EQ(none.error, "");
  // The same endpoint with an id to stop does try to connect and is refused. This shows that the
  // empty error above came from not connecting, not from a password that happened to work.
  const StopOutcome refused = StopStatements(nowhere, ids);
  EXPECT_EQ(refused.stopped, 0u);
  EXPECT_EQ(refused.error.rfind("Access denied", 0), 0u) << refused.error;
}

TEST_F(SqlClientTest, DoublesAndIntegersRoundTripExactly) {
  Connection& c = *connection_;
  c.Execute("drop table if exists sqlclient_test.numbers");
  c.Execute(
      "create table sqlclient_test.numbers (i bigint, u bigint unsigned, d double, "
      "t varchar(300), n int)");
  // The fixed seed gives the same values on every run, so a failure can be repeated.
  std::mt19937_64 random(7);
  // The server itself stores -0 as 0, so it is not among the values.
  std::vector<double> doubles = {0.1, 5e-324, std::numeric_limits<double>::max(), 1.0 / 3};
  for (int k = 0; k < 200; ++k) {
    // Random bits reach all magnitudes, including very small and very large ones. Patterns that
    // mean infinity or NaN are left out, so the list may hold fewer than 204 values; later checks
    // use its size instead of a fixed count.
    const double d = std::bit_cast<double>(random());
    if (std::isfinite(d)) doubles.push_back(d);
  }
  for (double d : doubles) {
    // The smallest int64 is written as a subtraction because 9223372036854775808 does not fit a
    // long long literal. The text has 253 bytes, more than the 64 a BoundCell starts with, and
    // std::monostate stands for NULL.
    c.Query("insert into sqlclient_test.numbers values (?, ?, ?, ?, ?)",
            {std::int64_t{-9223372036854775807LL - 1}, std::int64_t{42}, d,
             std::string(250, 'x') + "end", std::monostate{}})
        .Next();
  }
  Rows rows = c.Query("select i, u, d, t, n from sqlclient_test.numbers");
  ASSERT_EQ(rows.ColumnCount(), 5u);
  EXPECT_EQ(rows.Column(2).name, "d");
  std::size_t k = 0;
  while (rows.Next()) {
    // Guards the index into doubles against surplus rows; the check after the loop catches missing
    // ones.
    ASSERT_LT(k, doubles.size());
    EXPECT_EQ(rows.Int(0), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(rows.Int(1), 42);
    // Compares the bit patterns, so a value that lost only its last bit on the way fails.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(rows.Double(2)), std::bit_cast<std::uint64_t>(doubles[k]));
    EXPECT_EQ(rows.Text(3), std::string(250, 'x') + "end");
    EXPECT_TRUE(rows.IsNull(4));
    EXPECT_FALSE(rows.NullableText(4).has_value());
    // A plain accessor has no value to give for NULL and throws; NullableText above returns an
    // empty optional instead.
    EXPECT_THROW(rows.Int(4), Error);
    ++k;
  }
  EXPECT_EQ(k, doubles.size());
}

TEST_F(SqlClientTest, TextsLongerThanTheirBufferReadWhole) {
  // The first long text of a result grows its buffer and is fetched again;
  // texts of other columns in the same row and later rows must stay whole.
  Connection& c = *connection_;
  c.Execute("drop table if exists sqlclient_test.texts");
  c.Execute("create table sqlclient_test.texts (k int, a text, b text)");
  // The lengths move up and down around the 64 bytes a BoundCell starts with: 300, 4, 5000, 0 and
  // 299 in a; 5, 1000, 70, NULL and exactly 64 in b. A short text after a long one must not show
  // the tail of the longer one, and an empty text must stay distinct from NULL.
  const struct {
    std::string a;
    std::optional<std::string> b;
  } rows_in[] = {
      {std::string(300, 'a'), "short"},
      {"tiny", std::string(1000, 'b')},
      {std::string(5000, 'c'), std::string(70, 'd')},
      {"", std::nullopt},
      {std::string(299, 'e'), std::string(64, 'f')},
  };
  for (std::size_t k = 0; k < std::size(rows_in); ++k) {
    // Stays NULL unless the row has a text.
    Param b = std::monostate{};
    if (rows_in[k].b) b = *rows_in[k].b;
    c.Query("insert into sqlclient_test.texts values (?, ?, ?)",
            {static_cast<std::int64_t>(k), rows_in[k].a, b})
        .Next();
  }
  // Every k is at least 0, so the condition keeps all five rows, and the order by k matches that
  // of rows_in.
  Rows rows = c.Query("select a, b from sqlclient_test.texts where k >= ? order by k", {std::int64_t{0}});
  for (const auto& expected : rows_in) {
    ASSERT_TRUE(rows.Next());
    EXPECT_EQ(rows.Text(0), expected.a);
    EXPECT_EQ(rows.NullableText(1), expected.b);
  }
  EXPECT_FALSE(rows.Next());
}

TEST_F(SqlClientTest, TextParamsAreNeverSql) {
  // Pasted into the statement, the leading quote would end the literal and the rest would run as
  // SQL. Sent as a parameter, the text comes back unchanged.
  Rows rows = connection_->Query("select ?", {std::string("'; drop database sqlclient_test; --")});
  ASSERT_TRUE(rows.Next());
  EXPECT_EQ(rows.Text(0), "'; drop database sqlclient_test; --");
}

// File names travel in statements (bulk loads, data directories) and come
// back in results as UTF-8: "Zoë ü" is 5A 6F C3AB 20 C3BC in UTF-8. Read as
// Latin-1, C3 and AB would each become a character of two UTF-8 bytes.
TEST_F(SqlClientTest, TextTravelsAsUtf8BothWays) {
  const std::string name = "Zo\xC3\xAB \xC3\xBC";
  // The name travels once inside the statement's text and once as a parameter. Reading it back is
  // not enough, since two opposite wrong conversions would cancel out; hex shows the bytes as the
  // server understood them.
  const struct {
    std::string sql;
    std::vector<Param> params;
  } cases[] = {
      {"select '" + name + "', hex(convert('" + name + "' using utf8mb4))", {}},
      {"select ?, hex(convert(? using utf8mb4))", {name, name}},
  };
  for (const auto& c : cases) {
    Rows rows = connection_->Query(c.sql, c.params);
    ASSERT_TRUE(rows.Next()) << c.sql;
    EXPECT_EQ(rows.Text(0), name) << c.sql;
    EXPECT_EQ(rows.Text(1), "5A6FC3AB20C3BC") << c.sql;
  }
}

TEST_F(SqlClientTest, ExecuteReportsFailuresAndCountsRows) {
  Connection& c = *connection_;
  EXPECT_THROW(c.Execute("select * from sqlclient_test.no_such_table"), Error);
  c.Execute("drop table if exists sqlclient_test.counted");
  c.Execute("create table sqlclient_test.counted (i int)");
  c.Execute("insert into sqlclient_test.counted values (1), (2), (3)");
  EXPECT_EQ(c.AffectedRows(), 3u);
  // The error has to come from Query itself, not only from the first Next.
  EXPECT_THROW(c.Query("select nonsense from"), Error);
}

TEST_F(SqlClientTest, ShowStatementsAndDecimalsRead) {
  Rows rows = connection_->Query("show variables where Variable_name = ?", {std::string("port")});
  ASSERT_TRUE(rows.Next());
  EXPECT_EQ(rows.Text(0), "port");
  // SHOW VARIABLES returns its values as text, so Int has to convert the digits here.
  EXPECT_EQ(rows.Int(1), TestServerEndpoint().port);
  EXPECT_FALSE(rows.Next());

  Rows decimal = connection_->Query("select cast(2.5 as decimal(10,2)), 7");
  ASSERT_TRUE(decimal.Next());
  // The cast gives the decimal two places, so its text is "2.50", while as a number it is exactly
  // 2.5. Any non-zero number, such as the 7, reads as true.
  EXPECT_EQ(decimal.Text(0), "2.50");
  EXPECT_EQ(decimal.Double(0), 2.5);
  EXPECT_TRUE(decimal.Bool(1));
}

TEST_F(SqlClientTest, FloatsAndDecimalsReadAsTheServerShowsThem) {
  Connection& c = *connection_;
  c.Execute("drop table if exists sqlclient_test.floats");
  c.Execute("create table sqlclient_test.floats (k int, f float, d decimal(12,6))");
  c.Execute(
      "insert into sqlclient_test.floats values (1, 0.1, 0.1), (2, 0.123456789, 2.5),"
      " (3, 1234567, -0.000001), (4, -2.5, 0), (5, 1e-7, 123456.654321), (6, 3.4e38, 1)");
  // A FLOAT shows 6 significant digits; a DECIMAL shows its declared scale.
  const struct {
    // The numbers expected are those of the shown text, not of the stored float: 0.1 widened from
    // a float would be about 0.100000001, and 1234567, which a float holds exactly, is shown as
    // 1234570.
    double f;
    const char* f_text;
    double d;
    const char* d_text;
  } expected[] = {
      {0.1, "0.1", 0.1, "0.100000"},
      {0.123457, "0.123457", 2.5, "2.500000"},
      {1234570, "1234570", -0.000001, "-0.000001"},
      {-2.5, "-2.5", 0, "0.000000"},
      {1e-7, "1e-7", 123456.654321, "123456.654321"},
      {3.4e38, "3.4e38", 1, "1.000000"},
  };
  Rows rows = c.Query("select f, d from sqlclient_test.floats order by k");
  for (const auto& row : expected) {
    ASSERT_TRUE(rows.Next());
    // For the FLOAT, f_text only labels a failure and its text is not compared; the DECIMAL is
    // checked both as a number and as text.
    EXPECT_EQ(rows.Double(0), row.f) << row.f_text;
    EXPECT_EQ(rows.Double(1), row.d) << row.d_text;
    EXPECT_EQ(rows.Text(1), row.d_text);
  }
  EXPECT_FALSE(rows.Next());
}

TEST_F(SqlClientTest, StatementsThatCannotBePreparedRunAsText) {
  // A server-side EXECUTE cannot itself be prepared.
  Rows none = connection_->Query("prepare s from 'select ? * 2.5, null'");
  EXPECT_EQ(none.ColumnCount(), 0u);
  EXPECT_FALSE(none.Next());
  connection_->Execute("set @x = 4");
  Rows rows = connection_->Query("execute s using @x");
  ASSERT_EQ(rows.ColumnCount(), 2u);
  ASSERT_TRUE(rows.Next());
  // With @x = 4 the first column is 4 * 2.5 = 10.
  EXPECT_EQ(rows.Double(0), 10.0);
  EXPECT_TRUE(rows.IsNull(1));
  EXPECT_FALSE(rows.Next());
  // Run as plain text, a statement has no way to carry a parameter, so this has to fail and not
  // ignore the value.
  EXPECT_THROW(connection_->Query("execute s using ?", {std::int64_t{1}}), Error);
}

TEST_F(SqlClientTest, PoolServesManyThreads) {
  Pool pool(TestServerEndpoint());
  pool.Ping();
  std::vector<std::thread> threads;
  std::atomic<int> sum{0};
  for (int t = 0; t < 6; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run. pool and
    // sum are captured by reference, which holds because all threads are joined before the test
    // ends.
    threads.emplace_back([&pool, &sum, t] {
      for (int k = 0; k < 20; ++k) {
        Lease lease = pool.Acquire();
        // Declared after the lease and so destroyed before it in each round, since rows must not
        // outlive their connection.
        Rows rows = lease->Query("select ? + 1", {std::int64_t{t}});
        rows.Next();
        sum += static_cast<int>(rows.Int(0));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Thread t reads t + 1 twenty times, so the total is 20 * 21 = 420.
  EXPECT_EQ(sum, 20 * (1 + 2 + 3 + 4 + 5 + 6));
}

// ServerId is the id that KILL QUERY takes from another connection, also
// after a move: the running statement ends early as interrupted.
TEST_F(SqlClientTest, ServerIdNamesTheConnectionForKillQuery) {
  Connection sleeper = Connection::Open(TestServerEndpoint());
  Rows id = sleeper.Query("select connection_id()");
  ASSERT_TRUE(id.Next());
  const auto expected = static_cast<std::uint64_t>(id.Int(0));
  while (id.Next()) {
  }
  Connection moved = std::move(sleeper);
  EXPECT_EQ(moved.ServerId(), expected);
  // Copied before the thread starts, so the killer does not touch the connection that the main
  // thread is using. It sends its kill through the fixture's connection, which is otherwise idle.
  const std::uint64_t server_id = moved.ServerId();
  std::thread killer([this, server_id] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    connection_->Execute("kill query " + std::to_string(server_id));
  });
  const auto started = std::chrono::steady_clock::now();
  // Stays 0 if the sleep ends without an error, which the last check then reports.
  unsigned code = 0;
  try {
    moved.Execute("select sleep(30)");
  } catch (const Error& error) {
    code = error.code();
  }
  const auto took = std::chrono::steady_clock::now() - started;
  killer.join();
  EXPECT_LT(took, std::chrono::seconds(10));
  // MariaDB reports the killed statement as interrupted (1317).
  EXPECT_EQ(code, 1317u);
}

// The server ends a connection while its rows stream: the failure carries the
// client library's or the server's text, never an empty one.
TEST_F(SqlClientTest, ConnectionLostWhileRowsStreamGivesAReason) {
  Connection streaming = Connection::Open(TestServerEndpoint());
  Rows id = streaming.Query("select connection_id()");
  ASSERT_TRUE(id.Next());
  const std::int64_t connection_id = id.Int(0);
  // Reads to the end, so that this result is finished before the connection runs its next query.
  while (id.Next()) {
  }
  // MariaDB's sequence engine makes up this table by its name, so it need not be created. A
  // hundred million rows are enough for the result to be still streaming when the kill arrives.
  Rows rows = streaming.Query("select seq from sqlclient_test.seq_1_to_100000000");
  ASSERT_TRUE(rows.Next());
  connection_->Execute("kill connection " + std::to_string(connection_id));
  try {
    // Rows already on their way may still be read after the kill, so the error can come many calls
    // later.
    while (rows.Next()) {
    }
    FAIL() << "the rows of a killed connection must not end normally";
  } catch (const Error& error) {
    EXPECT_NE(std::string(error.what()), "");
    EXPECT_NE(error.code(), 0u) << error.what();
  }
  // The failed read has to show on the connection too, not only in the Rows.
  EXPECT_FALSE(streaming.healthy());
}

#if !defined(_WIN32)
TEST(ConnectTimeout, ASilentServerEndsTheConnectInsteadOfHanging) {
  // The TCP connect itself succeeds here; what never comes is the server's greeting. The timeout
  // therefore has to cover the wait for the handshake as well.
  SilentListener listener;
  Endpoint endpoint = TestServerEndpoint();
  endpoint.port = listener.port();
  endpoint.connect_timeout_seconds = 1;
  try {
    Connection::Open(endpoint);
    FAIL() << "a server that never answers must not connect";
  } catch (const Error& error) {
    EXPECT_NE(error.code(), 0u) << error.what();
    EXPECT_NE(std::string(error.what()), "");
  }
}
#endif

}  // namespace
}  // namespace sqlclient
