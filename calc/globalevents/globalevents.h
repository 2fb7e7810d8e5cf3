#ifndef CALC_GLOBALEVENTS_GLOBALEVENTS_H_
#define CALC_GLOBALEVENTS_GLOBALEVENTS_H_

#include <cstdint>
#include <string>

// Counters of outstanding work in the calculator's two streams (emission
// blocks and activity blocks) and the event queue that tells the driver when
// all of it is done. Every operation is thread-safe and lock-free except the
// posting of "IsDone", which may wait for room in the event queue.
//
// Counting rule that every caller obeys: work is counted at its next stage
// before it is uncounted at its current stage, so the counters can only all be
// at zero when the run is really over.
namespace globalevents {

// Registers the two file readers (emission and activity).
void SetReadingStarted();
// Registers one more producer of emission blocks.
void SetReadingStartedJustRates();

// Each *Done lowers its outstanding count, then posts "IsDone" when nothing is
// outstanding any more.
void ZWOReadDone();
void ZWOBlockCreated();
void ZWOBlockDone();
// As `count` calls of ZWOBlockCreated and of ZWOBlockDone.
void ZWOBlocksCreated(std::int64_t count);
void ZWOBlocksDone(std::int64_t count);
void ZWOWriteStarted();
void ZWOWriteDone();
void ZWOActivityReadDone();
void ZWOActivityBlockCreated();
void ZWOActivityBlockDone();
void ZWOActivityWriteStarted();
void ZWOActivityWriteDone();

// True when all six outstanding counts are at most zero.
bool IsDone();

// Takes the next event word ("EventsStarted" first, then only "IsDone"),
// waiting until there is one. Meant for the driver's thread alone.
std::string Get();

// Prints the two lines of monotonic counters to standard output.
void PrintCounts();

}  // namespace globalevents

#endif  // CALC_GLOBALEVENTS_GLOBALEVENTS_H_
