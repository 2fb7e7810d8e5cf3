#ifndef CALC_TALLIER_DRIVER_H_
#define CALC_TALLIER_DRIVER_H_

// The calculator's run: reads the module list and the tables of the working
// directory, starts the readers, the chain of needed calculators and the
// writers, waits until every block is written, closes the outputs and prints
// the summary. All console output goes to standard output.
#include "common/file_system.h"

namespace tallier {

// Runs the calculator in the current working directory and returns the exit
// status: 0, or 1 when another run holds the directory's lock file
// "tallier.lock" (then no other file is touched). The output files are
// written through `files`; one that fails ends the process with status 1 (see
// zwo::StartWriting). Worker threads stay blocked on their queues when it
// returns; the caller ends the process. Call once per process.
int Run(common::FileSystem& files);

}  // namespace tallier

#endif  // CALC_TALLIER_DRIVER_H_
