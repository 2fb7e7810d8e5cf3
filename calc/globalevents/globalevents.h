#ifndef CALC_GLOBALEVENTS_GLOBALEVENTS_H_
#define CALC_GLOBALEVENTS_GLOBALEVENTS_H_

#include <cstdint>

// Counters of outstanding work in the calculator's two streams (emission
// blocks and activity blocks) and the event that tells the driver when all of
// it is done. Every operation is thread-safe and lock-free except the sending
// of an event, which takes a short lock.
//
// Counting rule that every caller obeys: work is counted at its next stage
// before it is uncounted at its current stage, so the counters can only all be
// at zero when the run is really over.
namespace globalevents {

// Registers the two file readers (emission and activity).
void SetReadingStarted();
// Registers one more producer of emission blocks.
void SetReadingStartedJustRates();

// Each *Done lowers its outstanding count, then sends an event when nothing
// is outstanding any more.
void ZWOReadDone();
void ZWOBlockCreated();
void ZWOBlockDone();
// As `count` calls of ZWOBlockCreated and of ZWOBlockDone.
void ZWOBlocksCreated(std::int64_t count);
void ZWOBlocksDone(std::int64_t count);
void ZWOWriteStarted();
// Count `count` blocks as written (all their lines are in the files).
void ZWOWritesDone(std::int64_t count);
void ZWOActivityReadDone();
void ZWOActivityBlockCreated();
void ZWOActivityBlockDone();
void ZWOActivityWriteStarted();
void ZWOActivityWritesDone(std::int64_t count);

// True when all six outstanding counts are at most zero.
bool IsDone();

// Takes the next event, waiting until there is one: first the one pending
// from the start of the run, then those sent by the *Done calls. Meant for the
// driver's thread alone.
void WaitForEvent();

// Prints the two lines of monotonic counters to standard output.
void PrintCounts();

}  // namespace globalevents

#endif  // CALC_GLOBALEVENTS_GLOBALEVENTS_H_
