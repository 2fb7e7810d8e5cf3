/*
 * Counts busy module threads and unexecuted statements, and wakes the main thread when both counts
 * are 0. GeneratorDone and SqlDone lower their counter before testing IsDone, so the call that
 * ends the work sees it and sends the event.
 */
#include "generators/globalevents/globalevents.h"

#include <cstdio>

namespace globalevents {

void EventBoard::GeneratorStarting() { generator_busy_.fetch_add(1); }

void EventBoard::GeneratorDone() {
  generator_busy_.fetch_sub(1);
  // Two threads finishing together may both see 0 and both send an event; the spare one just stays
  // pending.
  if (IsDone()) events_.Add(1);
}

void EventBoard::SqlStarting() {
  const std::int64_t pending = pending_sql_.fetch_add(1) + 1;
  total_sql_.fetch_add(1);
  std::int64_t max_pending = max_pending_sql_.load();
  // A failed exchange reloads max_pending, so the loop also ends when another thread has stored a
  // higher value: with 5 pending, a maximum of 3 is replaced, one of 7 stays.
  while (pending > max_pending && !max_pending_sql_.compare_exchange_weak(max_pending, pending)) {
  }
}

void EventBoard::SqlDone() {
  pending_sql_.fetch_sub(1);
  if (IsDone()) events_.Add(1);
}

bool EventBoard::IsDone() const {
  // Busy first: pending can only rise while a module thread is still busy.
  return generator_busy_.load() == 0 && pending_sql_.load() == 0;
}

void EventBoard::WaitForEvent() { events_.Take(); }

std::int64_t EventBoard::PendingEvents() const { return events_.Count(); }

CounterValues EventBoard::Counts() const {
  CounterValues values;
  values.generator_busy = generator_busy_.load();
  values.pending_sql = pending_sql_.load();
  values.total_sql = total_sql_.load();
  values.max_pending_sql = max_pending_sql_.load();
  return values;
}

std::string EventBoard::CountsText() const {
  const CounterValues values = Counts();
  return "GeneratorBusyCount: " + std::to_string(values.generator_busy) +
         "\nPendingSqlCount: " + std::to_string(values.pending_sql) +
         ", TotalSqlCount: " + std::to_string(values.total_sql) +
         ", MaxPendingSqlCount: " + std::to_string(values.max_pending_sql) + "\n";
}

EventBoard& Board() {
  static EventBoard board;
  return board;
}

void PrintCounts() {
  const std::string text = Board().CountsText();
  std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace globalevents
