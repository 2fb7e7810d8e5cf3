/*
 * Fills the air toxics lookup tables from setup files, taking each value from a fixed field
 * position. ReadTables names the files and gives each a handler that turns one line's fields into
 * a key and a value. readIfPresent runs that handler over the file and prints the counts. Handlers
 * of list tables go through append, which gathers the lines of a key, while those of ratio tables
 * assign, so a repeated key takes the later value.
 */
#include "calc/airtoxics/tables.h"

#include <cstdio>
#include <string>

#include "calc/parse/converters.h"
#include "calc/parse/read_file.h"

namespace airtoxics {

namespace {

using parse::GetFloat;
using parse::GetInt;
using Fields = std::vector<std::string>;

// Room reserved in a key's list when the key first appears.
constexpr std::size_t kListCapacity = 5;

template <typename Table, typename Key, typename Detail>
void append(Table& table, const Key& key, const Detail& detail) {
  // Indexing makes an empty list for a new key, which is how its first line is told from later
  // ones; equal details stay separate entries.
  std::vector<Detail>& list = table[key];
  if (list.empty()) list.reserve(kListCapacity);
  list.push_back(detail);
}

// Reads `fileName` when it exists and prints "<label> <keys> read= <lines>".
template <typename Table, typename Handler>
void readIfPresent(const std::filesystem::path& dir, const std::string& fileName, std::size_t minFields,
                   const std::string& label, const Table& table, Handler handle) {
  if (!parse::FileExists(dir, fileName)) return;
  const std::size_t accepted = parse::ReadTable(dir, fileName, minFields, handle);
  // The handler fills the table that this reference names, so its size is right only after
  // ReadTable; it falls below the lines read when lines share a key.
  std::printf("%s %zu read= %zu\n", label.c_str(), table.size(), accepted);
}

void readRatioList(const std::filesystem::path& dir, const std::string& fileName, const std::string& label,
                   common::HashTable<PAHGasRatioKey, std::vector<ratioDetail>>& table) {
  readIfPresent(dir, fileName, 5, label, table, [&table](const Fields& f) {
    append(table, PAHGasRatioKey{GetInt(f[0]), GetInt(f[2]), GetInt(f[3])}, ratioDetail{GetInt(f[1]), GetFloat(f[4])});
  });
}

void readChainedTo(const std::filesystem::path& dir, const std::string& fileName, ChainedToTable& table) {
  readIfPresent(dir, fileName, 6, "airtoxics len( " + fileName + " )=", table, [&table](const Fields& f) {
    // The key is the fourth field, the parent's pollutant-process; the three fields before it
    // describe the output.
    append(table, GetInt(f[3]), chainedToDetail{GetInt(f[0]), GetInt(f[1]), GetInt(f[2])});
  });
}

}  // namespace

void ReadTables(const std::filesystem::path& dir, Tables& t) {
  readIfPresent(dir, "minorhapratiogo", 5, "airtoxics len(minorHAPRatio)=", t.minorHAPRatio, [&t](const Fields& f) {
    append(t.minorHAPRatio, minorHAPRatioKey{GetInt(f[0]), GetInt(f[2]), GetInt(f[3])},
           minorHAPRatioDetail{GetInt(f[1]), GetFloat(f[4])});
  });
  readRatioList(dir, "pahgasratio", "airtoxics len(PAHGasRatio)=", t.PAHGasRatio);
  readRatioList(dir, "pahparticleratio", "airtoxics len(PAHParticleRatio)=", t.PAHParticleRatio);
  readChainedTo(dir, "atratiogas1chainedto", t.ATRatioGas1ChainedTo);
  readChainedTo(dir, "atratiogas2chainedto", t.ATRatioGas2ChainedTo);
  readChainedTo(dir, "atrationongaschainedto", t.ATRatioNonGasChainedTo);
  readIfPresent(dir, "atratio", 9, "airtoxics len(ATRatio)=", t.ATRatio, [&t](const Fields& f) {
    // The fields are not in key order: counting from 0, the month is field 6 and the model year
    // field 8, with the ratio between them.
    t.ATRatio[ATRatioKey{GetInt(f[1]), GetInt(f[6]), GetInt(f[8]), GetInt(f[2])}] = GetFloat(f[7]);
  });
  readIfPresent(dir, "atratiogas2", 5, "airtoxics len(ATRatioGas2)=", t.ATRatioGas2, [&t](const Fields& f) {
    t.ATRatioGas2[ATRatioGas2Key{GetInt(f[0]), GetInt(f[1]), GetInt(f[2])}] = GetFloat(f[3]);
  });
  readIfPresent(dir, "atrationongas", 5, "airtoxics len(ATRatioNonGas)=", t.ATRatioNonGas, [&t](const Fields& f) {
    t.ATRatioNonGas[ATRatioNonGasKey{GetInt(f[0]), GetInt(f[1]), GetInt(f[2]), GetInt(f[3])}] = GetFloat(f[4]);
  });
}

void FinishSetup() { std::printf("AirToxics finished reading setup files.\n"); }

}  // namespace airtoxics
