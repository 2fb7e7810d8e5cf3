#ifndef CALC_ZWO_CHAIN_STEP_H_
#define CALC_ZWO_CHAIN_STEP_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "calc/zwo/blocks.h"
#include "calc/zwo/zworeader/tables.h"
#include "common/detach.h"

// What the calculators of the chain share: their worker threads and the fuel
// blocks they derive from each incoming fuel block.
namespace zwo {

// Starts `threads` worker threads of a chain step and returns at once. Each
// thread makes its own processor with `makeProcessor()` (its working state)
// and then, for the rest of the run, takes a block from `in`, calls the
// processor on it and puts the same block into `out`. A thread ends only when
// `in` is closed and drained. Both queues must outlive the threads. The
// threads are never joined and may first run when the run is already over, so
// `makeProcessor` and the processor hold what they read (the tables by shared
// pointer): the tables outlive every worker by construction.
template <typename MakeProcessor>
void StartBlockWorkers(int threads, BlockQueue& in, BlockQueue& out, MakeProcessor makeProcessor) {
  for (int i = 0; i < threads; ++i) {
    common::Detach(std::thread([&in, &out, makeProcessor] {
      auto processor = makeProcessor();
      for (;;) {
        std::optional<std::unique_ptr<ZWOBlock>> block = in.Take();
        if (!block) return;
        processor(**block);
        out.Put(std::move(*block));
      }
    }));
  }
}

// The fuel blocks a step derives from one incoming fuel block, each under its
// pollutant-process identifier, kept in the order they were made. One per
// worker thread, reused for every incoming fuel block; not thread-safe.
class DerivedFuelBlocks {
 public:
  // The fuel block made for `polProcessID`; on first use, made from `source`
  // with block.NewFuelBlock (same key, a spare emission list of `block`),
  // then given `pollutantID`, `processID` and `polProcessID`. The reference
  // is valid until the next call or MoveTo.
  FuelBlock& FindOrMake(std::int64_t polProcessID, std::int64_t pollutantID, std::int64_t processID, ZWOBlock& block,
                        const FuelBlock& source) {
    for (std::size_t i = 0; i < ids_.size(); ++i) {
      if (ids_[i] == polProcessID) return made_[i];
    }
    FuelBlock& made = made_.emplace_back(block.NewFuelBlock(&source));
    made.Key.PollutantID = pollutantID;
    made.Key.ProcessID = processID;
    made.Key.PolProcessID = polProcessID;
    ids_.push_back(polProcessID);
    return made;
  }

  // Appends the fuel blocks made so far to `block`, in the order made, and
  // forgets them. References to fuel blocks of `block` may be invalidated.
  void MoveTo(ZWOBlock& block) {
    for (FuelBlock& made : made_) block.AddFuelBlock(std::move(made));
    made_.clear();
    ids_.clear();
  }

 private:
  std::vector<std::int64_t> ids_;
  std::vector<FuelBlock> made_;
};

// The entry of tables.FuelFormulations for `fuelFormulationID`, or nullptr
// after printing "Unable to find fuel formulation  <id>" (the text, a space,
// the identifier). Thread-safe: the tables are only read.
const FuelFormulation* FuelFormulationOrReport(const Tables& tables, std::int64_t fuelFormulationID);

}  // namespace zwo

#endif  // CALC_ZWO_CHAIN_STEP_H_
