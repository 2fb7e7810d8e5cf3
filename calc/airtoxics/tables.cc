#include "calc/airtoxics/tables.h"

#include <cstdio>
#include <string>

#include "calc/parse/converters.h"
#include "calc/parse/read_file.h"

namespace airtoxics {

common::HashTable<minorHAPRatioKey, std::vector<minorHAPRatioDetail>> minorHAPRatio;
common::HashTable<PAHGasRatioKey, std::vector<PAHGasRatioDetail>> PAHGasRatio;
common::HashTable<PAHParticleRatioKey, std::vector<PAHParticleRatioDetail>> PAHParticleRatio;
ChainedToTable ATRatioGas1ChainedTo;
ChainedToTable ATRatioGas2ChainedTo;
ChainedToTable ATRatioNonGasChainedTo;
common::HashTable<ATRatioKey, double> ATRatio;
common::HashTable<ATRatioGas2Key, double> ATRatioGas2;
common::HashTable<ATRatioNonGasKey, double> ATRatioNonGas;

namespace {

using parse::GetFloat;
using parse::GetInt;
using Fields = std::vector<std::string>;

// Room reserved in a key's list when the key first appears.
constexpr std::size_t kListCapacity = 5;

template <typename Table, typename Key, typename Detail>
void append(Table& table, const Key& key, const Detail& detail) {
  std::vector<Detail>& list = table[key];
  if (list.empty()) list.reserve(kListCapacity);
  list.push_back(detail);
}

// Reads `fileName` when it exists and prints "<label> <keys> read= <lines>".
template <typename Table, typename Handler>
void readIfPresent(const std::string& fileName, std::size_t minFields, const std::string& label, const Table& table,
                   Handler handle) {
  if (!parse::FileExists(fileName)) return;
  const std::size_t accepted = parse::ReadTable(fileName, minFields, handle);
  std::printf("%s %zu read= %zu\n", label.c_str(), table.size(), accepted);
}

void readRatioList(const std::string& fileName, const std::string& label,
                   common::HashTable<PAHGasRatioKey, std::vector<ratioDetail>>& table) {
  readIfPresent(fileName, 5, label, table, [&table](const Fields& f) {
    append(table, PAHGasRatioKey{GetInt(f[0]), GetInt(f[2]), GetInt(f[3])}, ratioDetail{GetInt(f[1]), GetFloat(f[4])});
  });
}

void readChainedTo(const std::string& fileName, ChainedToTable& table) {
  readIfPresent(fileName, 6, "airtoxics len( " + fileName + " )=", table, [&table](const Fields& f) {
    append(table, GetInt(f[3]), chainedToDetail{GetInt(f[0]), GetInt(f[1]), GetInt(f[2])});
  });
}

}  // namespace

void StartSetup() {
  readIfPresent("minorhapratiogo", 5, "airtoxics len(minorHAPRatio)=", minorHAPRatio, [](const Fields& f) {
    append(minorHAPRatio, minorHAPRatioKey{GetInt(f[0]), GetInt(f[2]), GetInt(f[3])},
           minorHAPRatioDetail{GetInt(f[1]), GetFloat(f[4])});
  });
  readRatioList("pahgasratio", "airtoxics len(PAHGasRatio)=", PAHGasRatio);
  readRatioList("pahparticleratio", "airtoxics len(PAHParticleRatio)=", PAHParticleRatio);
  readChainedTo("atratiogas1chainedto", ATRatioGas1ChainedTo);
  readChainedTo("atratiogas2chainedto", ATRatioGas2ChainedTo);
  readChainedTo("atrationongaschainedto", ATRatioNonGasChainedTo);
  readIfPresent("atratio", 9, "airtoxics len(ATRatio)=", ATRatio, [](const Fields& f) {
    ATRatio[ATRatioKey{GetInt(f[1]), GetInt(f[6]), GetInt(f[8]), GetInt(f[2])}] = GetFloat(f[7]);
  });
  readIfPresent("atratiogas2", 5, "airtoxics len(ATRatioGas2)=", ATRatioGas2, [](const Fields& f) {
    ATRatioGas2[ATRatioGas2Key{GetInt(f[0]), GetInt(f[1]), GetInt(f[2])}] = GetFloat(f[3]);
  });
  readIfPresent("atrationongas", 5, "airtoxics len(ATRatioNonGas)=", ATRatioNonGas, [](const Fields& f) {
    ATRatioNonGas[ATRatioNonGasKey{GetInt(f[0]), GetInt(f[1]), GetInt(f[2]), GetInt(f[3])}] = GetFloat(f[4]);
  });
}

void FinishSetup() { std::printf("AirToxics finished reading setup files.\n"); }

}  // namespace airtoxics
