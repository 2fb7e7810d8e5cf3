#ifndef CALC_ZWO_WRITER_H_
#define CALC_ZWO_WRITER_H_

#include <string>

#include "calc/zwo/blocks.h"
#include "common/file_system.h"

// The end of the pipeline: end-of-chain threads that move blocks from the
// last calculator's queue to the writer, and one writer thread per stream that
// appends the new lines of each block to the output files and releases it.
// The queues passed in must outlive the process's threads.
namespace zwo {

// Starts 3 threads that, for the rest of the run, move each block from
// `chainEnd` to `writeQueue`, counting it as being written before counting it
// done in the pipeline.
void EndOfChain(BlockQueue& chainEnd, BlockQueue& writeQueue);
void EndOfActivityChain(ActivityBlockQueue& chainEnd, ActivityBlockQueue& writeQueue);

// Creates the output file `fileName`, "newbaserateoutput" and, when `detail`
// is set, `fileName` + "_detail" in `files`, then starts the writer thread on
// `writeQueue`. Call once. A file that cannot be created, written, closed or
// renamed, here or later, prints "Unable to <step> the file <file>: <reason>"
// and ends the process with status 1. `files` must outlive the process's
// threads.
void StartWriting(common::FileSystem& files, const std::string& fileName, BlockQueue& writeQueue, bool detail);

// Creates the activity output file and starts its writer thread. Call once.
void StartActivityWriting(common::FileSystem& files, const std::string& fileName, ActivityBlockQueue& writeQueue);

// Write out, flush and close the files of a stream and print its line counts.
// Only once the event counters show that every block has been written, on the
// driver's thread. The files are still under their temporary names.
void FinishWriting();
void FinishActivityWriting();

// After both finish operations: every output file takes its name, replacing
// the previous run's, so that no output is replaced before all are complete.
void PublishOutputs();

}  // namespace zwo

#endif  // CALC_ZWO_WRITER_H_
