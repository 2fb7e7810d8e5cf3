/*
 * Keeps two runs off one execution database by means of a named server lock. LockExecutionDatabase
 * first asks without waiting, so the notice is printed only when the lock is taken, and then asks
 * again with the full wait. The lock belongs to the server session, so the very connection that
 * took it is moved into the returned RunLock.
 */
#include "generators/configuration/run_lock.h"

#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>

#include "common/parse_int.h"
#include "generators/configuration/configuration.h"

namespace configuration {

namespace {

constexpr char kLockPrefix[] = "ratewright.";
constexpr std::size_t kMaxLockNameLength = 64;

unsigned waitSeconds() {
  const char* text = std::getenv(kRunLockWaitEnvironmentVariable);
  if (text == nullptr) return kDefaultRunLockWaitSeconds;
  const std::string_view value(text);
  std::int64_t seconds = 0;
  // A bad value ends the run instead of falling back to the default. The upper bound is tested
  // before the cast, which would otherwise wrap; 0 is accepted and means no real wait.
  if (common::ParseInt64(value, &seconds, common::IntSign::kNone) != common::IntParse::kOk ||
      seconds > std::numeric_limits<unsigned>::max()) {
    CheckErr(std::string(kRunLockWaitEnvironmentVariable) + " must be a number of seconds, not \"" +
             std::string(value.substr(0, 32)) + "\"");
  }
  return static_cast<unsigned>(seconds);
}

// GET_LOCK's answer: 1 taken, 0 timed out; NULL (an error) reads as nullopt.
std::optional<std::int64_t> getLock(sqlclient::Connection& connection, const std::string& name,
                                    unsigned seconds) {
  sqlclient::Rows rows =
      connection.Query("select get_lock(?, ?)", {name, static_cast<std::int64_t>(seconds)});
  std::optional<std::int64_t> result;
  if (rows.Next() && !rows.IsNull(0)) result = rows.Int(0);
  // Reads to the end, so that nothing of this result is pending when the connection is queried
  // again.
  while (rows.Next()) {
  }
  return result;
}

}  // namespace

std::string RunLockName(sqlclient::Connection& connection, std::string_view database) {
  std::string name = kLockPrefix + std::string(database);
  // The prefix has 11 characters, so database names of up to 53 bytes are used as they are; a
  // hashed name has 11 + 40 = 51.
  if (name.size() <= kMaxLockNameLength) return name;
  sqlclient::Rows rows =
      connection.Query("select concat(?, sha1(?))", {std::string(kLockPrefix), std::string(database)});
  rows.Next();
  name = rows.Text(0);
  while (rows.Next()) {
  }
  return name;
}

RunLock LockExecutionDatabase() {
  const std::string& database = Singleton.execution_database;
  const unsigned seconds = waitSeconds();
  try {
    sqlclient::Connection connection = sqlclient::Connection::Open(ExecutionEndpoint());
    const std::string name = RunLockName(connection, database);
    std::optional<std::int64_t> taken = getLock(connection, name, 0);
    // An empty optional does not equal 0, so a server error skips the wait and is reported below.
    if (taken == 0) {
      PrintLine("Another generator run is working on execution database " + database +
                "; waiting up to " + std::to_string(seconds) + " s for its lock " + name + "...");
      taken = getLock(connection, name, seconds);
    }
    if (!taken) CheckErr("the server could not take the lock " + name);
    if (*taken != 1) {
      CheckErr("another generator run is still working on execution database " + database +
               " after " + std::to_string(seconds) + " s (it holds the server lock " + name +
               "); nothing was changed");
    }
    return RunLock(std::move(connection));
  } catch (const sqlclient::Error& e) {
    CheckErr(e.what());
  }
}

}  // namespace configuration
