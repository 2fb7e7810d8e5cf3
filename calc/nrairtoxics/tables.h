#ifndef CALC_NRAIRTOXICS_TABLES_H_
#define CALC_NRAIRTOXICS_TABLES_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "common/hash_table.h"

// The setup tables of the nonroad air toxics and non-HAP TOG calculators: a
// value read from a folder at start-up, then shared read-only by the steps'
// threads.
// The horsepower category is one byte, the first character of the category
// field, as in zwo::Tables::NRHPCategory.
namespace nrairtoxics {

struct NRATRatioKey {
  std::int64_t processID = 0;
  std::int64_t engTechID = 0;
  std::int64_t fuelSubTypeID = 0;
  char nrHPCategory = 0;
  auto Fields() const { return std::tie(processID, engTechID, fuelSubTypeID, nrHPCategory); }
  bool operator==(const NRATRatioKey&) const = default;
};

struct NRProcFuelEngHPKey {
  std::int64_t processID = 0;
  std::int64_t fuelTypeID = 0;
  std::int64_t engTechID = 0;
  char nrHPCategory = 0;
  auto Fields() const { return std::tie(processID, fuelTypeID, engTechID, nrHPCategory); }
  bool operator==(const NRProcFuelEngHPKey&) const = default;
};

// An output pollutant, its pollutant-process (pollutantID * 100 + the key's
// processID) and its ratio or emission rate.
struct NRProcFuelEngHPDetail {
  std::int64_t pollutantID = 0;
  std::int64_t polProcessID = 0;
  double atRatio = 0;
};
using NRATRatioDetail = NRProcFuelEngHPDetail;

using NRProcFuelEngHPTable = common::HashTable<NRProcFuelEngHPKey, std::vector<NRProcFuelEngHPDetail>>;
using ProcessSet = std::unordered_set<std::int64_t>;

struct Tables {
  common::HashTable<NRATRatioKey, std::vector<NRATRatioDetail>> NRATRatio;
  NRProcFuelEngHPTable NRPAHGasRatio;
  NRProcFuelEngHPTable NRPAHParticleRatio;
  NRProcFuelEngHPTable NRDioxinEmissionRate;
  NRProcFuelEngHPTable NRMetalEmissionRate;
  // The processes that occur in the table of the same name.
  ProcessSet NRATRatioProcesses;
  ProcessSet NRPAHGasRatioProcesses;
  ProcessSet NRPAHParticleRatioProcesses;
  ProcessSet NRDioxinEmissionRateProcesses;
  ProcessSet NRMetalEmissionRateProcesses;
  // The pollutants that non-HAP TOG subtracts from pollutant 80.
  std::unordered_set<std::int64_t> NRIntegratedSpecies;
};

// Reads the six setup files of the folder `dir` that exist into `tables`,
// empty on entry, in a fixed order, and prints after each (also when it is
// missing) a "Sizes: ..." line with the numbers of keys. A ratio line with an
// empty or NULL category has no category byte and is skipped. Runs on the
// calling thread.
void ReadTables(const std::filesystem::path& dir, Tables& tables);

// Prints "NRAirToxics finished reading setup files.".
void FinishSetup();

}  // namespace nrairtoxics

#endif  // CALC_NRAIRTOXICS_TABLES_H_
