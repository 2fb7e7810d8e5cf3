#ifndef GENERATORS_GLOBALEVENTS_GLOBALEVENTS_H_
#define GENERATORS_GLOBALEVENTS_GLOBALEVENTS_H_

#include <atomic>
#include <cstdint>
#include <string>

#include "common/bounded_queue.h"

namespace globalevents {

struct CounterValues {
  std::int64_t generator_busy = 0;   // module threads started and not yet finished
  std::int64_t pending_sql = 0;      // statements queued and not yet executed
  std::int64_t total_sql = 0;        // statements ever queued
  std::int64_t max_pending_sql = 0;  // highest pending_sql seen
};

// The counters of outstanding work and the event queue that wakes the main
// thread when the last of them falls to 0. Thread-safe; every counter update is
// a sequentially consistent atomic operation.
class EventBoard {
 public:
  static constexpr std::size_t kEventCapacity = 25000;

  // Starts with "EventsStarted" on the event queue.
  EventBoard();

  // A module entry point calls this on the main thread just before starting
  // each module thread.
  void GeneratorStarting();
  // A module thread's very last action; sends "GeneratorDone" when nothing is
  // left outstanding.
  void GeneratorDone();
  // A producer calls this just before it places one statement on the SQL queue.
  void SqlStarting();
  // A writer calls this after each statement it executed; sends "SqlDone" when
  // nothing is left outstanding.
  void SqlDone();
  // True when no module thread is busy and no statement is pending.
  bool IsDone() const;

  // Places a message on the event queue, blocking while it is full.
  void Send(std::string message);
  // Takes one message, blocking while there is none.
  std::string Get();

  CounterValues Counts() const;
  // "GeneratorBusyCount: %d\nPendingSqlCount: %d, TotalSqlCount: %d, MaxPendingSqlCount: %d\n"
  std::string CountsText() const;

 private:
  std::atomic<std::int64_t> generator_busy_{0};
  std::atomic<std::int64_t> pending_sql_{0};
  std::atomic<std::int64_t> total_sql_{0};
  std::atomic<std::int64_t> max_pending_sql_{0};
  common::BoundedQueue<std::string> events_{kEventCapacity};
};

// The process-wide board shared by the driver, the modules and the SQL writer.
EventBoard& Board();

// Prints Board().CountsText() to standard output.
void PrintCounts();

}  // namespace globalevents

#endif  // GENERATORS_GLOBALEVENTS_GLOBALEVENTS_H_
