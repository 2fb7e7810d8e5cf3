#ifndef CALC_HCSPECIATION_TABLES_H_
#define CALC_HCSPECIATION_TABLES_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <tuple>

#include "common/hash_table.h"

// The setup tables of the onroad hydrocarbon speciation calculator: a value
// read from a folder at start-up, then shared read-only by the step's threads.
namespace hcspeciation {

struct methaneTHCRatioKey {
  std::int64_t processID = 0;
  std::int64_t fuelSubTypeID = 0;
  std::int64_t regClassID = 0;
  std::int64_t modelYearID = 0;
  auto Fields() const { return std::tie(processID, fuelSubTypeID, regClassID, modelYearID); }
  bool operator==(const methaneTHCRatioKey&) const = default;
};

struct methaneTHCRatioDetail {
  double CH4THCRatio = 0;
};

struct HCSpeciationKey {
  std::int64_t polProcessID = 0;
  std::int64_t fuelSubTypeID = 0;
  std::int64_t regClassID = 0;
  std::int64_t modelYearID = 0;
  auto Fields() const { return std::tie(polProcessID, fuelSubTypeID, regClassID, modelYearID); }
  bool operator==(const HCSpeciationKey&) const = default;
};

struct HCSpeciationDetail {
  double speciationConstant = 0;
  double oxySpeciation = 0;
};

// One key per model year of each line's range.
struct Tables {
  common::HashTable<methaneTHCRatioKey, methaneTHCRatioDetail> methaneTHCRatio;
  common::HashTable<HCSpeciationKey, HCSpeciationDetail> HCSpeciation;
};

// Reads "methanethcratio" and "hcspeciation" of the folder `dir` (a missing file prints the
// open-failure message and leaves its table empty). A later line replaces an
// earlier one of the same key; in HCSpeciation each replaced key first prints
// "HCSpeciation[ <key> ] already populated with  <old>  instead of  <new>".
// Every model year a line names is kept, within parse::ForEachModelYear's
// span limit.
// Fills `tables` (empty on entry) on the calling thread.
void ReadTables(const std::filesystem::path& dir, Tables& tables);

// Prints "HCSpeciation finished reading setup files.".
void FinishSetup();

}  // namespace hcspeciation

#endif  // CALC_HCSPECIATION_TABLES_H_
