#ifndef CALC_TALLIER_BLOCK_BUDGET_H_
#define CALC_TALLIER_BLOCK_BUDGET_H_

#include <cstdint>

#include "calc/tallier/module_switches.h"

namespace tallier {

// How many blocks may exist at once: 2000 divided by the work each needed
// calculator multiplies per block (air toxics 2, HC speciation 1, nonroad HC
// speciation 1, nonroad air toxics 4, non-HAP TOG 1, on a base of 1 without
// air toxics; times 1.25 in fuel subtype mode), truncated, at least 100.
std::int64_t HowManyBlocksAllowed(const ModuleSwitches& switches);

}  // namespace tallier

#endif  // CALC_TALLIER_BLOCK_BUDGET_H_
