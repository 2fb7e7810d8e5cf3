/*
 * Computes base rate tables by weighting source-bin rates with operating-mode and speed
 * distributions, and writes them as tab-separated files. On the distribution path,
 * coreBaseRateGeneratorFromRatesOpModeDistribution reads, remaps and deduplicates rows and puts
 * each resulting record into two queues; makeBaseRateFromSourceBinRates and its by-age counterpart
 * each drain one, look up the matching rates and sum them in an Accumulator. Writing rows early
 * relies on the query's descending order, and HeldPlaces marks the rows that must wait until the
 * end. makeBaseRateFromDistanceRates fills the table without ages from distance rates instead and
 * uses no queue.
 */
#include "generators/baserategenerator/base_rates.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/expform.h"
#include "common/find_or_null.h"
#include "common/utf8_path.h"
#include "generators/configuration/configuration.h"
#include "generators/globalevents/globalevents.h"
#include "generators/sourcetypephysics/physics_mapping.h"

namespace baserategenerator {

namespace {

using configuration::PrintLine;

constexpr std::int64_t kOffNetworkRoadType = 1;
constexpr std::int64_t kRunningProcess = 1;
constexpr std::int64_t kStartProcess = 9;
// Its no-age mean base rates carry sumSBDRaw once more when speed bins are kept.
constexpr std::int64_t kSumSbdRawPollutant = 91;
constexpr std::int64_t kDistanceOpMode = 300;
// Output files are cut so that the server loads the first ones while the rest
// are still being computed. Every row is written once, so the cut changes no
// table content.
constexpr std::size_t kRowsPerOutputFile = 1000000;

// Accumulator::writeLine writes its values in exactly this order, so a change to either column
// list needs the same change there. The two lists differ only in ageGroupID.
constexpr char kColumnsWithAge[] =
    "sourceTypeID, roadTypeID, avgSpeedBinID, hourDayID, polProcessID, modelYearID, "
    "fuelTypeID, ageGroupID, regClassID, opModeID,opModeFraction, opModeFractionRate, "
    "MeanBaseRate, MeanBaseRateIM, MeanBaseRateACAdj, MeanBaseRateIMACAdj, emissionRate, "
    "emissionRateIM, emissionRateACAdj, emissionRateIMACAdj, processID, pollutantID";
constexpr char kColumnsWithoutAge[] =
    "sourceTypeID, roadTypeID, avgSpeedBinID, hourDayID, polProcessID, modelYearID, "
    "fuelTypeID, regClassID, opModeID,opModeFraction, opModeFractionRate, MeanBaseRate, "
    "MeanBaseRateIM, MeanBaseRateACAdj, MeanBaseRateIMACAdj, emissionRate, emissionRateIM, "
    "emissionRateACAdj, emissionRateIMACAdj, processID, pollutantID";

constexpr char kDistributionQuery[] =
    "select sourceTypeID,roadTypeID,avgSpeedBinID,hourDayID,polProcessID,opModeID,"
    "opModeFraction,coalesce(opModeFractionCV,0) as opModeFractionCV,avgBinSpeed,"
    "avgSpeedFraction from RatesOpModeDistribution";

sqlutility::TempFileWriter::Options OutputFile(sqlutility::SqlWriters& writers,
                                               const std::string& file_base,
                                               const std::string& table, const char* columns) {
  // The path function runs whenever a new file is started, after this call has returned: it
  // therefore owns a copy of `file_base`, while `writers` is held by reference and must outlive
  // the options.
  return {.next_path =
              [&writers, file_base] {
                return common::PathFromUtf8(file_base + writers.NextFileNumber());
              },
          .table_name = table,
          .column_names = columns,
          .rows_per_file = kRowsPerOutputFile,
          .load_empty_files = true};
}

OutputRecord NewRecord(std::int64_t source_type_id, std::int64_t road_type_id,
                       std::int64_t avg_speed_bin_id, std::int64_t hour_day_id,
                       std::int64_t pol_process_id, std::int64_t op_mode_id,
                       std::int64_t model_year_id, std::int64_t fuel_type_id,
                       std::int64_t age_group_id, std::int64_t reg_class_id) {
  OutputRecord record;
  record.source_type_id = source_type_id;
  record.road_type_id = road_type_id;
  record.avg_speed_bin_id = avg_speed_bin_id;
  record.hour_day_id = hour_day_id;
  record.pol_process_id = pol_process_id;
  // The combined id is pollutant * 100 + process: 9101 splits into process 1 and pollutant 91.
  record.process_id = pol_process_id % 100;
  record.pollutant_id = pol_process_id / 100;
  record.op_mode_id = op_mode_id;
  record.model_year_id = model_year_id;
  record.fuel_type_id = fuel_type_id;
  record.age_group_id = age_group_id;
  record.reg_class_id = reg_class_id;
  return record;
}

// sum = x + sum, the order in which every sum of the output grows.
void Add(double& sum, double x) { sum = x + sum; }

void AddMeanBaseRates(OutputRecord& record, const RateDetail& rate, double m) {
  Add(record.mean_base_rate, rate.mean_base_rate * m);
  Add(record.mean_base_rate_im, rate.mean_base_rate_im * m);
  Add(record.mean_base_rate_ac_adj, rate.mean_base_rate_ac_adj * m);
  Add(record.mean_base_rate_im_ac_adj, rate.mean_base_rate_im_ac_adj * m);
}

// Scales the same mean base rates as AddMeanBaseRates, but by a weight that the callers divide by
// the average bin speed when speed bins are kept.
void AddEmissionRates(OutputRecord& record, const RateDetail& rate, double e) {
  Add(record.emission_rate, rate.mean_base_rate * e);
  Add(record.emission_rate_im, rate.mean_base_rate_im * e);
  Add(record.emission_rate_ac_adj, rate.mean_base_rate_ac_adj * e);
  Add(record.emission_rate_im_ac_adj, rate.mean_base_rate_im_ac_adj * e);
}

const std::vector<RateDetail>* RatesOf(
    const std::unordered_map<RateKey, std::vector<RateDetail>, common::FieldHash>& rates,
    std::int64_t s, std::int64_t p, std::int64_t o) {
  return common::FindOrNull(rates, RateKey{s, p, o});
}

// Takes records until the queue is closed and drained, summing them group by
// group into the output file of `table`.
void consumeRecords(const Inputs& inputs, bool with_age, RomdQueue& records,
                    const HeldPlaces& held, sqlutility::SqlWriters& writers) {
  Accumulator rows(with_age ? OutputFile(writers, inputs.base_rate_by_age_file_base,
                                         inputs.base_rate_by_age_table_name, kColumnsWithAge)
                            : OutputFile(writers, inputs.base_rate_file_base,
                                         inputs.base_rate_table_name, kColumnsWithoutAge),
                   with_age, writers);
  std::int64_t romd_count = 0;
  std::optional<RomdKey> previous_group;
  while (std::optional<RomdBlock> record = records.Take()) {
    // Counts the records taken, including those for which no rates are found and which add nothing
    // to the output.
    ++romd_count;
    const RomdKey& k = record->key;
    const RomdKey group = GroupKey(inputs.flags, k);
    // Rows are written as soon as the group changes and before the new record is added, which
    // limits memory to one group plus the held rows.
    if (previous_group && group != *previous_group) rows.Flush();
    previous_group = group;
    accumulateRecord(inputs, with_age, *record, held.Holds(k.source_type_id, k.pol_process_id),
                     rows);
  }
  rows.Finish();
  if (with_age) {
    PrintLine("makeBaseRateByAgeFromSourceBinRates done, romdCount= " + std::to_string(romd_count) +
              " , writeCount= " + std::to_string(rows.write_count()));
  } else {
    PrintLine("makeBaseRateFromSourceBinRates done, romdCount= " + std::to_string(romd_count) +
              " ,writeCount= " + std::to_string(rows.write_count()));
  }
}

bool IsRemappedProcess(std::int64_t pol_process_id) {
  const std::int64_t process = pol_process_id % 100;
  return process == kRunningProcess || process == kStartProcess;
}

}  // namespace

// Collects both sides of every mapping that changes the source type or its operating modes,
// because remapping breaks the query's order for them. If types 102 and 101 both map to 21,
// records for 21 arrive while 102 is read and again while 101 is read, so their rows cannot be
// written at the first group change. A type mapped to itself with offset 0 changes nothing and is
// left out.
HeldPlaces::HeldPlaces(const Inputs& inputs) {
  const sourcetypephysics::PhysicsMapping& mapping = inputs.physics_mapping;
  for (const auto& [temp, index] : mapping.by_temp_source_type) {
    const PhysicsMappingDetail& detail = mapping.details[index];
    if (detail.real_source_type_id != temp || detail.op_mode_id_offset != 0) {
      source_types_.insert(temp);
      source_types_.insert(detail.real_source_type_id);
    }
  }
}

// Only processes 1 and 9 are ever remapped, so the rows of other processes arrive in order and
// need no holding, even for a collected source type.
bool HeldPlaces::Holds(std::int64_t source_type_id, std::int64_t pol_process_id) const {
  return !source_types_.empty() && IsRemappedProcess(pol_process_id) &&
         source_types_.count(source_type_id) > 0;
}

Accumulator::Accumulator(const sqlutility::TempFileWriter::Options& file, bool with_age,
                         sqlutility::SqlWriters& writers)
    : with_age_(with_age), file_(file, writers) {}

// Writes and drops only the rows of the current group; held rows stay in memory because later
// groups may still add to them.
void Accumulator::Flush() {
  for (const auto& [key, record] : rows_) writeLine(record);
  rows_.clear();
}

// Has to be called after the last record: it is the only place where held rows are written, and
// the last group has seen no group change that would flush it.
void Accumulator::Finish() {
  Flush();
  for (const auto& [key, record] : held_rows_) writeLine(record);
  held_rows_.clear();
  file_.Finish();
}

// Fills the writer's line buffer in place: both lambdas advance `out` past the value and a tab.
// The pollutant is written outside them because the last column ends with a newline instead, and
// EndLine learns from `out` where the line stops.
void Accumulator::writeLine(const OutputRecord& r) {
  char* out = file_.Line();
  const auto integer = [&out](std::int64_t value) {
    out = common::WriteInt(out, value);
    *out++ = '\t';
  };
  const auto real = [&out](double value) {
    out = common::WriteExpForm(out, value);
    *out++ = '\t';
  };
  integer(r.source_type_id);
  integer(r.road_type_id);
  integer(r.avg_speed_bin_id);
  integer(r.hour_day_id);
  integer(r.pol_process_id);
  integer(r.model_year_id);
  integer(r.fuel_type_id);
  if (with_age_) integer(r.age_group_id);
  integer(r.reg_class_id);
  integer(r.op_mode_id);
  for (double value : {r.op_mode_fraction, r.op_mode_fraction_rate, r.mean_base_rate,
                       r.mean_base_rate_im, r.mean_base_rate_ac_adj, r.mean_base_rate_im_ac_adj,
                       r.emission_rate, r.emission_rate_im, r.emission_rate_ac_adj,
                       r.emission_rate_im_ac_adj}) {
    real(value);
  }
  integer(r.process_id);
  out = common::WriteInt(out, r.pollutant_id);
  *out++ = '\n';
  file_.EndLine(out);
}

// Reduces a record's key to the fields whose change makes consumeRecords flush; a mode or speed
// bin that the flags do not keep becomes 0. With both flags off, modes 11 and 12 of the same
// source type, pollutant-process, road type and hour-day fall into one group and are summed
// together.
RomdKey GroupKey(const ExternalFlags& flags, const RomdKey& record) {
  return {record.source_type_id,
          record.pol_process_id,
          record.road_type_id,
          record.hour_day_id,
          flags.keep_op_mode_id ? record.op_mode_id : 0,
          flags.use_avg_speed_bin ? record.avg_speed_bin_id : 0};
}

// Joins one distribution record with the rates of its source type, pollutant-process and mode, and
// adds each matching rate to the output row of its model year, fuel type, age group and regulatory
// class. A record without rates adds nothing.
void accumulateRecord(const Inputs& inputs, bool with_age, const RomdBlock& record, bool held,
                      Accumulator& rows) {
  const ExternalFlags& flags = inputs.flags;
  const RomdKey& k = record.key;
  const std::vector<RateDetail>* rates;
  if (with_age) {
    rates = RatesOf(inputs.sb_weighted_emission_rate_by_age, k.source_type_id, k.pol_process_id,
                    k.op_mode_id);
    // The by-age rates may lack modes that carry a remapping offset. For process 9 the base mode's
    // rates are used then, so 1008 falls back to 8; for other processes the record is dropped. The
    // row still keeps the mode 1008 where modes are written.
    if (rates == nullptr && k.op_mode_id >= 1000) {
      if (k.pol_process_id % 100 != kStartProcess) return;
      rates = RatesOf(inputs.sb_weighted_emission_rate_by_age, k.source_type_id,
                      k.pol_process_id, k.op_mode_id % 100);
    }
  } else {
    rates = RatesOf(inputs.sb_weighted_emission_rate, k.source_type_id, k.pol_process_id,
                    k.op_mode_id);
  }
  if (rates == nullptr) return;

  const std::int64_t key_speed_bin = flags.use_avg_speed_bin ? k.avg_speed_bin_id : 0;
  const std::int64_t record_op_mode =
      flags.use_avg_speed_bin || flags.keep_op_mode_id ? k.op_mode_id : 0;
  // Without operating modes in the key, the records of several modes in one
  // group add into the row of the first. Held rows outlive their groups, so
  // they are told apart by the mode they are written with, as the output
  // table's key tells them apart.
  const std::int64_t key_op_mode = flags.keep_op_mode_id || held ? record_op_mode : 0;
  for (const RateDetail& rate : *rates) {
    // A class or model-year bound of 0 or less sets no limit; the year range applies only when
    // both of its ends are positive.
    if (!(k.reg_class_id <= 0 || k.reg_class_id == rate.reg_class_id)) continue;
    if (!(k.begin_model_year_id <= 0 || k.end_model_year_id <= 0 ||
          (k.begin_model_year_id <= rate.model_year_id &&
           rate.model_year_id <= k.end_model_year_id))) {
      continue;
    }
    const OutputKey key{k.source_type_id,    k.pol_process_id,   k.road_type_id,
                        k.hour_day_id,       key_speed_bin,      rate.model_year_id,
                        rate.fuel_type_id,   rate.age_group_id,  rate.reg_class_id,
                        key_op_mode};
    OutputRecord& out = rows.Find(key, held, [&] {
      return NewRecord(k.source_type_id, k.road_type_id, key_speed_bin, k.hour_day_id,
                       k.pol_process_id, record_op_mode, rate.model_year_id, rate.fuel_type_id,
                       rate.age_group_id, rate.reg_class_id);
    });
    // With all flags on, a speed fraction of 0.2, a mode fraction of 0.5, sum_sbd 0.8 and
    // sum_sbd_raw 2 give w = 0.1 and s = 0.08. The row then gains 2 * 0.08 = 0.16 in
    // op_mode_fraction, 0.08 in op_mode_fraction_rate and the mean base rates times m = 0.2. At a
    // bin speed of 25 the emission rates are added times 0.1 / 25 = 0.004.
    const double w = (flags.use_avg_speed_fraction ? record.avg_speed_fraction : 1) *
                     record.op_mode_fraction;
    const double s = (flags.use_sum_sbd ? rate.sum_sbd : 1) * w;
    const double raw = flags.use_sum_sbd_raw ? rate.sum_sbd_raw : 1;
    Add(out.op_mode_fraction, flags.keep_op_mode_id ? raw * s : s);
    Add(out.op_mode_fraction_rate, s);
    double m = raw * w;
    if (!with_age && flags.use_avg_speed_bin && out.road_type_id == kOffNetworkRoadType &&
        out.process_id == kRunningProcess && out.pollutant_id == kSumSbdRawPollutant) {
      // This factor does not depend on use_sum_sbd_raw: with w = 0.1 and sum_sbd_raw 2, m grows
      // from 0.2 to 0.4 when the flag is on, and from 0.1 to 0.2 when it is off.
      m = m * rate.sum_sbd_raw;
    }
    AddMeanBaseRates(out, rate, m);
    double e = w;
    if (flags.use_avg_speed_bin) {
      // Without a positive speed there is nothing to divide by, so this rate adds no emission
      // rates; its fractions and mean base rates have already been added and stay.
      if (!(record.avg_bin_speed > 0)) continue;
      e = w / record.avg_bin_speed;
    }
    AddEmissionRates(out, rate, e);
  }
}

// Moves a row from a temporary source type to the real one and answers false when the row is to be
// dropped; the arguments change only when it answers true. With a mapping from 101 to 21 at offset
// 1000, mode 1011 of type 101 becomes mode 1011 of type 21, and mode 11 becomes 1011 too. Modes
// outside both ranges, and processes other than 1 and 9, pass unchanged.
bool remapDistributionRow(const Inputs& inputs, std::int64_t& source_type_id,
                          std::int64_t pol_process_id, std::int64_t& op_mode_id) {
  if (pol_process_id < 0) return false;
  const bool remapped_process = IsRemappedProcess(pol_process_id);
  const PhysicsMappingDetail* temp = inputs.physics_mapping.FindByTemp(source_type_id);
  const PhysicsMappingDetail* real = inputs.physics_mapping.FindByReal(source_type_id);
  const bool base_op_mode = 0 <= op_mode_id && op_mode_id < 100;
  // This range is tested before the base modes so that a mode that already carries the offset does
  // not get it twice. With offset 0 the two ranges coincide and this branch takes them all.
  if (temp != nullptr && remapped_process && temp->op_mode_id_offset <= op_mode_id &&
      op_mode_id < temp->op_mode_id_offset + 100) {
    source_type_id = temp->real_source_type_id;
    return true;
  }
  if (temp != nullptr && base_op_mode && remapped_process) {
    source_type_id = temp->real_source_type_id;
    op_mode_id = op_mode_id + temp->op_mode_id_offset;
    return true;
  }
  // A source type that is only the target of a mapping with a positive offset loses its rows with
  // modes 0 to 99; its other modes are kept as they are.
  if (temp == nullptr && real != nullptr && real->op_mode_id_offset > 0 && base_op_mode &&
      remapped_process) {
    return false;
  }
  return true;
}

// Produces the records for both consumers. Each row passes through remapping, duplicate removal,
// filling in of a missing speed fraction and the order check, in that order, before it is queued.
void coreBaseRateGeneratorFromRatesOpModeDistribution(const Inputs& inputs, const HeldPlaces& held,
                                                       RomdQueue& romd_for_base_rate,
                                                       RomdQueue& romd_for_base_rate_by_age) {
  const ExternalFlags& flags = inputs.flags;
  std::unique_ptr<sqlclient::Pool> pool = configuration::OpenExecutionDatabase();
  PrintLine("Querying RatesOpModeDistribution...");
  std::string sql = kDistributionQuery;
  if (flags.process_id > 0) sql += " where (polProcessID % 100) = " + std::to_string(flags.process_id);
  if (flags.road_type_id > 0) {
    sql += flags.process_id > 0 ? " and" : " where";
    sql += " roadTypeID = " + std::to_string(flags.road_type_id);
  }
  // The consumers depend on this order: they write rows when the group changes, and the check on
  // last_free_place below expects places never to rise. Changing the sort columns or their
  // direction means changing both.
  sql +=
      " order by sourceTypeID desc, polProcessID desc, roadTypeID desc, hourDayID desc, opModeID "
      "desc, avgSpeedBinID desc";

  const auto speed_distribution = [&inputs](std::int64_t s, const auto& row)
      -> const AvgSpeedDistributionDetail* {
    return common::FindOrNull(inputs.avg_speed_distribution,
                              AvgSpeedDistributionKey{s, row.road_type_id, row.hour_day_id, row.avg_speed_bin_id});
  };
  std::int64_t row_count = 0;
  std::int64_t record_count = 0;
  // The keys of the records made from the rows of one (source type,
  // pollutant-process, road type, hour-day) as read: remapping keeps the road
  // type and hour-day, so no key of other rows of the same source type and
  // pollutant-process can repeat them.
  std::set<RomdKey> romd_keys;
  // The place of the last record not held: such places come in the query's
  // descending order, each in one piece, so no base rate written at a flush
  // can get sums later.
  std::optional<RomdKey> last_free_place;
  try {
    auto connection = pool->Acquire();
    sqlclient::Rows rows = connection->Query(sql);
    RomdKey previous_place;
    while (rows.Next()) {
      if (row_count == 0) PrintLine("Got first row from RatesOpModeDistribution");
      const sourcetypephysics::RatesOpModeDistributionRow row =
          sourcetypephysics::ReadDistributionRow(rows);
      const RomdKey place{row.source_type_id, row.pol_process_id, row.road_type_id,
                          row.hour_day_id};
      if (row_count > 0 && place != previous_place) romd_keys.clear();
      ++row_count;
      previous_place = place;
      double fraction = row.avg_speed_fraction;
      double bin_speed = row.avg_bin_speed;
      // A fraction of 0 or less counts as absent and is replaced, together with its bin speed,
      // from the speed distribution of the source type as read. If it is still not positive after
      // remapping, the new source type is tried.
      if (fraction <= 0) {
        if (const auto* found = speed_distribution(row.source_type_id, row)) {
          fraction = found->avg_speed_fraction;
          bin_speed = found->avg_bin_speed;
        }
      }
      std::int64_t source_type = row.source_type_id;
      std::int64_t op_mode = row.op_mode_id;
      if (!remapDistributionRow(inputs, source_type, row.pol_process_id, op_mode)) continue;
      const RomdKey key{source_type, row.pol_process_id, row.road_type_id, row.hour_day_id,
                        op_mode,     row.avg_speed_bin_id, 0, 0, 0};
      // Two rows can be remapped to the same key: with offset 1000, mode 1011 stays and mode 11
      // becomes 1011. The first one read wins, which in descending mode order is the row stored
      // with the offset.
      if (!romd_keys.insert(key).second) continue;
      if (fraction <= 0) {
        if (const auto* found = speed_distribution(source_type, row)) {
          fraction = found->avg_speed_fraction;
          bin_speed = found->avg_bin_speed;
        }
      }
      if (!held.Holds(source_type, row.pol_process_id)) {
        const RomdKey free_place{source_type, row.pol_process_id, row.road_type_id,
                                 row.hour_day_id};
        // Equal places are fine, since one place yields many records. A higher one would mean that
        // its group may already have been flushed, and its sums would then be split over several
        // output rows.
        if (last_free_place && free_place > *last_free_place) {
          configuration::CheckErr(
              "internal error: operating-mode distribution records of source type " +
              std::to_string(source_type) + ", pollutant-process " +
              std::to_string(row.pol_process_id) + ", road type " +
              std::to_string(row.road_type_id) + ", hour-day " +
              std::to_string(row.hour_day_id) + " arrived after its base rates were written");
        }
        last_free_place = free_place;
      }
      const RomdBlock block{key, row.op_mode_fraction, bin_speed, fraction};
      // Both consumers receive the same records in the same order, so their flushes fall at the
      // same points.
      romd_for_base_rate.Put(block);
      romd_for_base_rate_by_age.Put(block);
      ++record_count;
    }
  } catch (const sqlclient::Error& e) {
    configuration::CheckErr(std::string("RatesOpModeDistribution: ") + e.what());
  }
  // Closing is what ends the consumers' loops: they keep taking records until their queue is
  // closed and empty, and only then write their last rows.
  romd_for_base_rate.Close();
  romd_for_base_rate_by_age.Close();
  PrintLine("Done reading RatesOpModeDistribution. Row Count= " + std::to_string(row_count) +
            " Queue Count= " + std::to_string(record_count));
  pool.reset();
  globalevents::Board().GeneratorDone();
}

void makeBaseRateFromSourceBinRates(const Inputs& inputs, RomdQueue& romd_for_base_rate,
                                    const HeldPlaces& held, sqlutility::SqlWriters& writers) {
  consumeRecords(inputs, /*with_age=*/false, romd_for_base_rate, held, writers);
  globalevents::Board().GeneratorDone();
}

void makeBaseRateByAgeFromSourceBinRates(const Inputs& inputs, RomdQueue& romd_for_base_rate_by_age,
                                         const HeldPlaces& held,
                                         sqlutility::SqlWriters& writers) {
  consumeRecords(inputs, /*with_age=*/true, romd_for_base_rate_by_age, held, writers);
  globalevents::Board().GeneratorDone();
}

// Builds the table without ages from rates that have no operating-mode distribution. Each query
// row is spread over every road type and hour-day of the run, so 5 road types and 2 hour-days make
// 10 additions per row. When speed bins are not kept, the rows of the different bins add into one
// output row with bin 0.
void makeBaseRateFromDistanceRates(const Inputs& inputs, sqlutility::SqlWriters& writers) {
  const ExternalFlags& flags = inputs.flags;
  Accumulator rows(OutputFile(writers, inputs.base_rate_file_base, inputs.base_rate_table_name,
                              kColumnsWithoutAge),
                   /*with_age=*/false, writers);
  std::unique_ptr<sqlclient::Pool> pool = configuration::OpenExecutionDatabase();
  PrintLine("Querying SBWeightedDistanceRate...");
  std::int64_t row_count = 0;
  try {
    auto connection = pool->Acquire();
    // The process filter is always part of this query, unlike in the distribution query, so
    // flags.process_id has to name the process wanted.
    sqlclient::Rows result = connection->Query(
        "select sourceTypeID,avgSpeedBinID,polProcessID,modelYearID,fuelTypeID,regClassID, "
        "meanBaseRate,meanBaseRateIM,meanBaseRateACAdj,meanBaseRateIMACAdj,sumSBD,sumSBDRaw from "
        "SBWeightedDistanceRate where mod(polProcessID,100)=" +
        std::to_string(flags.process_id) +
        " order by sourceTypeID,polProcessID,modelYearID,fuelTypeID,regClassID,avgSpeedBinID");
    std::int64_t previous_source_type = 0, previous_pol_process = 0;
    while (result.Next()) {
      RateDetail rate;
      rate.source_type_id = result.Int(0);
      const std::int64_t speed_bin = result.Int(1);
      rate.pol_process_id = result.Int(2);
      rate.model_year_id = result.Int(3);
      rate.fuel_type_id = result.Int(4);
      rate.reg_class_id = result.Int(5);
      rate.mean_base_rate = result.Double(6);
      rate.mean_base_rate_im = result.Double(7);
      rate.mean_base_rate_ac_adj = result.Double(8);
      rate.mean_base_rate_im_ac_adj = result.Double(9);
      rate.sum_sbd = result.Double(10);
      rate.sum_sbd_raw = result.Double(11);
      // Source type and pollutant-process lead both the sort order and the output key, so once
      // either changes no later row can add to the rows written here.
      if (row_count > 0 && (rate.source_type_id != previous_source_type ||
                            rate.pol_process_id != previous_pol_process)) {
        rows.Flush();
      }
      ++row_count;
      previous_source_type = rate.source_type_id;
      previous_pol_process = rate.pol_process_id;
      const std::int64_t key_speed_bin = flags.use_avg_speed_bin ? speed_bin : 0;
      for (std::int64_t road : inputs.run_spec_road_type) {
        for (std::int64_t hour_day : inputs.run_spec_hour_day) {
          // Without a distribution entry both values stay 0. The output row is still created, but
          // with use_avg_speed_fraction on it gains only zeros, and with speed bins kept it gains
          // no emission rates.
          double bin_speed = 0, fraction = 0;
          if (const auto* distribution = common::FindOrNull(
                  inputs.avg_speed_distribution,
                  AvgSpeedDistributionKey{rate.source_type_id, road, hour_day, speed_bin})) {
            bin_speed = distribution->avg_bin_speed;
            fraction = distribution->avg_speed_fraction;
          }
          // The mode in the key can stay 0 because all rows of this path share a single mode; the
          // record itself carries kDistanceOpMode when modes are kept. No source type is remapped
          // here, so nothing needs to be held.
          const OutputKey key{rate.source_type_id, rate.pol_process_id, road,
                              hour_day,            key_speed_bin,       rate.model_year_id,
                              rate.fuel_type_id,   0,                   rate.reg_class_id,
                              0};
          OutputRecord& out = rows.Find(key, /*held=*/false, [&] {
            return NewRecord(rate.source_type_id, road, key_speed_bin, hour_day,
                             rate.pol_process_id, flags.keep_op_mode_id ? kDistanceOpMode : 0,
                             rate.model_year_id, rate.fuel_type_id, 0, rate.reg_class_id);
          });
          const double f = flags.use_avg_speed_fraction ? fraction : 1;
          const double s = (flags.use_sum_sbd ? rate.sum_sbd : 1) * f;
          Add(out.op_mode_fraction, s);
          Add(out.op_mode_fraction_rate, s);
          AddMeanBaseRates(out, rate, (flags.use_sum_sbd_raw ? rate.sum_sbd_raw : 1) * f);
          // With a speed fraction of 0.2 and a bin speed of 25 the emission rates are added times
          // 0.2 / 25 = 0.008 when speed bins are kept, and times 0.2 otherwise.
          double e = f;
          if (flags.use_avg_speed_bin) {
            if (!(bin_speed > 0)) continue;
            e = f / bin_speed;
          }
          AddEmissionRates(out, rate, e);
        }
      }
    }
  } catch (const sqlclient::Error& e) {
    configuration::CheckErr(std::string("SBWeightedDistanceRate: ") + e.what());
  }
  rows.Finish();
  PrintLine("Done reading SBWeightedDistanceRate. Row Count= " + std::to_string(row_count));
  // The connection and its result went out of scope with the try block, so the pool is released
  // after them and before this generator reports that it is done.
  pool.reset();
  globalevents::Board().GeneratorDone();
}

}  // namespace baserategenerator
