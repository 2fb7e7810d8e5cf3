#ifndef CALC_NRHCSPECIATION_TABLES_H_
#define CALC_NRHCSPECIATION_TABLES_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <tuple>

#include "common/hash_table.h"

// The setup tables of the nonroad hydrocarbon speciation calculator: a value
// read from a folder at start-up, then shared read-only by the step's threads. The
// horsepower category is one byte, the first character of the category field,
// as in zwo::Tables::NRHPCategory.
namespace nrhcspeciation {

struct methaneTHCRatioKey {
  std::int64_t processID = 0;
  std::int64_t engTechID = 0;
  std::int64_t fuelSubTypeID = 0;
  char nrHPCategory = 0;
  auto Fields() const { return std::tie(processID, engTechID, fuelSubTypeID, nrHPCategory); }
  bool operator==(const methaneTHCRatioKey&) const = default;
};

struct methaneTHCRatioDetail {
  double CH4THCRatio = 0;
};

struct NRHCSpeciationKey {
  std::int64_t pollutantID = 0;
  std::int64_t processID = 0;
  std::int64_t engTechID = 0;
  std::int64_t fuelSubTypeID = 0;
  char nrHPCategory = 0;
  auto Fields() const { return std::tie(pollutantID, processID, engTechID, fuelSubTypeID, nrHPCategory); }
  bool operator==(const NRHCSpeciationKey&) const = default;
};

struct HCSpeciationDetail {
  double speciationConstant = 0;
};

struct Tables {
  common::HashTable<methaneTHCRatioKey, methaneTHCRatioDetail> methaneTHCRatio;
  common::HashTable<NRHCSpeciationKey, HCSpeciationDetail> HCSpeciation;
};

// Reads "nrmethanethcratio" and "nrhcspeciation" of the folder `dir` into
// `tables`, empty on entry (a missing file prints the
// open-failure message and leaves its table empty). A line with an empty or
// NULL category has no category byte and is skipped. A later line replaces an
// earlier one of the same key; in HCSpeciation each replacement first prints
// "HCSpeciation[ <key> ] already populated with  <old>  instead of  <new>",
// the category as its byte value. Runs on the calling thread.
void ReadTables(const std::filesystem::path& dir, Tables& tables);

// Prints "NRHCSpeciation finished reading setup files.".
void FinishSetup();

}  // namespace nrhcspeciation

#endif  // CALC_NRHCSPECIATION_TABLES_H_
