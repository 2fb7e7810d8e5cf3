#ifndef CALC_NRAIRTOXICS_CALCULATOR_H_
#define CALC_NRAIRTOXICS_CALCULATOR_H_

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "calc/nrairtoxics/tables.h"
#include "calc/zwo/blocks.h"
#include "calc/zwo/chain_step.h"
#include "calc/zwo/zworeader/tables.h"

// Two steps of the chain for nonroad equipment. Both append new fuel blocks
// after the block's incoming ones and leave those unchanged.
//
// Nonroad air toxics derives, for the pollutant-processes the run needs,
// toxics and gaseous PAH from pollutant 87, particulate PAH from pollutant
// 110, and dioxins and metals from pollutant 99 of process 1 (with the
// gallons factor of the fuel type), by ratios of process, fuel, engine
// technology and horsepower category.
//
// Non-HAP TOG makes pollutant 88 of each process the run needs it for: one
// fuel block per incoming fuel block of pollutant 80 (values as they are) or of
// an integrated species (values negated), so that the pollutant 88 records of
// a key add up to 80 less the integrated species.
namespace nrairtoxics {

// The factor that turns dioxin and metal emission rates of a fuel type into
// the units of pollutant 99: 1 for fuel types without one.
double GallonsFactor(std::int64_t fuelTypeID);

// The work of one air toxics thread: appends to `block` what its fuel blocks
// present on arrival derive. Holds per-thread working state: one per thread.
// Shares `tables` and the run's `zwoTables`, which it keeps alive
// and only reads.
class Calculator {
 public:
  Calculator(std::shared_ptr<const Tables> tables, std::shared_ptr<const zwo::Tables> zwoTables)
      : tables_(std::move(tables)), zwo_(std::move(zwoTables)) {}
  void operator()(zwo::ZWOBlock& block);

 private:
  std::shared_ptr<const Tables> tables_;
  std::shared_ptr<const zwo::Tables> zwo_;
  zwo::DerivedFuelBlocks derived_;
  // The outputs of one emission by pollutant; a later one replaces an earlier.
  std::vector<std::pair<std::int64_t, zwo::ZWOEmission>> outputs_;
};

// The work of one non-HAP TOG thread, as Calculator.
class NonHAPTOGCalculator {
 public:
  NonHAPTOGCalculator(std::shared_ptr<const Tables> tables, std::shared_ptr<const zwo::Tables> zwoTables)
      : tables_(std::move(tables)), zwo_(std::move(zwoTables)) {}
  void operator()(zwo::ZWOBlock& block);

 private:
  std::shared_ptr<const Tables> tables_;
  std::shared_ptr<const zwo::Tables> zwo_;
  zwo::DerivedFuelBlocks derived_;
};

}  // namespace nrairtoxics

#endif  // CALC_NRAIRTOXICS_CALCULATOR_H_
