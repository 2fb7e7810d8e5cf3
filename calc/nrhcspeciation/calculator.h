#ifndef CALC_NRHCSPECIATION_CALCULATOR_H_
#define CALC_NRHCSPECIATION_CALCULATOR_H_

#include <memory>
#include <utility>

#include "calc/nrhcspeciation/tables.h"
#include "calc/zwo/blocks.h"
#include "calc/zwo/chain_step.h"
#include "calc/zwo/zworeader/tables.h"

// The nonroad hydrocarbon speciation step of the chain. From every fuel block
// of total hydrocarbons (pollutant 1) it derives per fuel formulation methane
// (5) and the non-methane remainder (79) by the ratio of its process, engine
// technology, fuel subtype and horsepower category, pollutants 80 and 87 from
// the remainder by one speciation constant each, and 86 = 80 + 5; only the
// pollutant-processes in NeededPolProcessIDs. Each derived pollutant is one
// new fuel block appended after the block's incoming ones.
namespace nrhcspeciation {

// The work of one thread: appends to `block` what its fuel blocks present on
// arrival derive, printing one line per emission whose formulation or methane
// ratio is missing. Holds per-thread working state: one per thread. Shares
// `tables`, which it keeps alive and only reads.
class Speciator {
 public:
  Speciator(std::shared_ptr<const Tables> tables, std::shared_ptr<const zwo::Tables> zwoTables)
      : tables_(std::move(tables)), zwo_(std::move(zwoTables)) {}
  void operator()(zwo::ZWOBlock& block);

 private:
  std::shared_ptr<const Tables> tables_;
  std::shared_ptr<const zwo::Tables> zwo_;
  zwo::DerivedFuelBlocks derived_;
};

}  // namespace nrhcspeciation

#endif  // CALC_NRHCSPECIATION_CALCULATOR_H_
