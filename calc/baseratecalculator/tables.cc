/*
 * Turns the setup files of one folder into hash tables that later stages look up by key. Each line
 * passes a field-count check, then a handler picks its fields by position, converts them and
 * stores them under a key record. Most tables let a later line replace an earlier one, but general
 * fuel ratios are appended and I/M coverage is summed. The I/M coverage step joins two tables
 * loaded before it with the age groups in ReaderTables, so the reading order matters. The closing
 * step prints table sizes and changes nothing.
 */
#include "calc/baseratecalculator/tables.h"

#include <cstdio>
#include <filesystem>

#include "calc/parse/converters.h"
#include "calc/parse/model_years.h"
#include "calc/parse/read_file.h"
#include "calc/parse/wrapping.h"
#include "calc/zwo/blocks.h"
#include "calc/zwo/zworeader/tables.h"
#include "common/find_or_null.h"

namespace baseratecalculator {

// The header's extern declaration gives this constant external linkage; a namespace-scope const is
// otherwise private to its source file.
const TemperatureAdjustmentDetail defaultTemperatureAdjustment{};

namespace {

using parse::GetFloat;
using parse::GetInt;
using Fields = std::vector<std::string>;

// Model years outside this range are never expanded into a table.
constexpr parse::ModelYearBounds kModelYears{1960, 2060};

void printDuplicate(const char* message, const std::string& keyText) {
  std::printf("%s %s\n", message, keyText.c_str());
}

// Writes the two fields without braces: model year 2010 and fuel type 2 give "2010 2", where
// KeyText would give "{2010 2}".
std::string fractionKeyText(const ExtendedIdleFractionKey& key) {
  return std::to_string(key.modelYearID) + " " + std::to_string(key.fuelTypeID);
}

// The two plain overloads win over the template below on an exact match. The integer one is needed
// because an integer has no Fields(), and it must stay above store, since argument-dependent
// lookup finds nothing for built-in types.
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
  // On a new key this creates a default value, on a known key it leaves the old one. The
  // assignment below then runs in both cases, which is what makes the last line win.
  auto [entry, inserted] = table.try_emplace(key);
  if (!inserted) printDuplicate(message, keyTextOf(key));
  entry->second = std::move(value);
}

// Reads `name` when it exists; lines with fewer than `minFields` fields are
// ignored silently.
template <typename Handler>
void readSetupFile(const std::filesystem::path& dir, const char* name, std::size_t minFields, Handler handle) {
  if (!parse::FileExists(dir, name)) return;
  parse::ReadAndParseFile(dir, name, [&](const Fields& fields) {
    // The handlers index fields without checking, so minFields must be at least one more than the
    // highest index used: a handler that reads f[10] needs 11.
    if (fields.size() >= minFields) handle(fields);
  });
}

// One reader serves three tables because the APU and shorepower keys are aliases of
// ExtendedIdleFractionKey.
void readFractionFile(const std::filesystem::path& dir, const char* name, Table<ExtendedIdleFractionKey, double>& table,
                      const char* message) {
  readSetupFile(dir, name, 3, [&](const Fields& f) {
    store(table, ExtendedIdleFractionKey{GetInt(f[0]), GetInt(f[1])}, GetFloat(f[2]), message);
  });
}

void readStartTempAdjustment(const std::filesystem::path& dir, Tables& t) {
  readSetupFile(dir, "starttempadjustment", 11, [&t](const Fields& f) {
    const std::string equation = parse::GetString(f[10]);
    // Only fields 4, 6 and 8 supply the terms; the fields between them are skipped. An equation
    // other than LOG or POLY leaves both flags false.
    StartTempAdjustmentDetail detail{GetFloat(f[4]), GetFloat(f[6]), GetFloat(f[8]), equation == "LOG",
                                     equation == "POLY"};
    store(t.StartTempAdjustment, StartTempAdjustmentKey{GetInt(f[0]), GetInt(f[1]), GetInt(f[2]), GetInt(f[3])}, detail,
          "ERROR: Already exists StartTempAdjustment[k]");
  });
}

// Each line adds its entry to the key's list: a fuel effect holds one entry
// per model-year and age range, and every range applies.
void readGeneralFuelRatio(const std::filesystem::path& dir, Tables& t) {
  readSetupFile(dir, "generalfuelratio", 12, [&t](const Fields& f) {
    const GeneralFuelRatioKey key{GetInt(f[1]), GetInt(f[2]), GetInt(f[9])};
    // A repeated key is normal here, so this bypasses store: no message is printed and the earlier
    // entries stay.
    auto [entry, inserted] = t.GeneralFuelRatio.try_emplace(key);
    // Reserving only for a new key lets its first 20 entries be added without reallocation.
    if (inserted) entry->second.details.reserve(GeneralFuelRatioDetail::kInitialDetails);
    entry->second.details.push_back(GeneralFuelRatioInnerDetail{GetInt(f[5]), GetInt(f[6]), GetInt(f[7]),
                                                                GetInt(f[8]), GetFloat(f[10]), GetFloat(f[11])});
  });
}

// Both criteria ratio files share this column layout; the caller chooses the table and the
// message.
void readCriteriaRatioFile(const std::filesystem::path& dir, const char* name,
                           CriteriaRatioTable& table, const char* message) {
  readSetupFile(dir, name, 11, [&](const Fields& f) {
    store(table, CriteriaRatioKey{GetInt(f[1]), GetInt(f[2]), GetInt(f[5]), GetInt(f[6]), GetInt(f[7])},
          CriteriaRatioDetail{GetFloat(f[8]), GetFloat(f[9]), GetFloat(f[10])}, message);
  });
}

void readTemperatureAdjustment(const std::filesystem::path& dir, Tables& t) {
  readSetupFile(dir, "temperatureadjustment", 10, [&t](const Fields& f) {
    const std::int64_t polProcessID = GetInt(f[0]);
    const std::int64_t fuelTypeID = GetInt(f[1]);
    const TemperatureAdjustmentDetail detail{GetFloat(f[2]), GetFloat(f[4]), GetFloat(f[6])};
    // The year range is expanded so that a lookup needs only an exact model year. Where the ranges
    // of two lines with the same process and fuel overlap, the later line wins, and the message
    // appears once for each shared year.
    parse::ForEachModelYear("temperatureadjustment", GetInt(f[8]), GetInt(f[9]), kModelYears, [&](std::int64_t year) {
      store(t.TemperatureAdjustment, TemperatureAdjustmentKey{polProcessID, fuelTypeID, year}, detail,
            "ERROR: Already exists TemperatureAdjustment[k]");
    });
  });
}

void readNOxHumidityAdjust(const std::filesystem::path& dir, Tables& t) {
  readSetupFile(dir, "noxhumidityadjust", 7, [&t](const Fields& f) {
    // The order follows the struct, not the file: the equation text in field 1 comes after the
    // four numbers. The record is not const, so its strings can be moved into the table.
    NOxHumidityAdjustDetail detail{GetFloat(f[2]), GetFloat(f[3]), GetFloat(f[4]), GetFloat(f[5]), f[1], f[6]};
    store(t.NOxHumidityAdjust, GetInt(f[0]), std::move(detail), "ERROR: Already exists NOxHumidityAdjust[fuelTypeID]");
  });
}

// Several lines of one key add up: each contributes its I/M factor times its
// compliance share for every model year it covers.
void readIMCoverage(const std::filesystem::path& dir, Tables& t) {
  readSetupFile(dir, "imcoverage", 13, [&t](const Fields& f) {
    const std::int64_t polProcessID = GetInt(f[0]);
    const std::int64_t sourceTypeID = GetInt(f[4]);
    const std::int64_t fuelTypeID = GetInt(f[5]);
    const std::int64_t inspectFreq = GetInt(f[9]);
    const std::int64_t testStandardsID = GetInt(f[10]);
    // The file gives a percentage: 85 becomes a share of 0.85.
    const double complianceShare = 0.01 * GetFloat(f[12]);
    parse::ForEachModelYear("imcoverage", GetInt(f[7]), GetInt(f[8]), kModelYears, [&](std::int64_t modelYear) {
      const PollutantProcessMappedModelYearDetail* mapped = common::FindOrNull(
          t.PollutantProcessMappedModelYear, PollutantProcessMappedModelYearKey{polProcessID, modelYear});
      // A model year without a mapping has no I/M group to build the factor key from, so it is
      // skipped silently; the line's other years still count.
      if (mapped == nullptr) return;
      const zwo::Tables& z = *t.ReaderTables;
      // The age is the run's year less the model year: 2020 and 2010 give 10, which is then mapped
      // to its age group. The wrapping subtraction avoids signed overflow.
      const std::int64_t ageGroupID = zwo::AgeGroupOf(z.AgeGroups, parse::WrapSub(z.Constants.YearID, modelYear));
      const IMFactorKey factorKey{polProcessID, inspectFreq, testStandardsID, sourceTypeID, fuelTypeID,
                                  mapped->IMModelYearGroupID, ageGroupID};
      const double* factor = common::FindOrNull(t.IMFactor, factorKey);
      // Without a factor no entry is created, so a missing IMCoverage key can mean that no factor
      // matched, not just that no line covered the year.
      if (factor == nullptr) return;
      // A factor of 0.2 with a share of 0.85 contributes 0.17. A second line for the same key
      // contributing 0.05 brings the entry to 0.22.
      const double contribution = *factor * complianceShare;
      const IMCoverageKey key{polProcessID, modelYear, sourceTypeID, fuelTypeID};
      auto [entry, inserted] = t.IMCoverage.try_emplace(key, 0.0);
      if (inserted) {
        entry->second = contribution;
      } else {
        // The message reports the repeat, but unlike in store the earlier value is kept and added
        // to.
        printDuplicate("ERROR: Already exists IMCoverage[imk]", KeyText(key));
        entry->second = entry->second + contribution;
      }
    });
  });
}

void printSize(const char* table, std::size_t size) {
  std::printf("len(baseratecalculator.%s)= %zu\n", table, size);
}

}  // namespace

