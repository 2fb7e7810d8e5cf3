#ifndef CALC_BASERATECALCULATOR_TABLES_H_
#define CALC_BASERATECALCULATOR_TABLES_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "calc/zwo/zworeader/tables.h"
#include "common/hash_table.h"

// The lookup tables of the base rate calculator and their keys.
namespace baseratecalculator {

// Every key record lists its fields, in key order, through Fields(); the
// hash and the text of duplicate messages are built from that list.

// "{a b c}": the fields of `key` in decimal.
template <typename Key>
std::string KeyText(const Key& key) {
  std::string text = "{";
  for (std::int64_t v : key.Fields()) {
    if (text.size() > 1) text += ' ';
    text += std::to_string(v);
  }
  text += '}';
  return text;
}

struct ExtendedIdleFractionKey {
  std::int64_t modelYearID = 0;
  std::int64_t fuelTypeID = 0;
  std::array<std::int64_t, 2> Fields() const { return {modelYearID, fuelTypeID}; }
  bool operator==(const ExtendedIdleFractionKey&) const = default;
};
using APUFractionKey = ExtendedIdleFractionKey;
using ShorepowerFractionKey = ExtendedIdleFractionKey;

struct ZoneMonthHourKey {
  std::int64_t monthID = 0;
  std::int64_t zoneID = 0;
  std::int64_t hourID = 0;
  std::array<std::int64_t, 3> Fields() const { return {monthID, zoneID, hourID}; }
  bool operator==(const ZoneMonthHourKey&) const = default;
};

struct ZoneMonthHourDetail {
  double temperature = 0;
  double relHumidity = 0;
  double heatIndex = 0;
  double specificHumidity = 0;
  double molWaterFraction = 0;
};

struct PollutantProcessMappedModelYearKey {
  std::int64_t polProcessID = 0;
  std::int64_t modelYearID = 0;
  std::array<std::int64_t, 2> Fields() const { return {polProcessID, modelYearID}; }
  bool operator==(const PollutantProcessMappedModelYearKey&) const = default;
};

struct PollutantProcessMappedModelYearDetail {
  std::int64_t modelYearGroupID = 0;
  std::int64_t fuelMYGroupID = 0;
  std::int64_t IMModelYearGroupID = 0;
};

struct StartTempAdjustmentKey {
  std::int64_t fuelTypeID = 0;
  std::int64_t polProcessID = 0;
  std::int64_t modelYearGroupID = 0;
  std::int64_t opModeID = 0;
  std::array<std::int64_t, 4> Fields() const { return {fuelTypeID, polProcessID, modelYearGroupID, opModeID}; }
  bool operator==(const StartTempAdjustmentKey&) const = default;
};

struct StartTempAdjustmentDetail {
  double tempAdjustTermA = 0;
  double tempAdjustTermB = 0;
  double tempAdjustTermC = 0;
  bool isLog = false;
  bool isPoly = false;
};

struct CountyDetail {
  double GPAFract = 0;
  double barometricPressure = 0;
};

struct GeneralFuelRatioKey {
  std::int64_t fuelFormulationID = 0;
  std::int64_t polProcessID = 0;
  std::int64_t sourceTypeID = 0;
  std::array<std::int64_t, 3> Fields() const { return {fuelFormulationID, polProcessID, sourceTypeID}; }
  bool operator==(const GeneralFuelRatioKey&) const = default;
};

struct GeneralFuelRatioInnerDetail {
  std::int64_t minModelYearID = 0;
  std::int64_t maxModelYearID = 0;
  std::int64_t minAgeID = 0;
  std::int64_t maxAgeID = 0;
  double fuelEffectRatio = 0;
  double fuelEffectRatioGPA = 0;
};

struct GeneralFuelRatioDetail {
  static constexpr std::size_t kInitialDetails = 20;
  // The entries of every line of the key, in file order.
  std::vector<GeneralFuelRatioInnerDetail> details;
};

struct CriteriaRatioKey {
  std::int64_t fuelFormulationID = 0;
  std::int64_t polProcessID = 0;
  std::int64_t sourceTypeID = 0;
  std::int64_t modelYearID = 0;
  std::int64_t ageID = 0;
  std::array<std::int64_t, 5> Fields() const {
    return {fuelFormulationID, polProcessID, sourceTypeID, modelYearID, ageID};
  }
  bool operator==(const CriteriaRatioKey&) const = default;
};

struct CriteriaRatioDetail {
  double ratio = 0;
  double ratioGPA = 0;
  double ratioNoSulfur = 0;
};

struct TemperatureAdjustmentKey {
  std::int64_t polProcessID = 0;
  std::int64_t fuelTypeID = 0;
  std::int64_t modelYearID = 0;
  std::array<std::int64_t, 3> Fields() const { return {polProcessID, fuelTypeID, modelYearID}; }
  bool operator==(const TemperatureAdjustmentKey&) const = default;
};

struct TemperatureAdjustmentDetail {
  double tempAdjustTermA = 0;
  double tempAdjustTermB = 0;
  double tempAdjustTermC = 0;
};

struct NOxHumidityAdjustDetail {
  double humidityTermA = 0;
  double humidityTermB = 0;
  double humidityLowBound = 0;
  double humidityUpBound = 0;
  std::string humidityNOxEq;
  std::string humidityUnits;
};

struct ZoneACFactorKey {
  std::int64_t hourID = 0;
  std::int64_t sourceTypeID = 0;
  std::int64_t modelYearID = 0;
  std::array<std::int64_t, 3> Fields() const { return {hourID, sourceTypeID, modelYearID}; }
  bool operator==(const ZoneACFactorKey&) const = default;
};

struct IMFactorKey {
  std::int64_t polProcessID = 0;
  std::int64_t inspectFreq = 0;
  std::int64_t testStandardsID = 0;
  std::int64_t sourceTypeID = 0;
  std::int64_t fuelTypeID = 0;
  std::int64_t IMModelYearGroupID = 0;
  std::int64_t ageGroupID = 0;
  std::array<std::int64_t, 7> Fields() const {
    return {polProcessID, inspectFreq, testStandardsID, sourceTypeID, fuelTypeID, IMModelYearGroupID, ageGroupID};
  }
  bool operator==(const IMFactorKey&) const = default;
};

struct IMCoverageKey {
  std::int64_t polProcessID = 0;
  std::int64_t modelYearID = 0;
  std::int64_t sourceTypeID = 0;
  std::int64_t fuelTypeID = 0;
  std::array<std::int64_t, 4> Fields() const { return {polProcessID, modelYearID, sourceTypeID, fuelTypeID}; }
  bool operator==(const IMCoverageKey&) const = default;
};

struct EmissionRateAdjustmentKey {
  std::int64_t polProcessID = 0;
  std::int64_t sourceTypeID = 0;
  std::int64_t regClassID = 0;
  std::int64_t fuelTypeID = 0;
  std::int64_t modelYearID = 0;
  std::array<std::int64_t, 5> Fields() const {
    return {polProcessID, sourceTypeID, regClassID, fuelTypeID, modelYearID};
  }
  bool operator==(const EmissionRateAdjustmentKey&) const = default;
};
using EVEfficiencyKey = EmissionRateAdjustmentKey;

struct EVEfficiencyDetail {
  double batteryEfficiency = 0;
  double chargingEfficiency = 0;
};

struct universalActivityKey {
  std::int64_t hourDayID = 0;
  std::int64_t modelYearID = 0;
  std::int64_t sourceTypeID = 0;
  std::array<std::int64_t, 3> Fields() const { return {hourDayID, modelYearID, sourceTypeID}; }
  bool operator==(const universalActivityKey&) const = default;
};

struct activityWeightKey {
  std::int64_t hourDayID = 0;
  std::int64_t modelYearID = 0;
  std::int64_t sourceTypeID = 0;
  std::int64_t fuelTypeID = 0;
  std::int64_t regClassID = 0;
  std::array<std::int64_t, 5> Fields() const {
    return {hourDayID, modelYearID, sourceTypeID, fuelTypeID, regClassID};
  }
  bool operator==(const activityWeightKey&) const = default;
  auto operator<=>(const activityWeightKey&) const = default;
};

struct activityWeightDetail {
  double smfrFraction = 0;
  double smfrRatesFraction = 0;
};

template <typename Key, typename Value, typename Hash = common::FieldHash>
using Table = common::HashTable<Key, Value, Hash>;

// The fuel and criteria ratios are looked up for every formulation of a fuel
// block in turn. Their hashes mix the formulation in last, so such a caller
// mixes the other fields once (FormulationHashes).
using GeneralFuelRatioHash = common::MemberHash<&GeneralFuelRatioKey::polProcessID, &GeneralFuelRatioKey::sourceTypeID,
                                                &GeneralFuelRatioKey::fuelFormulationID>;
using CriteriaRatioHash =
    common::MemberHash<&CriteriaRatioKey::polProcessID, &CriteriaRatioKey::sourceTypeID,
                       &CriteriaRatioKey::modelYearID, &CriteriaRatioKey::ageID, &CriteriaRatioKey::fuelFormulationID>;
using CriteriaRatioTable = Table<CriteriaRatioKey, CriteriaRatioDetail, CriteriaRatioHash>;

// The fields of the two ratio keys other than the formulation, mixed as their
// hashes mix them.
inline std::size_t GeneralFuelRatioOthersHash(std::int64_t polProcessID, std::int64_t sourceTypeID) {
  return common::HashFields(polProcessID, sourceTypeID);
}
inline std::size_t CriteriaRatioOthersHash(std::int64_t polProcessID, std::int64_t sourceTypeID,
                                           std::int64_t modelYearID, std::int64_t ageID) {
  return common::HashFields(polProcessID, sourceTypeID, modelYearID, ageID);
}

// The hash of a ratio key from the hash of its other fields and its formulation.
inline std::size_t WithFormulation(std::size_t othersHash, std::int64_t fuelFormulationID) {
  return common::HashMix(othersHash, common::HashWord(fuelFormulationID));
}

// The setup tables of one run: a value read from a folder at start-up, then
// read without locks by the calculator's threads, which share it through a
// pointer that keeps it alive for as long as any of them runs. Only
// activityWeight is written later, by the activity weighting thread alone,
// before it signals that the weights are ready.
struct Tables {
  // The run's support and fuel tables, set before ReadTables and shared with
  // the worker output readers.
  std::shared_ptr<const zwo::Tables> ReaderTables;
  Table<ExtendedIdleFractionKey, double> ExtendedIdleEmissionRateFraction;
  Table<APUFractionKey, double> apuEmissionRateFraction;
  Table<ShorepowerFractionKey, double> ShorepowerEmissionRateFraction;
  Table<ZoneMonthHourKey, ZoneMonthHourDetail> ZoneMonthHour;
  Table<PollutantProcessMappedModelYearKey, PollutantProcessMappedModelYearDetail> PollutantProcessMappedModelYear;
  Table<StartTempAdjustmentKey, StartTempAdjustmentDetail> StartTempAdjustment;
  Table<std::int64_t, CountyDetail> County;
  Table<GeneralFuelRatioKey, GeneralFuelRatioDetail, GeneralFuelRatioHash> GeneralFuelRatio;
  CriteriaRatioTable CriteriaRatio;
  CriteriaRatioTable AltCriteriaRatio;
  Table<TemperatureAdjustmentKey, TemperatureAdjustmentDetail> TemperatureAdjustment;
  Table<std::int64_t, NOxHumidityAdjustDetail> NOxHumidityAdjust;
  Table<ZoneACFactorKey, double> ZoneACFactor;
  Table<IMFactorKey, double> IMFactor;
  Table<IMCoverageKey, double> IMCoverage;
  Table<EmissionRateAdjustmentKey, double> EmissionRateAdjustment;
  Table<EVEfficiencyKey, EVEfficiencyDetail> EVEfficiency;
  Table<universalActivityKey, double> universalActivity;
  std::unordered_set<std::int64_t> universalActivityHourDayIDs;
  Table<activityWeightKey, activityWeightDetail> activityWeight;
};

// The temperature terms used when no temperature adjustment row applies: all 0.
extern const TemperatureAdjustmentDetail defaultTemperatureAdjustment;

// Reads the setup files of the folder `dir` into `tables`, empty on entry,
// in their fixed order; a missing file leaves its table empty. Prints one
// duplicate message per repeated key. Runs on the calling thread; needs
// tables.ReaderTables.
void ReadTables(const std::filesystem::path& dir, Tables& tables);

// Prints the size of every table and the end-of-setup line.
void FinishSetup(const Tables& tables);

}  // namespace baseratecalculator

#endif  // CALC_BASERATECALCULATOR_TABLES_H_
