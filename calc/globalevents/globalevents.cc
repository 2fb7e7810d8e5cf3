/*
 * Tracks unfinished work with six atomic counts, a read, block and write count for each of two
 * streams, and wakes the driver when all have drained. Raising only adds; lowering also checks for
 * the end and may send an event. Separate totals that never fall serve the printed summary alone.
 */
#include "calc/globalevents/globalevents.h"

#include <atomic>
#include <cinttypes>
#include <cstdint>
#include <cstdio>

#include "common/count_event.h"

namespace globalevents {

namespace {

using Counter = std::atomic<std::int64_t>;

// Outstanding work, which rises and falls; IsDone looks at these six and nothing else.
Counter zwoReadCount{0};
Counter zwoInternalCount{0};
Counter zwoWriteCount{0};
Counter zwoActivityReadCount{0};
Counter zwoActivityInternalCount{0};
Counter zwoActivityWriteCount{0};

// Running totals for PrintCounts; they play no part in detecting the end.
Counter ZWOReadEndCount{0};
Counter ZWOBlockBeginCount{0};
Counter ZWOBlockEndCount{0};
Counter ZWOWriteBeginCount{0};
Counter ZWOWriteEndCount{0};
Counter ZWOActivityReadEndCount{0};
Counter ZWOActivityBlockBeginCount{0};
Counter ZWOActivityBlockEndCount{0};
Counter ZWOActivityWriteBeginCount{0};
Counter ZWOActivityWriteEndCount{0};

// Created on first use with the run's first event pending. Never destroyed:
// pipeline threads may still be inside it while the process exits.
common::CountEvent& events() {
  static common::CountEvent* const event = new common::CountEvent(1);
  return *event;
}

void testForEnd() {
  // Two threads that lower the last counts together may both see zero and both send an event, so
  // there can be more than one.
  if (IsDone()) events().Add(1);
}

// The monotonic counter first, then the outstanding one.
void lower(Counter& monotonic, Counter& outstanding, std::int64_t count = 1) {
  monotonic.fetch_add(count);
  // Must come before the test, or the thread finishing the last piece of work would still see it
  // outstanding and send no event.
  outstanding.fetch_sub(count);
  testForEnd();
}

void raise(Counter& monotonic, Counter& outstanding, std::int64_t count = 1) {
  monotonic.fetch_add(count);
  outstanding.fetch_add(count);
}

}  // namespace

// All counts start at zero, so IsDone is true until a reader is registered.
void SetReadingStarted() {
  zwoReadCount.fetch_add(1);
  zwoActivityReadCount.fetch_add(1);
}

// Shares the emission read count: after both registrations it stands at 2 and needs two
// ZWOReadDone calls.
void SetReadingStartedJustRates() { zwoReadCount.fetch_add(1); }

void ZWOReadDone() { lower(ZWOReadEndCount, zwoReadCount); }
void ZWOBlockCreated() { raise(ZWOBlockBeginCount, zwoInternalCount); }
void ZWOBlockDone() { lower(ZWOBlockEndCount, zwoInternalCount); }
void ZWOBlocksCreated(std::int64_t count) {
  if (count > 0) raise(ZWOBlockBeginCount, zwoInternalCount, count);
}
void ZWOBlocksDone(std::int64_t count) {
  // An empty batch must not reach lower, which could send an event though nothing finished.
  if (count > 0) lower(ZWOBlockEndCount, zwoInternalCount, count);
}
void ZWOWriteStarted() { raise(ZWOWriteBeginCount, zwoWriteCount); }
void ZWOWritesDone(std::int64_t count) {
  if (count > 0) lower(ZWOWriteEndCount, zwoWriteCount, count);
}
void ZWOActivityReadDone() { lower(ZWOActivityReadEndCount, zwoActivityReadCount); }
void ZWOActivityBlockCreated() { raise(ZWOActivityBlockBeginCount, zwoActivityInternalCount); }
void ZWOActivityBlockDone() { lower(ZWOActivityBlockEndCount, zwoActivityInternalCount); }
void ZWOActivityWriteStarted() { raise(ZWOActivityWriteBeginCount, zwoActivityWriteCount); }
void ZWOActivityWritesDone(std::int64_t count) {
  if (count > 0) lower(ZWOActivityWriteEndCount, zwoActivityWriteCount, count);
}

bool IsDone() {
  // The six loads are not one snapshot. Reading each stream in stage order means work that has
  // left a count already read was added to a later one first.
  return zwoReadCount.load() <= 0 && zwoInternalCount.load() <= 0 && zwoWriteCount.load() <= 0 &&
         zwoActivityReadCount.load() <= 0 && zwoActivityInternalCount.load() <= 0 &&
         zwoActivityWriteCount.load() <= 0;
}

void WaitForEvent() { events().Take(); }

void PrintCounts() {
  std::printf("ZWOReadEnds: %" PRId64 ",ZWOBlockBegins: %" PRId64 ",ZWOBlockEnds: %" PRId64
              ",ZWOWriteBegins: %" PRId64 ",ZWOWriteEnds: %" PRId64 "\n",
              ZWOReadEndCount.load(), ZWOBlockBeginCount.load(), ZWOBlockEndCount.load(),
              ZWOWriteBeginCount.load(), ZWOWriteEndCount.load());
  std::printf("ZWOActivityReadEnds: %" PRId64 ",ZWOActivityBlockBegins: %" PRId64
              ",ZWOActivityBlockEnds: %" PRId64 ",ZWOActivityWriteBegins: %" PRId64
              ",ZWOActivityWriteEnds: %" PRId64 "\n",
              ZWOActivityReadEndCount.load(), ZWOActivityBlockBeginCount.load(),
              ZWOActivityBlockEndCount.load(), ZWOActivityWriteBeginCount.load(),
              ZWOActivityWriteEndCount.load());
}

}  // namespace globalevents
