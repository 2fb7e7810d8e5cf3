#ifndef CALC_AIRTOXICS_TABLES_H_
#define CALC_AIRTOXICS_TABLES_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <tuple>
#include <vector>

#include "common/hash_table.h"

// The setup tables of the onroad air toxics calculator: a value read from a
// folder at start-up, then shared read-only by the step's threads. List tables keep
// every line of a key in file order; ratio tables keep the last line of a key.
namespace airtoxics {

struct minorHAPRatioKey {
  std::int64_t processID = 0;
  std::int64_t fuelSubTypeID = 0;
  std::int64_t modelYearID = 0;
  auto Fields() const { return std::tie(processID, fuelSubTypeID, modelYearID); }
  bool operator==(const minorHAPRatioKey&) const = default;
};

// Also the key of PAHParticleRatio.
struct PAHGasRatioKey {
  std::int64_t processID = 0;
  std::int64_t fuelTypeID = 0;
  std::int64_t modelYearID = 0;
  auto Fields() const { return std::tie(processID, fuelTypeID, modelYearID); }
  bool operator==(const PAHGasRatioKey&) const = default;
};
using PAHParticleRatioKey = PAHGasRatioKey;

// An output pollutant and its ratio to the parent; the detail of
// minorHAPRatio, PAHGasRatio and PAHParticleRatio.
struct ratioDetail {
  std::int64_t outputPollutantID = 0;
  double atRatio = 0;
};
using minorHAPRatioDetail = ratioDetail;
using PAHGasRatioDetail = ratioDetail;
using PAHParticleRatioDetail = ratioDetail;

// An output that a parent pollutant-process is chained to.
struct chainedToDetail {
  std::int64_t outputPolProcessID = 0;
  std::int64_t outputPollutantID = 0;
  std::int64_t outputProcessID = 0;
};

struct ATRatioKey {
  std::int64_t fuelFormulationID = 0;
  std::int64_t monthID = 0;
  std::int64_t modelYearID = 0;
  std::int64_t outputPolProcessID = 0;
  auto Fields() const { return std::tie(fuelFormulationID, monthID, modelYearID, outputPolProcessID); }
  bool operator==(const ATRatioKey&) const = default;
};

struct ATRatioGas2Key {
  std::int64_t outputPolProcessID = 0;
  std::int64_t sourceTypeID = 0;
  std::int64_t fuelSubTypeID = 0;
  auto Fields() const { return std::tie(outputPolProcessID, sourceTypeID, fuelSubTypeID); }
  bool operator==(const ATRatioGas2Key&) const = default;
};

struct ATRatioNonGasKey {
  std::int64_t outputPolProcessID = 0;
  std::int64_t sourceTypeID = 0;
  std::int64_t fuelSubtypeID = 0;
  std::int64_t modelYearID = 0;
  auto Fields() const { return std::tie(outputPolProcessID, sourceTypeID, fuelSubtypeID, modelYearID); }
  bool operator==(const ATRatioNonGasKey&) const = default;
};

using ChainedToTable = common::HashTable<std::int64_t, std::vector<chainedToDetail>>;

struct Tables {
  common::HashTable<minorHAPRatioKey, std::vector<minorHAPRatioDetail>> minorHAPRatio;
  common::HashTable<PAHGasRatioKey, std::vector<PAHGasRatioDetail>> PAHGasRatio;
  common::HashTable<PAHParticleRatioKey, std::vector<PAHParticleRatioDetail>> PAHParticleRatio;
  // By input pollutant-process identifier.
  ChainedToTable ATRatioGas1ChainedTo;
  ChainedToTable ATRatioGas2ChainedTo;
  ChainedToTable ATRatioNonGasChainedTo;
  common::HashTable<ATRatioKey, double> ATRatio;
  common::HashTable<ATRatioGas2Key, double> ATRatioGas2;
  common::HashTable<ATRatioNonGasKey, double> ATRatioNonGas;
};

// Reads the nine setup files of the folder `dir` that exist into `tables`,
// empty on entry, in a fixed order, printing after each one line with its
// table's number of keys and the lines accepted, e.g.
// "airtoxics len(minorHAPRatio)= 3 read= 5". Missing files are skipped
// silently. Runs on the calling thread.
void ReadTables(const std::filesystem::path& dir, Tables& tables);

// Prints "AirToxics finished reading setup files.".
void FinishSetup();

}  // namespace airtoxics

#endif  // CALC_AIRTOXICS_TABLES_H_
