#ifndef CALC_ZWO_ZWOREADER_ZWOREADER_H_
#define CALC_ZWO_ZWOREADER_ZWOREADER_H_

#include <memory>
#include <string>

#include "calc/zwo/blocks.h"
#include "calc/zwo/zworeader/tables.h"

// Readers of the worker output files. Each file is read by one reader thread
// that gathers its non-empty lines into sets of 25 and five parser threads that
// turn each set into one block (one fuel block per line of at least the needed
// fields, its values split by the fuel supply) and put it into the pipeline.
namespace zwo {

// Starts reading `fileName` into `queue` and returns. The reader thread shares
// `tables` and keeps them alive; its parsers are joined before it lets go.
// `queue` must outlive the process's threads. The blocks are counted with
// ZWOBlockCreated and the end of the file with ZWOReadDone; a missing file
// prints the open-failure message.
void StartReading(const std::string& fileName, std::shared_ptr<const Tables> tables, BlockQueue& queue);

// Starts reading the activity file `fileName` into `queue` and returns, as
// StartReading. A missing file is silent.
void StartReadingActivity(const std::string& fileName, std::shared_ptr<const Tables> tables,
                          ActivityBlockQueue& queue);

// Prints one line counting the non-empty lines of the two files that were
// skipped for having too few fields. Only once every block has been created.
void PrintShortLineCounts();

}  // namespace zwo

#endif  // CALC_ZWO_ZWOREADER_ZWOREADER_H_
