#ifndef CALC_ZWO_WRITER_H_
#define CALC_ZWO_WRITER_H_

#include <string>

#include "calc/zwo/blocks.h"
#include "common/file_system.h"

// The end of the pipeline: per stream, end-of-chain threads that take each
// block from the last calculator's queue, format its new lines into a text
// shared by several blocks and recycle it, and one writer thread that copies
// finished texts into the output files. Lines of one fuel block stay
// together; blocks appear in the order their texts reach the writer. The
// queues passed in must outlive the process's threads.
namespace zwo {

// Creates the output file `fileName`, "newbaserateoutput" and, when `detail`
// is set, `fileName` + "_detail" in `files`, then starts the writer thread
// and 3 end-of-chain threads on `chainEnd`, which for the rest of the run
// count each block taken as being written before counting it done in the
// pipeline. Call once. A file that cannot be created, written, closed or
// renamed, here or later, prints "Unable to <step> the file <file>: <reason>"
// and ends the process with status 1. `files` must outlive the process's
// threads.
void StartWriting(common::FileSystem& files, const std::string& fileName, BlockQueue& chainEnd, bool detail);

// Creates the activity output file and starts its writer and end-of-chain
// threads on `chainEnd`. Call once.
void StartActivityWriting(common::FileSystem& files, const std::string& fileName, ActivityBlockQueue& chainEnd);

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
