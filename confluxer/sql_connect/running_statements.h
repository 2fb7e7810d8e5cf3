#ifndef CONFLUXER_SQL_CONNECT_RUNNING_STATEMENTS_H_
#define CONFLUXER_SQL_CONNECT_RUNNING_STATEMENTS_H_

#include <cstddef>
#include <string>

#include "common/sqlclient/registry.h"
#include "confluxer/sql_connect/connect.h"

namespace sql_connect {

// The server ids of the connections whose statement runs on the server now,
// so that an interruption can stop them. Process-wide, never destroyed;
// thread-safe.
sqlclient::ConnectionRegistry& RunningStatements();

// Stops the run when the process is asked to (common::WatchInterrupts): at the
// first request it records it (utils::RecordInterrupt), writes "stopping: N
// statements running; Ctrl-C again to quit now" to the console log and has
// the server at conn.Cfg stop every running statement (KILL QUERY), and again
// every half second for statements still running, so that the flow's
// statements fail at once and the run ends through its interruption path. A
// second request ends the process at once.
//
// Create one, on the main thread, when a run starts and before any other
// thread does. `conn` must outlive it; the destructor ends the rounds,
// waiting for one under way, so that a request arriving later touches
// nothing of the run.
class InterruptWatch {
 public:
  explicit InterruptWatch(const Connect& conn);
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

 private:
  struct State;
  State* const state_;  // shared with the handler, which may outlive this
};

// The console line that acknowledges an interruption with `running`
// statements on the server.
std::string StoppingText(std::size_t running);

}  // namespace sql_connect

#endif  // CONFLUXER_SQL_CONNECT_RUNNING_STATEMENTS_H_
