#ifndef GENERATORS_CONFIGURATION_RUN_LOCK_H_
#define GENERATORS_CONFIGURATION_RUN_LOCK_H_

#include <string>
#include <string_view>
#include <utility>

#include "common/sqlclient/connection.h"

namespace configuration {

// Runs that work on one execution database at the same time would tear its
// tables apart, so a run holds a named lock of the server, one per database,
// from start-up to its end. The server releases the lock when the holding
// connection closes, so a run that dies never leaves it behind.

// Seconds a run waits for another run's lock before it stops.
constexpr unsigned kDefaultRunLockWaitSeconds = 300;
// Environment variable whose value, a number of seconds, replaces that default.
constexpr char kRunLockWaitEnvironmentVariable[] = "ZUMEK_GENERATOR_LOCK_WAIT";

// The lock's name for `database`: "ratewright." and the database name, or,
// when that is longer than the 64 characters a lock name may have,
// "ratewright." and the SHA-1 of the database name in hexadecimal, which
// `connection`'s server computes. Throws sqlclient::Error.
std::string RunLockName(sqlclient::Connection& connection, std::string_view database);

// The held lock: a connection of its own, kept open until destroyed.
class RunLock {
 public:
  explicit RunLock(sqlclient::Connection connection) : connection_(std::move(connection)) {}

 private:
  sqlclient::Connection connection_;
};

// Takes the lock of Singleton's execution database, waiting up to the
// configured number of seconds (printing a line when it must wait). Another
// run holding it longer, or any database failure, goes to CheckErr. Main
// thread only, after Setup.
RunLock LockExecutionDatabase();

}  // namespace configuration

#endif  // GENERATORS_CONFIGURATION_RUN_LOCK_H_
