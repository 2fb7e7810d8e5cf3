/*
 * Looks up a fuel formulation and turns a miss into one console line plus nullptr, printed again
 * on every call that misses.
 */
#include "calc/zwo/chain_step.h"

#include <cinttypes>
#include <cstdio>

#include "common/find_or_null.h"

namespace zwo {

const FuelFormulation* FuelFormulationOrReport(const Tables& tables, std::int64_t fuelFormulationID) {
  if (const FuelFormulation* found = common::FindOrNull(tables.FuelFormulations, fuelFormulationID)) return found;
  std::printf("Unable to find fuel formulation  %" PRId64 "\n", fuelFormulationID);
  return nullptr;
}

}  // namespace zwo
