/*
 * Fills one Tables value from the files of a folder, each row going through a handler that
 * converts its fields and stores an entry. The support tables stand alone, but the fuel tables
 * form a chain: types, then subtypes, then formulations, then supply lists, each row looking up
 * its parent among the entries already stored. The files must therefore be read in that order,
 * since a link is made once, when the row is read, and is not repaired later. The links are
 * pointers into the maps of the same value, which stay good while those maps grow, as an
 * unordered_map does not move its elements.
 */
#include "calc/zwo/zworeader/tables.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "calc/parse/converters.h"
#include "calc/parse/read_file.h"
#include "common/find_or_null.h"

namespace zwo {

namespace {

using parse::GetBool;
using parse::GetFloat;
using parse::GetInt;
using parse::GetString;
using Fields = std::vector<std::string>;

// Room for the formulations of one supply key, reserved when the key first appears.
constexpr std::size_t kSupplyListCapacity = 100;

// Reads `name` with the rule shared by every table: lines with fewer than
// `minFields` fields are ignored.
template <typename Handler>
void readTable(const std::filesystem::path& dir, const char* name, std::size_t minFields, Handler handle) {
  parse::ReadTable(dir, name, minFields, handle);
}

// For tables a run may lack: without the file the handler never runs and the target keeps its
// initial contents, so lookups in it find nothing.
template <typename Handler>
void readTableIfPresent(const std::filesystem::path& dir, const char* name, std::size_t minFields, Handler handle) {
  if (parse::FileExists(dir, name)) readTable(dir, name, minFields, handle);
}

void readSupportTables(const std::filesystem::path& dir, Tables& t) {
  readTable(dir, "extconstants", 6, [&t](const Fields& f) {
    // Each row replaces the whole value, so with several rows the last one holds.
    t.Constants = ZWOConstants{GetInt(f[0]), GetInt(f[1]), GetInt(f[2]),
                             GetInt(f[3]), GetInt(f[4]), GetInt(f[5])};
  });
  readTable(dir, "extagecategory", 2, [&t](const Fields& f) { t.AgeGroups[GetInt(f[0])] = GetInt(f[1]); });
  readTable(dir, "extpollutantprocess", 1, [&t](const Fields& f) { t.NeededPolProcessIDs.insert(GetInt(f[0])); });
  readTableIfPresent(dir, "extnrhpcategory", 3, [&t](const Fields& f) {
    const std::string category = GetString(f[2]);
    // The table keeps one byte per key; an empty or NULL category gives none.
    if (category.empty()) return;
    // Only the first character is kept, and a repeated key takes the category of its later row.
    t.NRHPCategory[NRHPCategoryKey{GetInt(f[0]), GetInt(f[1])}] = category[0];
  });
}

FuelType fuelTypeOf(const Fields& f) {
  return FuelType{GetInt(f[0]), GetFloat(f[1]), GetBool(f[2])};
}

FuelSubType fuelSubTypeOf(const Fields& f) {
  FuelSubType subType;
  subType.FuelSubTypeID = GetInt(f[0]);
  subType.FuelTypeID = GetInt(f[1]);
  subType.FuelSubtypePetroleumFraction = GetFloat(f[2]);
  subType.FuelSubtypeFossilFraction = GetFloat(f[3]);
  subType.CarbonContent = GetFloat(f[4]);
  subType.OxidationFraction = GetFloat(f[5]);
  subType.EnergyContent = GetFloat(f[6]);
  return subType;
}

FuelFormulation fuelFormulationOf(const Fields& f) {
  FuelFormulation formulation;
  formulation.FuelFormulationID = GetInt(f[0]);
  formulation.FuelSubTypeID = GetInt(f[1]);
  // The order here is the column order of the file: these 17 members take f[2] to f[18], which is
  // why the callers ask for at least 19 fields. Moving, adding or removing an entry shifts every
  // column after it.
  double* const properties[] = {
      &formulation.RVP,           &formulation.SulfurLevel,       &formulation.ETOHVolume,
      &formulation.MTBEVolume,    &formulation.ETBEVolume,        &formulation.TAMEVolume,
      &formulation.AromaticContent, &formulation.OlefinContent,   &formulation.BenzeneContent,
      &formulation.E200,          &formulation.E300,              &formulation.VolToWtPercentOxy,
      &formulation.BioDieselEsterVolume, &formulation.CetaneIndex, &formulation.PAHContent,
      &formulation.T50,           &formulation.T90};
  for (std::size_t i = 0; i < std::size(properties); ++i) *properties[i] = GetFloat(f[2 + i]);
  return formulation;
}

void linkSubType(FuelFormulation& formulation, const FuelSubType* subType) {
  formulation.FuelSubType = subType;
  // The type comes from the subtype's own row, so it is set even when that type is in no type
  // table and the subtype's FuelType is null.
  if (subType != nullptr) formulation.FuelTypeID = subType->FuelTypeID;
}

void readFuelTables(const std::filesystem::path& dir, Tables& t) {
  readTableIfPresent(dir, "extfueltype", 3, [&t](const Fields& f) {
    const FuelType type = fuelTypeOf(f);
    t.FuelTypes[type.FuelTypeID] = type;
  });
  readTableIfPresent(dir, "extnrfueltype", 3, [&t](const Fields& f) {
    const FuelType type = fuelTypeOf(f);
    t.NRFuelTypes[type.FuelTypeID] = type;
  });
  readTableIfPresent(dir, "extfuelsubtype", 7, [&t](const Fields& f) {
    FuelSubType subType = fuelSubTypeOf(f);
    // Null when no type row has this identifier; the subtype is stored all the same.
    subType.FuelType = common::FindOrNull(t.FuelTypes, subType.FuelTypeID);
    t.FuelSubTypes[subType.FuelSubTypeID] = subType;
  });
  readTableIfPresent(dir, "extnrfuelsubtype", 7, [&t](const Fields& f) {
    FuelSubType subType = fuelSubTypeOf(f);
    subType.FuelType = common::FindOrNull(t.NRFuelTypes, subType.FuelTypeID);
    // Nonroad types are preferred, and the onroad table serves only for identifiers missing there.
    if (subType.FuelType == nullptr) subType.FuelType = common::FindOrNull(t.FuelTypes, subType.FuelTypeID);
    t.NRFuelSubTypes[subType.FuelSubTypeID] = subType;
  });
  readTableIfPresent(dir, "extfuelformulation", 19, [&t](const Fields& f) {
    FuelFormulation formulation = fuelFormulationOf(f);
    linkSubType(formulation, common::FindOrNull(t.FuelSubTypes, formulation.FuelSubTypeID));
    t.FuelFormulations[formulation.FuelFormulationID] = formulation;
  });
  readTableIfPresent(dir, "extnrfuelformulation", 19, [&t](const Fields& f) {
    FuelFormulation formulation = fuelFormulationOf(f);
    // Both formulation files share one map, and here the entry already stored wins: a nonroad row
    // with an onroad formulation's identifier is dropped, as is a repeat within this file. In the
    // onroad file a repeat overwrites instead.
    if (t.FuelFormulations.count(formulation.FuelFormulationID) != 0) return;
    const FuelSubType* subType = common::FindOrNull(t.NRFuelSubTypes, formulation.FuelSubTypeID);
    if (subType == nullptr) subType = common::FindOrNull(t.FuelSubTypes, formulation.FuelSubTypeID);
    linkSubType(formulation, subType);
    t.FuelFormulations[formulation.FuelFormulationID] = formulation;
  });
  // The type and subtype counts are of the onroad maps alone, while the formulation count includes
  // nonroad ones.
  std::printf("Loaded %zu fuel types, %zu fuel subtypes, %zu fuelformulations\n", t.FuelTypes.size(),
              t.FuelSubTypes.size(), t.FuelFormulations.size());
}

// Reads one supply file into `table`; returns the longest list it holds.
std::size_t readFuelSupply(const std::filesystem::path& dir, const char* name, const Tables& t,
                           FuelSupplyTable& table) {
  readTableIfPresent(dir, name, 7, [&t, &table](const Fields& f) {
    const std::int64_t formulationID = GetInt(f[5]);
    const FuelFormulation* formulation = common::FindOrNull(t.FuelFormulations, formulationID);
    // Leaving before the key is inserted means a key whose formulations are all unknown gets no
    // entry, rather than an empty list.
    if (formulation == nullptr) return;
    const FuelSupplyKey key{GetInt(f[0]), GetInt(f[1]), GetInt(f[2]), GetInt(f[3])};
    auto [entry, inserted] = table.try_emplace(key);
    if (inserted) entry->second.reserve(kSupplyListCapacity);
    // Rows are appended without a check for repeats, so two rows for the same formulation give two
    // entries, each with its own market share.
    entry->second.push_back(FuelSupplyDetail{GetInt(f[4]), formulationID, GetFloat(f[6]), formulation});
  });
  std::size_t longest = 0;
  for (const auto& [key, list] : table) longest = std::max(longest, list.size());
  return longest;
}

}  // namespace

std::shared_ptr<const Tables> ReadTables(const std::filesystem::path& dir) {
  auto t = std::make_shared<Tables>();
  readSupportTables(dir, *t);
  readFuelTables(dir, *t);
  // The two calls may run in either order: each fills its own supply table and only looks up
  // formulations, which are complete by now. With longest lists of 3 and 5 entries the result is
  // 5.
  const std::size_t maxEntriesPerFuel = std::max(readFuelSupply(dir, "extfuelsupply", *t, t->FuelSupply),
                                                 readFuelSupply(dir, "extnrfuelsupply", *t, t->NRFuelSupply));
  std::printf("Loaded %zu fuel supply entries, %zu Nonroad fuel supply entries, maxEntriesPerFuel = %zu\n",
              t->FuelSupply.size(), t->NRFuelSupply.size(), maxEntriesPerFuel);
  // Zero means that no supply row was kept, and the default size then stays in place.
  if (maxEntriesPerFuel > 0) t->EmissionsPerFuelBlock = maxEntriesPerFuel;
  return t;
}

}  // namespace zwo
