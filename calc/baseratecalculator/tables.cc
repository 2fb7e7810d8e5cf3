#include "calc/baseratecalculator/tables.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "calc/parse/converters.h"
#include "calc/parse/read_file.h"
#include "calc/parse/wrapping.h"
#include "calc/zwo/blocks.h"
#include "calc/zwo/zworeader/tables.h"

namespace baseratecalculator {

Table<ExtendedIdleFractionKey, double> ExtendedIdleEmissionRateFraction;
Table<APUFractionKey, double> apuEmissionRateFraction;
Table<ShorepowerFractionKey, double> ShorepowerEmissionRateFraction;
Table<ZoneMonthHourKey, ZoneMonthHourDetail> ZoneMonthHour;
Table<PollutantProcessMappedModelYearKey, PollutantProcessMappedModelYearDetail> PollutantProcessMappedModelYear;
Table<StartTempAdjustmentKey, StartTempAdjustmentDetail> StartTempAdjustment;
std::unordered_map<std::int64_t, CountyDetail> County;
Table<GeneralFuelRatioKey, GeneralFuelRatioDetail> GeneralFuelRatio;
Table<CriteriaRatioKey, CriteriaRatioDetail> CriteriaRatio;
Table<CriteriaRatioKey, CriteriaRatioDetail> AltCriteriaRatio;
Table<TemperatureAdjustmentKey, TemperatureAdjustmentDetail> TemperatureAdjustment;
std::unordered_map<std::int64_t, NOxHumidityAdjustDetail> NOxHumidityAdjust;
Table<ZoneACFactorKey, double> ZoneACFactor;
Table<IMFactorKey, double> IMFactor;
Table<IMCoverageKey, double> IMCoverage;
Table<EmissionRateAdjustmentKey, double> EmissionRateAdjustment;
Table<EVEfficiencyKey, EVEfficiencyDetail> EVEfficiency;
Table<universalActivityKey, double> universalActivity;
std::unordered_set<std::int64_t> universalActivityHourDayIDs;
Table<activityWeightKey, activityWeightDetail> activityWeight;

const TemperatureAdjustmentDetail defaultTemperatureAdjustment{};

namespace {

using parse::GetFloat;
using parse::GetInt;
using Fields = std::vector<std::string>;

// Model years outside this range are never expanded into a table.
constexpr std::int64_t kFirstModelYear = 1960;
constexpr std::int64_t kLastModelYear = 2060;

void printDuplicate(const char* message, const std::string& keyText) {
  std::printf("%s %s\n", message, keyText.c_str());
}

std::string fractionKeyText(const ExtendedIdleFractionKey& key) {
  return std::to_string(key.modelYearID) + " " + std::to_string(key.fuelTypeID);
}

std::string keyTextOf(const ExtendedIdleFractionKey& key) { return fractionKeyText(key); }
std::string keyTextOf(std::int64_t key) { return std::to_string(key); }
template <typename Key>
std::string keyTextOf(const Key& key) {
  return KeyText(key);
}

// Stores `value` under `key`, the last line of a key winning; a key seen
// before prints `message` first.
template <typename Map, typename Key, typename Value>
void store(Map& table, const Key& key, Value value, const char* message) {
  auto [entry, inserted] = table.try_emplace(key);
  if (!inserted) printDuplicate(message, keyTextOf(key));
  entry->second = std::move(value);
}

// Reads `name` when it exists; lines with fewer than `minFields` fields are
// ignored silently.
template <typename Handler>
void readSetupFile(const char* name, std::size_t minFields, Handler handle) {
  std::error_code ignored;
  if (!std::filesystem::exists(name, ignored)) return;
  parse::ReadAndParseFile(name, [&](const Fields& fields) {
    if (fields.size() >= minFields) handle(fields);
  });
}

void readFractionFile(const char* name, Table<ExtendedIdleFractionKey, double>& table, const char* message) {
  readSetupFile(name, 3, [&](const Fields& f) {
    store(table, ExtendedIdleFractionKey{GetInt(f[0]), GetInt(f[1])}, GetFloat(f[2]), message);
  });
}

void readStartTempAdjustment() {
  readSetupFile("starttempadjustment", 11, [](const Fields& f) {
    const std::string equation = parse::GetString(f[10]);
    StartTempAdjustmentDetail detail{GetFloat(f[4]), GetFloat(f[6]), GetFloat(f[8]), equation == "LOG",
                                     equation == "POLY"};
    store(StartTempAdjustment, StartTempAdjustmentKey{GetInt(f[0]), GetInt(f[1]), GetInt(f[2]), GetInt(f[3])},
          detail, "ERROR: Already exists StartTempAdjustment[k]");
  });
}

// Each line adds its entry to the key's list: a fuel effect holds one entry
// per model-year and age range, and every range applies.
void readGeneralFuelRatio() {
  readSetupFile("generalfuelratio", 12, [](const Fields& f) {
    const GeneralFuelRatioKey key{GetInt(f[1]), GetInt(f[2]), GetInt(f[9])};
    auto [entry, inserted] = GeneralFuelRatio.try_emplace(key);
    if (inserted) entry->second.details.reserve(GeneralFuelRatioDetail::kInitialDetails);
    entry->second.details.push_back(GeneralFuelRatioInnerDetail{GetInt(f[5]), GetInt(f[6]), GetInt(f[7]),
                                                                GetInt(f[8]), GetFloat(f[10]), GetFloat(f[11])});
  });
}

void readCriteriaRatioFile(const char* name, Table<CriteriaRatioKey, CriteriaRatioDetail>& table,
                           const char* message) {
  readSetupFile(name, 11, [&](const Fields& f) {
    store(table, CriteriaRatioKey{GetInt(f[1]), GetInt(f[2]), GetInt(f[5]), GetInt(f[6]), GetInt(f[7])},
          CriteriaRatioDetail{GetFloat(f[8]), GetFloat(f[9]), GetFloat(f[10])}, message);
  });
}

void readTemperatureAdjustment() {
  readSetupFile("temperatureadjustment", 10, [](const Fields& f) {
    const std::int64_t polProcessID = GetInt(f[0]);
    const std::int64_t fuelTypeID = GetInt(f[1]);
    const TemperatureAdjustmentDetail detail{GetFloat(f[2]), GetFloat(f[4]), GetFloat(f[6])};
    const std::int64_t first = std::max(GetInt(f[8]), kFirstModelYear);
    const std::int64_t last = std::min(GetInt(f[9]), kLastModelYear);
    for (std::int64_t modelYear = first; modelYear <= last; ++modelYear) {
      store(TemperatureAdjustment, TemperatureAdjustmentKey{polProcessID, fuelTypeID, modelYear}, detail,
            "ERROR: Already exists TemperatureAdjustment[k]");
    }
  });
}

void readNOxHumidityAdjust() {
  readSetupFile("noxhumidityadjust", 7, [](const Fields& f) {
    NOxHumidityAdjustDetail detail{GetFloat(f[2]), GetFloat(f[3]), GetFloat(f[4]), GetFloat(f[5]), f[1], f[6]};
    store(NOxHumidityAdjust, GetInt(f[0]), std::move(detail), "ERROR: Already exists NOxHumidityAdjust[fuelTypeID]");
  });
}

std::int64_t ageGroupOf(std::int64_t age) {
  const auto found = zwo::AgeGroups.find(age);
  return found == zwo::AgeGroups.end() ? 0 : found->second;
}

// Several lines of one key add up: each contributes its I/M factor times its
// compliance share for every model year it covers.
void readIMCoverage() {
  readSetupFile("imcoverage", 13, [](const Fields& f) {
    const std::int64_t polProcessID = GetInt(f[0]);
    const std::int64_t sourceTypeID = GetInt(f[4]);
    const std::int64_t fuelTypeID = GetInt(f[5]);
    const std::int64_t inspectFreq = GetInt(f[9]);
    const std::int64_t testStandardsID = GetInt(f[10]);
    const double complianceShare = 0.01 * GetFloat(f[12]);
    const std::int64_t first = std::max(GetInt(f[7]), kFirstModelYear);
    const std::int64_t last = std::min(GetInt(f[8]), kLastModelYear);
    for (std::int64_t modelYear = first; modelYear <= last; ++modelYear) {
      const auto mapped = PollutantProcessMappedModelYear.find({polProcessID, modelYear});
      if (mapped == PollutantProcessMappedModelYear.end()) continue;
      const std::int64_t ageGroupID = ageGroupOf(parse::WrapSub(zwo::Constants.YearID, modelYear));
      const auto factor = IMFactor.find(IMFactorKey{polProcessID, inspectFreq, testStandardsID, sourceTypeID,
                                                    fuelTypeID, mapped->second.IMModelYearGroupID, ageGroupID});
      if (factor == IMFactor.end()) continue;
      const double contribution = factor->second * complianceShare;
      const IMCoverageKey key{polProcessID, modelYear, sourceTypeID, fuelTypeID};
      auto [entry, inserted] = IMCoverage.try_emplace(key, 0.0);
      if (inserted) {
        entry->second = contribution;
      } else {
        printDuplicate("ERROR: Already exists IMCoverage[imk]", KeyText(key));
        entry->second = entry->second + contribution;
      }
    }
  });
}

void printSize(const char* table, std::size_t size) {
  std::printf("len(baseratecalculator.%s)= %zu\n", table, size);
}

}  // namespace

void StartSetup() {
  readFractionFile("extendedidleemissionratefraction", ExtendedIdleEmissionRateFraction,
                   "ERROR: Already exists: ExtendedIdleEmissionRateFraction[modelYearID, fuelTypeID]");
  readFractionFile("apuemissionratefraction", apuEmissionRateFraction,
                   "ERROR: Already exists: apuEmissionRateFraction[modelYearID, fuelTypeID]");
  readFractionFile("shorepoweremissionratefraction", ShorepowerEmissionRateFraction,
                   "ERROR: Already exists: ShorepowerEmissionRateFraction[modelYearID, fuelTypeID]");
  readSetupFile("zonemonthhour", 8, [](const Fields& f) {
    store(ZoneMonthHour, ZoneMonthHourKey{GetInt(f[0]), GetInt(f[1]), GetInt(f[2])},
          ZoneMonthHourDetail{GetFloat(f[3]), GetFloat(f[4]), GetFloat(f[5]), GetFloat(f[6]), GetFloat(f[7])},
          "ERROR: Already exists ZoneMonthHour[k]");
  });
  readSetupFile("pollutantprocessmappedmodelyear", 5, [](const Fields& f) {
    store(PollutantProcessMappedModelYear, PollutantProcessMappedModelYearKey{GetInt(f[0]), GetInt(f[1])},
          PollutantProcessMappedModelYearDetail{GetInt(f[2]), GetInt(f[3]), GetInt(f[4])},
          "ERROR: Already exists PollutantProcessMappedModelYear[k]");
  });
  readStartTempAdjustment();
  readSetupFile("county", 7, [](const Fields& f) {
    store(County, GetInt(f[0]), CountyDetail{GetFloat(f[4]), GetFloat(f[5])}, "ERROR: Already exists County[k]");
  });
  readGeneralFuelRatio();
  readCriteriaRatioFile("criteriaratio", CriteriaRatio, "ERROR: already exists CriteriaRatio[k]");
  readCriteriaRatioFile("altcriteriaratio", AltCriteriaRatio, "ERROR: Already exists AltCriteriaRatio[k]");
  readTemperatureAdjustment();
  readNOxHumidityAdjust();
  readSetupFile("zoneacfactor", 4, [](const Fields& f) {
    store(ZoneACFactor, ZoneACFactorKey{GetInt(f[0]), GetInt(f[1]), GetInt(f[2])}, GetFloat(f[3]),
          "ERROR: Already exists ZoneACFactor[k]");
  });
  readSetupFile("imfactor", 8, [](const Fields& f) {
    store(IMFactor,
          IMFactorKey{GetInt(f[0]), GetInt(f[1]), GetInt(f[2]), GetInt(f[3]), GetInt(f[4]), GetInt(f[5]), GetInt(f[6])},
          GetFloat(f[7]), "ERROR: Already exists IMFactor[k]");
  });
  readIMCoverage();
  readSetupFile("emissionrateadjustmentworker", 6, [](const Fields& f) {
    store(EmissionRateAdjustment,
          EmissionRateAdjustmentKey{GetInt(f[0]), GetInt(f[1]), GetInt(f[2]), GetInt(f[3]), GetInt(f[4])},
          GetFloat(f[5]), "ERROR: Already exists EmissionRateAdjustment[k]");
  });
  readSetupFile("evefficiencyworker", 7, [](const Fields& f) {
    store(EVEfficiency, EVEfficiencyKey{GetInt(f[0]), GetInt(f[1]), GetInt(f[2]), GetInt(f[3]), GetInt(f[4])},
          EVEfficiencyDetail{GetFloat(f[5]), GetFloat(f[6])}, "ERROR: Already exists EVEfficiency[k]");
  });
  readSetupFile("universalactivity", 4, [](const Fields& f) {
    const std::int64_t hourDayID = GetInt(f[0]);
    store(universalActivity, universalActivityKey{hourDayID, GetInt(f[1]), GetInt(f[2])}, GetFloat(f[3]),
          "ERROR: Already exists universalActivity[k]");
    universalActivityHourDayIDs.insert(hourDayID);
  });
}

void FinishSetup() {
  printSize("ExtendedIdleEmissionRateFraction", ExtendedIdleEmissionRateFraction.size());
  printSize("apuEmissionRateFraction", apuEmissionRateFraction.size());
  printSize("ShorepowerEmissionRateFraction", ShorepowerEmissionRateFraction.size());
  printSize("ZoneMonthHour", ZoneMonthHour.size());
  printSize("PollutantProcessMappedModelYear", PollutantProcessMappedModelYear.size());
  printSize("StartTempAdjustment", StartTempAdjustment.size());
  printSize("County", County.size());
  printSize("GeneralFuelRatio", GeneralFuelRatio.size());
  printSize("CriteriaRatio", CriteriaRatio.size());
  printSize("AltCriteriaRatio", AltCriteriaRatio.size());
  printSize("TemperatureAdjustment", TemperatureAdjustment.size());
  printSize("NOxHumidityAdjust", NOxHumidityAdjust.size());
  printSize("ZoneACFactor", ZoneACFactor.size());
  printSize("IMFactor", IMFactor.size());
  printSize("IMCoverage", IMCoverage.size());
  printSize("EmissionRateAdjustment", EmissionRateAdjustment.size());
  printSize("EVEfficiency", EVEfficiency.size());
  printSize("universalActivity", universalActivity.size());
  printSize("universalActivityHourDayIDs", universalActivityHourDayIDs.size());
  printSize("activityWeight", activityWeight.size());
  std::printf("BaseRateCalculator finished reading setup files.\n");
}

void ClearTables() {
  ExtendedIdleEmissionRateFraction.clear();
  apuEmissionRateFraction.clear();
  ShorepowerEmissionRateFraction.clear();
  ZoneMonthHour.clear();
  PollutantProcessMappedModelYear.clear();
  StartTempAdjustment.clear();
  County.clear();
  GeneralFuelRatio.clear();
  CriteriaRatio.clear();
  AltCriteriaRatio.clear();
  TemperatureAdjustment.clear();
  NOxHumidityAdjust.clear();
  ZoneACFactor.clear();
  IMFactor.clear();
  IMCoverage.clear();
  EmissionRateAdjustment.clear();
  EVEfficiency.clear();
  universalActivity.clear();
  universalActivityHourDayIDs.clear();
  activityWeight.clear();
}

}  // namespace baseratecalculator
