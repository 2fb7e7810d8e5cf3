#ifndef GENERATORS_SQLUTILITY_WRITEOUTPUT_WRITEOUTPUT_H_
#define GENERATORS_SQLUTILITY_WRITEOUTPUT_WRITEOUTPUT_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/bounded_queue.h"
#include "common/sqlclient/error.h"
#include "common/sqlclient/pool.h"

namespace sqlutility {

// What the SQL writers and the temporary files need from the program that
// runs them: this package keeps no process-wide state of its own and reaches
// none of the program's. Every member may be called from any thread at once.
class Sink {
 public:
  virtual ~Sink() = default;

  // A pool of connections to the database the statements run in, owned by
  // the caller; a database that cannot be reached ends the process instead.
  // Blocks on the network.
  virtual std::unique_ptr<sqlclient::Pool> OpenDatabase() = 0;
  // One statement is about to be queued; one queued statement was executed.
  virtual void StatementQueued() = 0;
  virtual void StatementDone() = 0;
  // One line of progress, written whole.
  virtual void PrintLine(std::string_view line) = 0;
  // Ends the run after the failure `error_text` of a statement or a file.
  [[noreturn]] void Fail(std::string_view error_text);
  // Ends the run at once, reporting only `reason`: a temporary file that
  // cannot even be created.
  [[noreturn]] void Abort(std::string_view reason);

 protected:
  enum class Ending { kFailure, kAbort };
  // Reports `text` as `ending` says and ends the process; never returns.
  virtual void EndRun(Ending ending, std::string_view text) = 0;
};

constexpr std::size_t kSqlQueueCapacity = 200000;

// The error text of a failed statement `sql`; a load refused for want of the
// FILE privilege says so and names the statement.
std::string DescribeFailure(const sqlclient::Error& error, std::string_view sql);

// Writer threads that execute complete SQL statements, each on its own
// connection, in no order relative to each other, and the statements kept
// for the very end of the run.
class SqlWriters {
 public:
  // `sink` must outlive the writers.
  explicit SqlWriters(Sink& sink, std::size_t queue_capacity = kSqlQueueCapacity);
  SqlWriters(const SqlWriters&) = delete;
  SqlWriters& operator=(const SqlWriters&) = delete;
  // Stops the writers that still run (see Stop).
  ~SqlWriters();

  // Starts `how_many_threads` writers. A failed statement goes to
  // Sink::Fail, described by DescribeFailure; each executed one to
  // Sink::StatementDone. Returns at once. Main thread only.
  void Start(int how_many_threads);

  // Counts the statement queued (Sink::StatementQueued), then queues it,
  // blocking while the queue is full. Thread-safe; not after Stop.
  void Put(std::string sql);

  // Appends a statement that runs only at the very end, in insertion order.
  // Not thread-safe: only one module thread adds, and Finish reads the list
  // only after every module thread has finished.
  void AddFinalSql(std::string sql);

  // Executes the final statements on one connection in the order added,
  // skipping empty ones; the first failure goes to Sink::Fail. Then empties
  // the list. Main thread, after the end of the run.
  void Finish();

  // Closes the queue, lets the writers finish what is queued and waits for
  // them to end. Main thread, once the run is over.
  void Stop();

  // "_temp<n>", n counting up from 2 over the writers' life, for the
  // names of temporary files. Thread-safe.
  std::string NextFileNumber();

  Sink& sink() const { return sink_; }

 private:
  void Write();

  Sink& sink_;
  common::BoundedQueue<std::string> queue_;
  std::vector<std::string> final_sql_;
  std::vector<std::thread> threads_;
  std::atomic<std::int64_t> file_number_{1};
};

}  // namespace sqlutility

#endif  // GENERATORS_SQLUTILITY_WRITEOUTPUT_WRITEOUTPUT_H_
