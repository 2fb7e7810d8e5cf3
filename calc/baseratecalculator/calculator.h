#ifndef CALC_BASERATECALCULATOR_CALCULATOR_H_
#define CALC_BASERATECALCULATOR_CALCULATOR_H_

#include <filesystem>
#include <memory>

#include "calc/baseratecalculator/tables.h"
#include "calc/zwo/blocks.h"

// The frame of the base rate calculator: streams "baseratebyage" and then
// "baserate" as one-line blocks, adjusts them on worker threads, accumulates
// them by key and releases each key's entry, file after file, to the
// activity stage, which makes one block per key and puts them into the
// pipeline's input queue.
namespace baseratecalculator {

// Starts the calculator's threads (`howManyThreads` adjustment and as many
// activity threads, one weighting thread, one pipeline thread) and returns at
// once. Call once, after ReadTables and FinishSetup; the threads read the
// base rate files and "smfrsbdsummary" of the folder `dir`, share `tables`
// and keep it alive for the rest of the process; `outputBlocks` must outlive
// the process's threads. Keeps the run's read count above zero until every
// base rate has been streamed and released.
void StartCalculating(const std::filesystem::path& dir, std::shared_ptr<Tables> tables, int howManyThreads,
                      zwo::BlockQueue& outputBlocks);

}  // namespace baseratecalculator

#endif  // CALC_BASERATECALCULATOR_CALCULATOR_H_
