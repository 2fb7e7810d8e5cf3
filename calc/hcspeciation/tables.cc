/*
 * Loads the methane ratios and the speciation factors from the setup folder into the two hash
 * tables. Each file line covers a range of model years, and the readers spread it into one entry
 * per year, so that the calculator can look up an exact key without searching ranges. The two
 * readers treat a repeated key differently: the first overwrites it silently, the second prints
 * the old and new values before it overwrites.
 */
#include "calc/hcspeciation/tables.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "calc/parse/converters.h"
#include "calc/parse/model_years.h"
#include "calc/parse/read_file.h"
#include "common/expform.h"

namespace hcspeciation {

namespace {

using parse::GetFloat;
using parse::GetInt;
using Fields = std::vector<std::string>;

void readMethaneTHCRatio(const std::filesystem::path& dir, Tables& t) {
  // Fields 0 to 2 belong to the key, 3 and 4 are the first and last model year, and 5 is the
  // ratio.
  parse::ReadTable(dir, "methanethcratio", 7, [&t](const Fields& f) {
    const std::int64_t processID = GetInt(f[0]);
    const std::int64_t fuelSubTypeID = GetInt(f[1]);
    const std::int64_t regClassID = GetInt(f[2]);
    const methaneTHCRatioDetail detail{GetFloat(f[5])};
    const std::int64_t first = GetInt(f[3]);
    const std::int64_t last = GetInt(f[4]);
    parse::ForEachModelYear("methanethcratio", first, last, parse::kAnyModelYear, [&](std::int64_t year) {
      // A line for 2001 to 2003 stores the same detail under three keys.
      t.methaneTHCRatio[methaneTHCRatioKey{processID, fuelSubTypeID, regClassID, year}] = detail;
    });
  });
}

void reportReplaced(const HCSpeciationKey& key, const HCSpeciationDetail& old, const HCSpeciationDetail& now) {
  std::printf("HCSpeciation[ %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64
              " ] already populated with  %s %s  instead of  %s %s\n",
              key.polProcessID, key.fuelSubTypeID, key.regClassID, key.modelYearID,
              common::ExpForm(old.speciationConstant).c_str(), common::ExpForm(old.oxySpeciation).c_str(),
              common::ExpForm(now.speciationConstant).c_str(), common::ExpForm(now.oxySpeciation).c_str());
}

void readHCSpeciation(const std::filesystem::path& dir, Tables& t) {
  parse::ReadTable(dir, "hcspeciation", 8, [&t](const Fields& f) {
    const std::int64_t polProcessID = GetInt(f[0]);
    const std::int64_t fuelSubTypeID = GetInt(f[1]);
    const std::int64_t regClassID = GetInt(f[2]);
    // The values are set by position, so field 5 becomes speciationConstant and field 6
    // oxySpeciation; reordering the struct's members would swap them.
    const HCSpeciationDetail detail{GetFloat(f[5]), GetFloat(f[6])};
    const std::int64_t first = GetInt(f[3]);
    const std::int64_t last = GetInt(f[4]);
    parse::ForEachModelYear("hcspeciation", first, last, parse::kAnyModelYear, [&](std::int64_t year) {
      const HCSpeciationKey key{polProcessID, fuelSubTypeID, regClassID, year};
      const auto [entry, added] = t.HCSpeciation.try_emplace(key, detail);
      if (added) return;
      // Must come before the assignment below, while the entry still holds the old values.
      reportReplaced(key, entry->second, detail);
      entry->second = detail;
    });
  });
}

}  // namespace

void ReadTables(const std::filesystem::path& dir, Tables& tables) {
  readMethaneTHCRatio(dir, tables);
  readHCSpeciation(dir, tables);
}

void FinishSetup() { std::printf("HCSpeciation finished reading setup files.\n"); }

}  // namespace hcspeciation