void ReadTables(const std::filesystem::path& dir, Tables& t) {
  readFractionFile(dir, "extendedidleemissionratefraction", t.ExtendedIdleEmissionRateFraction,
                   "ERROR: Already exists: ExtendedIdleEmissionRateFraction[modelYearID, fuelTypeID]");
  readFractionFile(dir, "apuemissionratefraction", t.apuEmissionRateFraction,
                   "ERROR: Already exists: apuEmissionRateFraction[modelYearID, fuelTypeID]");
  readFractionFile(dir, "shorepoweremissionratefraction", t.ShorepowerEmissionRateFraction,
                   "ERROR: Already exists: ShorepowerEmissionRateFraction[modelYearID, fuelTypeID]");
  readSetupFile(dir, "zonemonthhour", 8, [&t](const Fields& f) {
    store(t.ZoneMonthHour, ZoneMonthHourKey{GetInt(f[0]), GetInt(f[1]), GetInt(f[2])},
          ZoneMonthHourDetail{GetFloat(f[3]), GetFloat(f[4]), GetFloat(f[5]), GetFloat(f[6]), GetFloat(f[7])},
          "ERROR: Already exists ZoneMonthHour[k]");
  });
  // Must be read before imcoverage, which takes each model year's I/M group from this table.
  readSetupFile(dir, "pollutantprocessmappedmodelyear", 5, [&t](const Fields& f) {
    store(t.PollutantProcessMappedModelYear, PollutantProcessMappedModelYearKey{GetInt(f[0]), GetInt(f[1])},
          PollutantProcessMappedModelYearDetail{GetInt(f[2]), GetInt(f[3]), GetInt(f[4])},
          "ERROR: Already exists PollutantProcessMappedModelYear[k]");
  });
  readStartTempAdjustment(dir, t);
  readSetupFile(dir, "county", 7, [&t](const Fields& f) {
    store(t.County, GetInt(f[0]), CountyDetail{GetFloat(f[4]), GetFloat(f[5])}, "ERROR: Already exists County[k]");
  });
  readGeneralFuelRatio(dir, t);
  readCriteriaRatioFile(dir, "criteriaratio", t.CriteriaRatio, "ERROR: already exists CriteriaRatio[k]");
  readCriteriaRatioFile(dir, "altcriteriaratio", t.AltCriteriaRatio, "ERROR: Already exists AltCriteriaRatio[k]");
  readTemperatureAdjustment(dir, t);
  readNOxHumidityAdjust(dir, t);
  readSetupFile(dir, "zoneacfactor", 4, [&t](const Fields& f) {
    store(t.ZoneACFactor, ZoneACFactorKey{GetInt(f[0]), GetInt(f[1]), GetInt(f[2])}, GetFloat(f[3]),
          "ERROR: Already exists ZoneACFactor[k]");
  });
  // Must also precede imcoverage: with this table still empty, every factor lookup there would
  // fail and IMCoverage would stay empty.
  readSetupFile(dir, "imfactor", 8, [&t](const Fields& f) {
    store(t.IMFactor,
          IMFactorKey{GetInt(f[0]), GetInt(f[1]), GetInt(f[2]), GetInt(f[3]), GetInt(f[4]), GetInt(f[5]), GetInt(f[6])},
          GetFloat(f[7]), "ERROR: Already exists IMFactor[k]");
  });
  // Depends on PollutantProcessMappedModelYear, IMFactor and ReaderTables all being filled by now.
  readIMCoverage(dir, t);
  readSetupFile(dir, "emissionrateadjustmentworker", 6, [&t](const Fields& f) {
    store(t.EmissionRateAdjustment,
          EmissionRateAdjustmentKey{GetInt(f[0]), GetInt(f[1]), GetInt(f[2]), GetInt(f[3]), GetInt(f[4])},
          GetFloat(f[5]), "ERROR: Already exists EmissionRateAdjustment[k]");
  });
  // EVEfficiencyKey is an alias of EmissionRateAdjustmentKey, so a change to that record's fields
  // or their order affects both this reader and the one above.
  readSetupFile(dir, "evefficiencyworker", 7, [&t](const Fields& f) {
    store(t.EVEfficiency, EVEfficiencyKey{GetInt(f[0]), GetInt(f[1]), GetInt(f[2]), GetInt(f[3]), GetInt(f[4])},
          EVEfficiencyDetail{GetFloat(f[5]), GetFloat(f[6])}, "ERROR: Already exists EVEfficiency[k]");
  });
  readSetupFile(dir, "universalactivity", 4, [&t](const Fields& f) {
    const std::int64_t hourDayID = GetInt(f[0]);
    store(t.universalActivity, universalActivityKey{hourDayID, GetInt(f[1]), GetInt(f[2])}, GetFloat(f[3]),
          "ERROR: Already exists universalActivity[k]");
    // Collects the distinct hourDayIDs, so whether one has any activity can be told without
    // knowing a model year or source type. Repeats have no effect.
    t.universalActivityHourDayIDs.insert(hourDayID);
  });
}

