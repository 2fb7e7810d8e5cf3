#ifndef CONFLUXER_SQL_CONNECT_RUNNING_STATEMENTS_H_
#define CONFLUXER_SQL_CONNECT_RUNNING_STATEMENTS_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "common/sqlclient/connection.h"

namespace sql_connect {

// The statements running on the server now, by the server's id of their
// connection, so that an interruption can stop them. Process-wide;
// thread-safe.
class RunningStatements {
 public:
  static RunningStatements& Process();

  // Records that a statement runs on connection `id` of the server at
  // `endpoint` until the matching Remove.
  void Add(std::uint64_t id, const sqlclient::Endpoint& endpoint);
  void Remove(std::uint64_t id);

  // The running statements: connection id -> where that connection goes.
  std::map<std::uint64_t, sqlclient::Endpoint> Snapshot() const;

 private:
  mutable std::mutex mu_;
  std::map<std::uint64_t, sqlclient::Endpoint> running_;
};

// Watches, on a thread of its own, for the interruption that
// utils::InstallInterruptHandlers records. At the first signal it writes
// "stopping: N statements running; Ctrl-C again to quit now" to the console
// log and has the server stop every running statement (KILL QUERY, sent on a
// connection of its own), and again every half second for statements still
// running, so that the flow's statements fail at once and the run ends
// through its interruption path. The destructor ends the watch and waits for
// the thread. Create at most one, on the main thread.
class InterruptWatch {
 public:
  InterruptWatch();
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

 private:
  void Watch();

  std::mutex mu_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

// The console line that acknowledges an interruption with `running`
// statements on the server.
std::string StoppingText(std::size_t running);

}  // namespace sql_connect

#endif  // CONFLUXER_SQL_CONNECT_RUNNING_STATEMENTS_H_
