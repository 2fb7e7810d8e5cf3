#ifndef CALC_ZWO_ZWOREADER_TABLES_H_
#define CALC_ZWO_ZWOREADER_TABLES_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "common/hash_table.h"

// The support and fuel tables of a run, read from the working directory during
// start-up (ReadTables) and read without locks by every thread afterwards.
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

// Entries are never erased, so pointers to them stay valid for the run.
extern ZWOConstants Constants;
extern common::HashTable<NRHPCategoryKey, char> NRHPCategory;
extern std::unordered_map<std::int64_t, FuelType> FuelTypes;
extern std::unordered_map<std::int64_t, FuelType> NRFuelTypes;
extern std::unordered_map<std::int64_t, FuelSubType> FuelSubTypes;
extern std::unordered_map<std::int64_t, FuelSubType> NRFuelSubTypes;
extern std::unordered_map<std::int64_t, FuelFormulation> FuelFormulations;  // onroad and nonroad
extern FuelSupplyTable FuelSupply;
extern FuelSupplyTable NRFuelSupply;

// Reads the support tables, the fuel tables and the fuel supply from the
// folder `dir`, in that order, printing the two "Loaded ..." lines, and
// sets defaultEmissionsPerFuelBlock to the longest supply list. Start-up only,
// on one thread.
void ReadTables(const std::filesystem::path& dir);

}  // namespace zwo

#endif  // CALC_ZWO_ZWOREADER_TABLES_H_
