#include "calc/nrairtoxics/tables.h"

#include <cstdio>
#include <string>

#include "calc/parse/converters.h"
#include "calc/parse/read_file.h"
#include "calc/parse/wrapping.h"

namespace nrairtoxics {

namespace {

using parse::GetFloat;
using parse::GetInt;
using Fields = std::vector<std::string>;

// Room reserved in a key's list when the key first appears.
constexpr std::size_t kListCapacity = 20;

// Reads a ratio file of the given column layout into `table` and `processes`,
// then prints its size line. `keyOf` makes the key from the fields and the
// category byte; column 0 is the output pollutant, 1 the process, 4 the
// category, 5 the ratio.
template <typename Table, typename KeyOf>
void readRatios(const std::filesystem::path& dir, const char* fileName, const char* tableName, Table& table,
                ProcessSet& processes, KeyOf keyOf) {
  if (parse::FileExists(dir, fileName)) {
    parse::ReadTable(dir, fileName, 6, [&](const Fields& f) {
      const std::string category = parse::GetString(f[4]);
      if (category.empty()) return;
      const std::int64_t pollutantID = GetInt(f[0]);
      const std::int64_t processID = GetInt(f[1]);
      std::vector<NRProcFuelEngHPDetail>& list = table[keyOf(f, category[0])];
      if (list.empty()) list.reserve(kListCapacity);
      list.push_back(
          NRProcFuelEngHPDetail{pollutantID, parse::WrapMulAdd(pollutantID, 100, processID), GetFloat(f[5])});
      processes.insert(processID);
    });
  }
  std::printf("Sizes: %s: %zu, %sProcesses: %zu\n", tableName, table.size(), tableName, processes.size());
}

// The key of the files with columns process, fuel type, engine technology.
NRProcFuelEngHPKey procFuelEngHPKey(const Fields& f, char category) {
  return NRProcFuelEngHPKey{GetInt(f[1]), GetInt(f[2]), GetInt(f[3]), category};
}

}  // namespace

void ReadTables(const std::filesystem::path& dir, Tables& t) {
  readRatios(dir, "nratratio", "NRATRatio", t.NRATRatio, t.NRATRatioProcesses, [](const Fields& f, char category) {
    return NRATRatioKey{GetInt(f[1]), GetInt(f[2]), GetInt(f[3]), category};
  });
  readRatios(dir, "nrpahgasratio", "NRPAHGasRatio", t.NRPAHGasRatio, t.NRPAHGasRatioProcesses, procFuelEngHPKey);
  readRatios(dir, "nrpahparticleratio", "NRPAHParticleRatio", t.NRPAHParticleRatio, t.NRPAHParticleRatioProcesses,
             procFuelEngHPKey);
  readRatios(dir, "nrdioxinemissionrate", "NRDioxinEmissionRate", t.NRDioxinEmissionRate,
             t.NRDioxinEmissionRateProcesses, procFuelEngHPKey);
  readRatios(dir, "nrmetalemissionrate", "NRMetalEmissionRate", t.NRMetalEmissionRate, t.NRMetalEmissionRateProcesses,
             procFuelEngHPKey);
  if (parse::FileExists(dir, "nrintegratedspecies")) {
    parse::ReadTable(dir, "nrintegratedspecies", 1,
                     [&t](const Fields& f) { t.NRIntegratedSpecies.insert(GetInt(f[0])); });
  }
  std::printf("Sizes: NRIntegratedSpecies: %zu\n", t.NRIntegratedSpecies.size());
}

void FinishSetup() { std::printf("NRAirToxics finished reading setup files.\n"); }

}  // namespace nrairtoxics
