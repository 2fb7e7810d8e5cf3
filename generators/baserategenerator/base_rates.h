#ifndef GENERATORS_BASERATEGENERATOR_BASE_RATES_H_
#define GENERATORS_BASERATEGENERATOR_BASE_RATES_H_

#include <cstdint>
#include <optional>
#include <set>
#include <unordered_map>

#include "generators/baserategenerator/inputs.h"
#include "generators/baserategenerator/romd.h"
#include "generators/sqlutility/tempfiles/temp_files.h"
#include "generators/sqlutility/writeoutput/writeoutput.h"

namespace baserategenerator {

struct OutputKey {
  std::int64_t source_type_id, pol_process_id, road_type_id, hour_day_id, avg_speed_bin_id,
      model_year_id, fuel_type_id, age_group_id, reg_class_id, op_mode_id;
  bool operator==(const OutputKey&) const = default;
};

struct OutputKeyHash {
  std::size_t operator()(const OutputKey& k) const;
};

// One output row and its sums.
struct OutputRecord {
  std::int64_t source_type_id = 0, road_type_id = 0, avg_speed_bin_id = 0, hour_day_id = 0;
  std::int64_t pol_process_id = 0, pollutant_id = 0, process_id = 0;
  std::int64_t model_year_id = 0, fuel_type_id = 0, age_group_id = 0, reg_class_id = 0;
  std::int64_t op_mode_id = 0;
  double mean_base_rate = 0, mean_base_rate_im = 0, mean_base_rate_ac_adj = 0,
         mean_base_rate_im_ac_adj = 0;
  double emission_rate = 0, emission_rate_im = 0, emission_rate_ac_adj = 0,
         emission_rate_im_ac_adj = 0;
  double op_mode_fraction = 0, op_mode_fraction_rate = 0;
};

// The output rows of one thread until they are written. Rows of source types
// in `held` stay until the end of the run; every other row is written at the
// next flush. Owned by one thread.
class Accumulator {
 public:
  Accumulator(const sqlutility::TempFileWriter::Options& file, bool with_age,
              std::set<std::int64_t> held, sqlutility::SqlQueue& sql_to_write);

  // The row of `key`, created by `make` when new (and counted as written).
  template <typename Make>
  OutputRecord& Find(const OutputKey& key, Make make) {
    auto& rows = held_.count(key.source_type_id) > 0 ? held_rows_ : rows_;
    auto found = rows.find(key);
    if (found == rows.end()) {
      found = rows.emplace(key, make()).first;
      ++write_count_;
    }
    return found->second;
  }

  // Writes the rows not held, one line each, and forgets them.
  void Flush();
  // Writes every row, closes the file and queues its load.
  void Finish();
  std::int64_t write_count() const { return write_count_; }

 private:
  void writeLine(const OutputRecord& record);

  const bool with_age_;
  const std::set<std::int64_t> held_;
  sqlutility::TempFileWriter file_;
  std::unordered_map<OutputKey, OutputRecord, OutputKeyHash> rows_;
  std::unordered_map<OutputKey, OutputRecord, OutputKeyHash> held_rows_;
  std::int64_t write_count_ = 0;
};

// The key under which consecutive records are summed before a flush: the
// source type, pollutant-process, road type and hour-day, and the operating
// mode and speed bin where the flags keep them. Records of one key always
// arrive together, so every row written holds all of its sums.
RomdKey GroupKey(const ExternalFlags& flags, const RomdKey& record);

// Adds one record weighted by its source-bin rates into `rows` (with or
// without age groups). Thread-safe on shared inputs.
void accumulateRecord(const Inputs& inputs, bool with_age, const RomdBlock& record,
                      Accumulator& rows);

// Source types whose records can arrive apart from each other: on the database
// path, rows of a temporary physics source type are moved to its real type.
std::set<std::int64_t> SourceTypesToHold(const Inputs& inputs, bool database_path);

// Applies the database path's rules to one row of RatesOpModeDistribution:
// false drops it; otherwise `source_type_id` and `op_mode_id` may change.
bool remapDistributionRow(const Inputs& inputs, std::int64_t& source_type_id,
                          std::int64_t pol_process_id, std::int64_t& op_mode_id);

// The four module threads' bodies. Each ends with GeneratorDone; failures go
// to CheckErr.
void coreBaseRateGeneratorFromRatesOpModeDistribution(const Inputs& inputs,
                                                       RomdQueue& romd_for_base_rate,
                                                       RomdQueue& romd_for_base_rate_by_age);
void makeBaseRateFromSourceBinRates(const Inputs& inputs, RomdQueue& romd_for_base_rate,
                                    std::set<std::int64_t> held,
                                    sqlutility::SqlQueue& sql_to_write);
void makeBaseRateByAgeFromSourceBinRates(const Inputs& inputs, RomdQueue& romd_for_base_rate_by_age,
                                         std::set<std::int64_t> held,
                                         sqlutility::SqlQueue& sql_to_write);
void makeBaseRateFromDistanceRates(const Inputs& inputs, sqlutility::SqlQueue& sql_to_write);

}  // namespace baserategenerator

#endif  // GENERATORS_BASERATEGENERATOR_BASE_RATES_H_
