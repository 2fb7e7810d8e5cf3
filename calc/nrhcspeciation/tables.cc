/*
 * Fills the two hash tables of a Tables from tab-separated files, line by line. Each reader hands
 * parse::ReadTable a lambda that builds the key from the leading fields and takes the next as the
 * value. Nothing here locks, so loading must end before other threads read the tables.
 */
#include "calc/nrhcspeciation/tables.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "calc/parse/converters.h"
#include "calc/parse/read_file.h"
#include "common/expform.h"

namespace nrhcspeciation {

namespace {

using parse::GetFloat;
using parse::GetInt;
using Fields = std::vector<std::string>;

// Going through unsigned char keeps a byte above 127 positive where char is signed: 0xE9 gives
// 233.
unsigned byteValue(char category) { return static_cast<unsigned char>(category); }

void readMethaneTHCRatio(const std::filesystem::path& dir, Tables& t) {
  parse::ReadTable(dir, "nrmethanethcratio", 5, [&t](const Fields& f) {
    const std::string category = parse::GetString(f[3]);
    // Without this, category[0] would be the terminating zero byte and become part of the key.
    if (category.empty()) return;
    t.methaneTHCRatio[methaneTHCRatioKey{GetInt(f[0]), GetInt(f[1]), GetInt(f[2]), category[0]}] =
        methaneTHCRatioDetail{GetFloat(f[4])};
  });
}

void readHCSpeciation(const std::filesystem::path& dir, Tables& t) {
  parse::ReadTable(dir, "nrhcspeciation", 6, [&t](const Fields& f) {
    const std::string category = parse::GetString(f[4]);
    if (category.empty()) return;
    const NRHCSpeciationKey key{GetInt(f[0]), GetInt(f[1]), GetInt(f[2]), GetInt(f[3]), category[0]};
    const HCSpeciationDetail detail{GetFloat(f[5])};
    // try_emplace leaves an existing entry alone, so the old value can still be printed before it
    // is replaced.
    const auto [entry, added] = t.HCSpeciation.try_emplace(key, detail);
    if (added) return;
    std::printf("HCSpeciation[ %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64
                " %u ] already populated with  %s  instead of  %s\n",
                key.pollutantID, key.processID, key.engTechID, key.fuelSubTypeID, byteValue(key.nrHPCategory),
                common::ExpForm(entry->second.speciationConstant).c_str(),
                common::ExpForm(detail.speciationConstant).c_str());
    entry->second = detail;
  });
}

}  // namespace

void ReadTables(const std::filesystem::path& dir, Tables& tables) {
  readMethaneTHCRatio(dir, tables);
  readHCSpeciation(dir, tables);
}

void FinishSetup() { std::printf("NRHCSpeciation finished reading setup files.\n"); }

}  // namespace nrhcspeciation
