#include "calc/zwo/chain_step.h"

#include <cinttypes>
#include <cstdio>

namespace zwo {

const FuelFormulation* FuelFormulationOrReport(const Tables& tables, std::int64_t fuelFormulationID) {
  const auto found = tables.FuelFormulations.find(fuelFormulationID);
  if (found != tables.FuelFormulations.end()) return &found->second;
  std::printf("Unable to find fuel formulation  %" PRId64 "\n", fuelFormulationID);
  return nullptr;
}

}  // namespace zwo
