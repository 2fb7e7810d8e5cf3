#ifndef CALC_ZWO_ZWOREADER_TABLES_H_
#define CALC_ZWO_ZWOREADER_TABLES_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "calc/zwo/blocks.h"
#include "common/hash_table.h"

// The support and fuel tables of a run: one value read from a folder during
// start-up (ReadTables), then read without locks by every thread. Each thread
// that reads them is given them explicitly; the pipeline's threads are never
// joined, so whoever starts one makes it share the value (a shared pointer
// held for the thread's life, never copied per line or block), which keeps
// the tables alive by construction for as long as any reader runs.
namespace zwo {

struct ZWOConstants {
  std::int64_t StateID = 0;
  std::int64_t CountyID = 0;
  std::int64_t ZoneID = 0;
  std::int64_t LinkID = 0;
  std::int64_t YearID = 0;
  std::int64_t MonthID = 0;
};

struct NRHPCategoryKey {
  std::int64_t HPID = 0;
  std::int64_t EngTechID = 0;
  auto Fields() const { return std::tie(HPID, EngTechID); }
  bool operator==(const NRHPCategoryKey&) const = default;
};

struct FuelType {
  std::int64_t FuelTypeID = 0;
  double FuelDensity = 0;
  bool SubjectToEvapCalculations = false;
};

struct FuelSubType {
  std::int64_t FuelSubTypeID = 0;
  std::int64_t FuelTypeID = 0;
  double FuelSubtypePetroleumFraction = 0;
  double FuelSubtypeFossilFraction = 0;
  double CarbonContent = 0;
  double OxidationFraction = 0;
  double EnergyContent = 0;
  const zwo::FuelType* FuelType = nullptr;  // none when the type is unknown
};

struct FuelFormulation {
  std::int64_t FuelFormulationID = 0;
  std::int64_t FuelSubTypeID = 0;
  double RVP = 0;
  double SulfurLevel = 0;
  double ETOHVolume = 0;
  double MTBEVolume = 0;
  double ETBEVolume = 0;
  double TAMEVolume = 0;
  double AromaticContent = 0;
  double OlefinContent = 0;
  double BenzeneContent = 0;
  double E200 = 0;
  double E300 = 0;
  double VolToWtPercentOxy = 0;
  double BioDieselEsterVolume = 0;
  double CetaneIndex = 0;
  double PAHContent = 0;
  double T50 = 0;
  double T90 = 0;
  std::int64_t FuelTypeID = 0;  // from the subtype; 0 when the subtype is unknown
  const zwo::FuelSubType* FuelSubType = nullptr;
  std::int64_t ETOHThreshID = 0;
  std::int64_t OxyThreshID = 0;
};

struct FuelSupplyKey {
  std::int64_t CountyID = 0;
  std::int64_t YearID = 0;
  std::int64_t MonthID = 0;
  std::int64_t FuelTypeID = 0;
  auto Fields() const { return std::tie(CountyID, YearID, MonthID, FuelTypeID); }
  bool operator==(const FuelSupplyKey&) const = default;
};

struct FuelSupplyDetail {
  std::int64_t FuelSubTypeID = 0;
  std::int64_t FuelFormulationID = 0;
  double MarketShare = 0;
  const zwo::FuelFormulation* FuelFormulation = nullptr;
};

using FuelSupplyTable = common::HashTable<FuelSupplyKey, std::vector<FuelSupplyDetail>>;

// The entries link to each other by pointer (subtype to type, formulation to
// subtype, supply to formulation), so a Tables is never copied: it is made in
// place and shared. Entries are never erased once read.
struct Tables {
  Tables() = default;
  Tables(const Tables&) = delete;
  Tables& operator=(const Tables&) = delete;

  ZWOConstants Constants;
  AgeGroupTable AgeGroups;
  std::unordered_set<std::int64_t> NeededPolProcessIDs;
  common::HashTable<NRHPCategoryKey, char> NRHPCategory;
  std::unordered_map<std::int64_t, FuelType> FuelTypes;
  std::unordered_map<std::int64_t, FuelType> NRFuelTypes;
  std::unordered_map<std::int64_t, FuelSubType> FuelSubTypes;
  std::unordered_map<std::int64_t, FuelSubType> NRFuelSubTypes;
  std::unordered_map<std::int64_t, FuelFormulation> FuelFormulations;  // onroad and nonroad
  FuelSupplyTable FuelSupply;
  FuelSupplyTable NRFuelSupply;
  // Room to reserve in each new emission list: the longest fuel supply list,
  // or kDefaultEmissionsPerFuelBlock when there is no supply.
  std::size_t EmissionsPerFuelBlock = kDefaultEmissionsPerFuelBlock;
};

// Reads the support tables, the fuel tables and the fuel supply from the
// folder `dir` into a new value, in that order, printing the two "Loaded ..."
// lines. Runs on the calling thread.
std::shared_ptr<const Tables> ReadTables(const std::filesystem::path& dir);

}  // namespace zwo

#endif  // CALC_ZWO_ZWOREADER_TABLES_H_