void FinishSetup(const Tables& t) {
  printSize("ExtendedIdleEmissionRateFraction", t.ExtendedIdleEmissionRateFraction.size());
  printSize("apuEmissionRateFraction", t.apuEmissionRateFraction.size());
  printSize("ShorepowerEmissionRateFraction", t.ShorepowerEmissionRateFraction.size());
  printSize("ZoneMonthHour", t.ZoneMonthHour.size());
  printSize("PollutantProcessMappedModelYear", t.PollutantProcessMappedModelYear.size());
  printSize("StartTempAdjustment", t.StartTempAdjustment.size());
  printSize("County", t.County.size());
  // Counts keys, not lines: three lines that share one key count as 1.
  printSize("GeneralFuelRatio", t.GeneralFuelRatio.size());
  printSize("CriteriaRatio", t.CriteriaRatio.size());
  printSize("AltCriteriaRatio", t.AltCriteriaRatio.size());
  // Counts entries after the expansion by model year, so the number can exceed the file's line
  // count.
  printSize("TemperatureAdjustment", t.TemperatureAdjustment.size());
  printSize("NOxHumidityAdjust", t.NOxHumidityAdjust.size());
  printSize("ZoneACFactor", t.ZoneACFactor.size());
  printSize("IMFactor", t.IMFactor.size());
  printSize("IMCoverage", t.IMCoverage.size());
  printSize("EmissionRateAdjustment", t.EmissionRateAdjustment.size());
  printSize("EVEfficiency", t.EVEfficiency.size());
  printSize("universalActivity", t.universalActivity.size());
  printSize("universalActivityHourDayIDs", t.universalActivityHourDayIDs.size());
  // None of the readers above fills this table. It is written after the threads start, so its size
  // is 0 at this point of the run.
  printSize("activityWeight", t.activityWeight.size());
  std::printf("BaseRateCalculator finished reading setup files.\n");
}

}  // namespace baseratecalculator
