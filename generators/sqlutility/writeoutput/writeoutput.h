#ifndef GENERATORS_SQLUTILITY_WRITEOUTPUT_WRITEOUTPUT_H_
#define GENERATORS_SQLUTILITY_WRITEOUTPUT_WRITEOUTPUT_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "common/bounded_queue.h"
#include "common/sqlclient/error.h"

namespace sqlutility {

// Complete SQL statements for the writer threads. A producer calls
// globalevents::Board().SqlStarting() before each Put.
using SqlQueue = common::BoundedQueue<std::string>;
constexpr std::size_t kSqlQueueCapacity = 200000;

// The error text of a failed statement `sql`; a load refused for want of the
// FILE privilege says so and names the statement.
std::string DescribeFailure(const sqlclient::Error& error, std::string_view sql);

// Empties the final-SQL list and starts `how_many_threads` writer threads on
// `sql_to_write`, each with its own connection to the execution database. A
// writer executes each statement it takes, in no order relative to the other
// writers, and counts it done; a failure goes to CheckErr. Returns at once.
// `sql_to_write` must stay alive until StopWriting returns. Main thread only.
void StartWriting(int how_many_threads, SqlQueue& sql_to_write);

// Appends a statement that runs only at the very end, in insertion order. Not
// thread-safe: only one module thread adds, and FinishWriting reads the list
// only after every module thread has finished.
void AddFinalSql(std::string sql);

// Executes the final statements on one connection in the order added,
// skipping empty ones; the first failure goes to CheckErr. Then empties the
// list. Main thread, after the end of the run.
void FinishWriting();

// Closes `sql_to_write`, lets the writers finish what is queued and waits for
// them to end. Main thread, once the run is over.
void StopWriting(SqlQueue& sql_to_write);

}  // namespace sqlutility

#endif  // GENERATORS_SQLUTILITY_WRITEOUTPUT_WRITEOUTPUT_H_
