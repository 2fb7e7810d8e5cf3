#ifndef CALC_AIRTOXICS_CALCULATOR_H_
#define CALC_AIRTOXICS_CALCULATOR_H_

#include <memory>
#include <utility>

#include "calc/airtoxics/tables.h"
#include "calc/zwo/blocks.h"
#include "calc/zwo/chain_step.h"

// The onroad air toxics step of the chain. From every fuel block it derives
// toxic pollutants by ratios to their parent: minor HAP and gaseous PAH from
// pollutant 87, particulate PAH from pollutant 111, and the three chained-ratio
// families keyed by the parent's pollutant-process. Each rule runs only when
// its "ATC_" module is named and its table is not empty. Outputs of one
// incoming fuel block that share a pollutant-process share one new fuel block,
// appended after the block's incoming ones.
namespace airtoxics {

// The work of one thread: appends to `block` what its fuel blocks present on
// arrival derive. Holds per-thread working state, so one Calculator per
// thread.
class Calculator {
 public:
  // Which rules are asked for; a rule runs only when its table is not empty.
  struct Rules {
    bool minorHAP = false;     // ATC_UseMinorHAPRatio
    bool pahGas = false;       // ATC_UsePAHGasRatio
    bool pahParticle = false;  // ATC_UsePAHParticleRatio
    bool gas1 = false;         // ATC_UseATRatioGas1
    bool gas2 = false;         // ATC_UseATRatioGas2
    bool nonGas = false;       // ATC_UseATRatioNonGas
  };
  // The rules named in the module list.
  static Rules RulesOfModules();
  // The rules of `asked` whose tables in `tables` are not empty.
  static Rules InEffect(const Rules& asked, const Tables& tables);

  // A calculator applying the rules `inEffect` (see InEffect) with `tables`,
  // which it keeps alive and only reads.
  Calculator(std::shared_ptr<const Tables> tables, const Rules& inEffect) : tables_(std::move(tables)), on_(inEffect) {}
  void operator()(zwo::ZWOBlock& block);

 private:
  std::shared_ptr<const Tables> tables_;
  Rules on_;
  zwo::DerivedFuelBlocks derived_;
};

}  // namespace airtoxics

#endif  // CALC_AIRTOXICS_CALCULATOR_H_
