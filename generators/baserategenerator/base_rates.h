#ifndef GENERATORS_BASERATEGENERATOR_BASE_RATES_H_
#define GENERATORS_BASERATEGENERATOR_BASE_RATES_H_

#include <cstdint>
#include <set>
#include <tuple>
#include <unordered_map>

#include "generators/baserategenerator/inputs.h"
#include "generators/baserategenerator/romd.h"
#include "generators/sqlutility/tempfiles/temp_files.h"
#include "generators/sqlutility/writeoutput/writeoutput.h"

namespace baserategenerator {

struct OutputKey {
  std::int64_t source_type_id, pol_process_id, road_type_id, hour_day_id, avg_speed_bin_id,
      model_year_id, fuel_type_id, age_group_id, reg_class_id, op_mode_id;
  auto Fields() const {
    return std::tie(source_type_id, pol_process_id, road_type_id, hour_day_id, avg_speed_bin_id,
                    model_year_id, fuel_type_id, age_group_id, reg_class_id, op_mode_id);
  }
  bool operator==(const OutputKey&) const = default;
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

// The places (source type, pollutant-process) whose output rows are held
// until the end of the run. On the database path, remapping moves rows of
// processes 1 and 9 from a temporary source type to its real one and shifts
// their operating modes, so the records of a real type come from several
// stretches of the query's order, and those a temporary type keeps come on
// both sides of the ones it gives away: a row of such a place can get sums
// after a flush. Every other place arrives in one piece. Immutable; thread-safe.
class HeldPlaces {
 public:
  // Holds nothing: the drive-cycle path, where no place comes back.
  HeldPlaces() = default;
  // The database path: the temporary source types that remapping moves or
  // renumbers, and their real types, for processes 1 and 9.
  explicit HeldPlaces(const Inputs& inputs);

  bool Holds(std::int64_t source_type_id, std::int64_t pol_process_id) const;

 private:
  std::set<std::int64_t> source_types_;
};

// The output rows of one thread until they are written. Held rows stay until
// Finish; every other row is written at the next Flush. Owned by one thread.
class Accumulator {
 public:
  Accumulator(const sqlutility::TempFileWriter::Options& file, bool with_age,
              sqlutility::SqlWriters& writers);

  // The row of `key`, created by `make` when new (and counted as written),
  // among the held rows when `held`.
  template <typename Make>
  OutputRecord& Find(const OutputKey& key, bool held, Make make) {
    auto& rows = held ? held_rows_ : rows_;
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
  sqlutility::TempFileWriter file_;
  std::unordered_map<OutputKey, OutputRecord, common::FieldHash> rows_;
  std::unordered_map<OutputKey, OutputRecord, common::FieldHash> held_rows_;
  std::int64_t write_count_ = 0;
};

// The key under which consecutive records are summed before a flush: the
// source type, pollutant-process, road type and hour-day, and the operating
// mode and speed bin where the flags keep them.
RomdKey GroupKey(const ExternalFlags& flags, const RomdKey& record);

// Adds one record weighted by its source-bin rates into `rows` (with or
// without age groups). A held record's rows are told apart by the operating
// mode they are written with, so each row of the output table gets all of its
// sums once. Thread-safe on shared inputs.
void accumulateRecord(const Inputs& inputs, bool with_age, const RomdBlock& record, bool held,
                      Accumulator& rows);

// Applies the database path's rules to one row of RatesOpModeDistribution:
// false drops it; otherwise `source_type_id` and `op_mode_id` may change.
bool remapDistributionRow(const Inputs& inputs, std::int64_t& source_type_id,
                          std::int64_t pol_process_id, std::int64_t& op_mode_id);

// The four module threads' bodies. Each ends with GeneratorDone; failures go
// to CheckErr.
void coreBaseRateGeneratorFromRatesOpModeDistribution(const Inputs& inputs, const HeldPlaces& held,
                                                       RomdQueue& romd_for_base_rate,
                                                       RomdQueue& romd_for_base_rate_by_age);
void makeBaseRateFromSourceBinRates(const Inputs& inputs, RomdQueue& romd_for_base_rate,
                                    const HeldPlaces& held, sqlutility::SqlWriters& writers);
void makeBaseRateByAgeFromSourceBinRates(const Inputs& inputs, RomdQueue& romd_for_base_rate_by_age,
                                         const HeldPlaces& held,
                                         sqlutility::SqlWriters& writers);
void makeBaseRateFromDistanceRates(const Inputs& inputs, sqlutility::SqlWriters& writers);

}  // namespace baserategenerator

#endif  // GENERATORS_BASERATEGENERATOR_BASE_RATES_H_
