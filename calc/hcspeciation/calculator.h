#ifndef CALC_HCSPECIATION_CALCULATOR_H_
#define CALC_HCSPECIATION_CALCULATOR_H_

#include <memory>
#include <utility>

#include "calc/hcspeciation/tables.h"
#include "calc/zwo/blocks.h"
#include "calc/zwo/chain_step.h"
#include "calc/zwo/zworeader/tables.h"

// The onroad hydrocarbon speciation step of the chain. From every fuel block
// of total hydrocarbons (pollutant 1), and of its companion 10001 for fuel
// subtypes 50 to 52 on processes 1 and 2 of fuel type 5 from model year
// 2001, it derives per fuel formulation methane (5), the non-methane remainder
// (79, or 10079 for the companion), pollutants 80 and 87 from the remainder by
// oxygenate-dependent speciation factors, and 86 = 80 + 5; only the
// pollutant-processes in NeededPolProcessIDs. Each derived pollutant is one
// new fuel block appended after the block's incoming ones.
namespace hcspeciation {

// The work of one thread: appends to `block` what its fuel blocks present on
// arrival derive. Reads the setup and fuel tables; holds per-thread working
// state, so one Speciator per thread. Shares `tables` and the run's
// `zwoTables`, which it keeps alive and only reads.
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

}  // namespace hcspeciation

#endif  // CALC_HCSPECIATION_CALCULATOR_H_
