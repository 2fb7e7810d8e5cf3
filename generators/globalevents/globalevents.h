#ifndef GENERATORS_GLOBALEVENTS_GLOBALEVENTS_H_
#define GENERATORS_GLOBALEVENTS_GLOBALEVENTS_H_

#include <atomic>
#include <cstdint>
#include <string>

#include "common/count_event.h"

namespace globalevents {

struct CounterValues {
  std::int64_t generator_busy = 0;   // module threads started and not yet finished
  std::int64_t pending_sql = 0;      // statements queued and not yet executed
  std::int64_t total_sql = 0;        // statements ever queued
  std::int64_t max_pending_sql = 0;  // highest pending_sql seen
};

// The counters of outstanding work and the event that wakes the main thread
// when the last of them falls to 0. An event only wakes: the counters decide.
// Thread-safe; every counter update is a sequentially consistent atomic
// operation.
class EventBoard {
 public:
  // Starts with one event pending, so that a run counts at least one.
  EventBoard() = default;

  // A module entry point calls this on the main thread just before starting
  // each module thread.
  void GeneratorStarting();
  // A module thread's very last action; sends an event when nothing is left
  // outstanding.
  void GeneratorDone();
  // A producer calls this just before it places one statement on the SQL queue.
  void SqlStarting();
  // A writer calls this after each statement it executed; sends an event when
  // nothing is left outstanding.
  void SqlDone();
  // True when no module thread is busy and no statement is pending.
  bool IsDone() const;

  // Takes one event, blocking while there is none. Meant for the main thread.
  void WaitForEvent();
  // The events sent and not yet taken.
  std::int64_t PendingEvents() const;

  CounterValues Counts() const;
  // "GeneratorBusyCount: %d\nPendingSqlCount: %d, TotalSqlCount: %d, MaxPendingSqlCount: %d\n"
  std::string CountsText() const;

 private:
  std::atomic<std::int64_t> generator_busy_{0};
  std::atomic<std::int64_t> pending_sql_{0};
  std::atomic<std::int64_t> total_sql_{0};
  std::atomic<std::int64_t> max_pending_sql_{0};
  common::CountEvent events_{1};
};

// The process-wide board shared by the driver, the modules and the SQL writer.
EventBoard& Board();

// Prints Board().CountsText() to standard output.
void PrintCounts();

}  // namespace globalevents

#endif  // GENERATORS_GLOBALEVENTS_GLOBALEVENTS_H_
