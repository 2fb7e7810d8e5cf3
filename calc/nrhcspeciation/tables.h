#ifndef CALC_NRHCSPECIATION_TABLES_H_
#define CALC_NRHCSPECIATION_TABLES_H_

#include <cstddef>
#include <cstdint>
#include <unordered_map>

// The setup tables of the nonroad hydrocarbon speciation calculator, read from
// the working directory by StartSetup and read without locks afterwards. The
// horsepower category is one byte, the first character of the category field,
// as in zwo::NRHPCategory.
namespace nrhcspeciation {

struct methaneTHCRatioKey {
  std::int64_t processID = 0;
  std::int64_t engTechID = 0;
  std::int64_t fuelSubTypeID = 0;
  char nrHPCategory = 0;
  bool operator==(const methaneTHCRatioKey&) const = default;
};

struct methaneTHCRatioKeyHash {
  std::size_t operator()(const methaneTHCRatioKey& key) const;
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
  bool operator==(const NRHCSpeciationKey&) const = default;
};

struct NRHCSpeciationKeyHash {
  std::size_t operator()(const NRHCSpeciationKey& key) const;
};

struct HCSpeciationDetail {
  double speciationConstant = 0;
};

extern std::unordered_map<methaneTHCRatioKey, methaneTHCRatioDetail, methaneTHCRatioKeyHash> methaneTHCRatio;
extern std::unordered_map<NRHCSpeciationKey, HCSpeciationDetail, NRHCSpeciationKeyHash> HCSpeciation;

// Reads "nrmethanethcratio" and "nrhcspeciation" (a missing file prints the
// open-failure message and leaves its table empty). A line with an empty or
// NULL category has no category byte and is skipped. A later line replaces an
// earlier one of the same key; in HCSpeciation each replacement first prints
// "HCSpeciation[ <key> ] already populated with  <old>  instead of  <new>",
// the category as its byte value. Start-up only, on one thread.
void StartSetup();

// Prints "NRHCSpeciation finished reading setup files.".
void FinishSetup();

}  // namespace nrhcspeciation

#endif  // CALC_NRHCSPECIATION_TABLES_H_
