/*
 * Simulates driving cycles second by second and turns them into operating mode fractions per
 * source type, road type and speed bin, which feed the two base rate queues. processDriveCycles
 * drives the work: findDriveCycles picks and weights the cycles around each speed bin and creates
 * an empty distribution per physics detail and cycle, calculateDriveCycleOpModeDistribution fills
 * those, and blendDriveCycles mixes them into the bins. The order matters, since blending reads
 * what the simulation wrote and the output loops read what blending summed. The bins and
 * distributions are keyed by an index into the physics mapping details, so that list must not
 * change in between.
 */
#include "generators/baserategenerator/drive_cycles.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>

#include "common/expform.h"
#include "common/find_or_null.h"
#include "common/utf8_path.h"
#include "generators/configuration/configuration.h"
#include "generators/globalevents/globalevents.h"
#include "generators/sqlutility/tempfiles/temp_files.h"

namespace baserategenerator {

namespace {

using configuration::PrintLine;

// Speeds are read in miles per hour. The idle, braking and operating mode limits are compared in
// that unit, while the vehicle power formula needs metres per second.
constexpr double kMetresPerSecondPerMph = 0.44704;
constexpr std::int64_t kBrakingOpMode = 0;
constexpr std::int64_t kIdleOpMode = 1;
constexpr std::int64_t kProjectIdleOpMode = 501;  // speed exactly 0 in project mode
// Keeps mode 501 as a mode of its own. For every other pollutant-process the output loop adds the
// share of 501 to mode 1.
constexpr std::int64_t kTemporaryOnlyPolProcessID = 11609;
// This road type has no simulated cycles behind it, so processDriveCycles emits fixed blocks for
// it instead of looking up bins.
constexpr std::int64_t kOffNetworkRoadType = 1;

constexpr char kDetailTableStatement[] =
    "create table if not exists ratesOpModeDistributionDetail (sourceTypeID int,polProcessID "
    "int,roadTypeID int,hourDayID int,opModeID int,avgSpeedBinID int,beginModelYearID "
    "int,endModelYearID int,regClassID int,opModeFraction double,avgBinSpeed "
    "double,avgSpeedFraction double)";
// The order must match the order in which writeDetailLine writes its values, because the file
// carries no column names of its own.
constexpr char kDetailColumns[] =
    "sourceTypeID, polProcessID, roadTypeID, hourDayID, opModeID, "
    "avgSpeedBinID,beginModelYearID, endModelYearID, regClassID,opModeFraction, avgBinSpeed, "
    "avgSpeedFraction";
// Same rule as above: the idle fraction loop in processDriveCycles writes hour-day, year, road
// type, source type and then the fraction.
constexpr char kIdleFractionColumns[] =
    "hourDayID,yearID,roadTypeID,sourceTypeID,drivingIdleFraction";

// One second of a cycle while it is being classified. The plain speed and acceleration are in
// miles per hour and feed the limits; the converted pair feeds vsp. A second whose has_op_mode is
// still false at the end matched no rule and is left out of the result.
struct SecondDetail {
  bool has_op_mode = false;
  std::int64_t op_mode_id = 0;
  double speed = 0;
  double acceleration = 0;
  double vsp = 0;
  double speed_mph = 0;  // metres per second, despite the name
  double acceleration_mph = 0;
};

// Looks up bins by real source type. Several physics details can share one real source type, so
// one key can lead to several bins.
struct FastKey {
  std::int64_t source_type_id, road_type_id, avg_speed_bin_id;
  auto operator<=>(const FastKey&) const = default;
};

// Lower bounds are inclusive and upper bounds exclusive, so adjoining ranges do not overlap: a
// speed of exactly 25 belongs to the range starting at 25, not to the one ending there. A null
// bound leaves that side open.
bool Holds(const OperatingMode& mode, double vsp, double speed) {
  return (mode.is_null_vsp_lower || vsp >= mode.vsp_lower) &&
         (mode.is_null_vsp_upper || vsp < mode.vsp_upper) &&
         (mode.is_null_speed_lower || speed >= mode.speed_lower) &&
         (mode.is_null_speed_upper || speed < mode.speed_upper);
}

// The options keep a reference to `writers`, which must therefore outlive the file made from them.
sqlutility::TempFileWriter::Options FileOptions(sqlutility::SqlWriters& writers,
                                                std::string_view stem, std::string table,
                                                std::string columns) {
  // Made absolute once, here, so that file names produced later do not depend on the working
  // directory at that moment.
  std::string base = common::Utf8FromPath(std::filesystem::absolute(common::PathFromUtf8(stem)));
  return {.next_path =
              [&writers, base] { return common::PathFromUtf8(base + writers.NextFileNumber()); },
          .table_name = std::move(table),
          .column_names = std::move(columns),
          .load_empty_files = true};
}

void writeDetailLine(sqlutility::TempFileWriter& file, const RomdBlock& block) {
  char* out = file.Line();
  const RomdKey& k = block.key;
  for (std::int64_t value :
       {k.source_type_id, k.pol_process_id, k.road_type_id, k.hour_day_id, k.op_mode_id,
        k.avg_speed_bin_id, k.begin_model_year_id, k.end_model_year_id, k.reg_class_id}) {
    out = common::WriteInt(out, value);
    *out++ = '\t';
  }
  out = common::WriteExpForm(out, block.op_mode_fraction);
  *out++ = '\t';
  out = common::WriteExpForm(out, block.avg_bin_speed);
  *out++ = '\t';
  out = common::WriteExpForm(out, block.avg_speed_fraction);
  *out++ = '\n';
  file.EndLine(out);
}

// The query sets no order, which is fine because classifyDriveCycleSeconds sorts the rows by
// second. A database error is reported through CheckErr along with the cycle it concerns.
std::vector<SecondSpeed> readSeconds(sqlclient::Connection& db, std::int64_t drive_schedule_id) {
  std::vector<SecondSpeed> seconds;
  try {
    sqlclient::Rows rows = db.Query("select second, speed from driveScheduleSecond where driveScheduleID=" +
                                    std::to_string(drive_schedule_id));
    while (rows.Next()) seconds.push_back({rows.Int(0), rows.Double(1)});
  } catch (const sqlclient::Error& e) {
    configuration::CheckErr("driveScheduleSecond of driving cycle " +
                            std::to_string(drive_schedule_id) + ": " + e.what());
  }
  return seconds;
}

}  // namespace

// For each used pair of source type and road type, brackets every speed bin between the nearest
// cycle at or below its speed and the nearest at or above it. The weights interpolate linearly
// between the two, and a bin outside the range of the cycles takes the closest one alone.
void findDriveCycles(const Inputs& inputs, BracketedBins& bins, CycleDistributions& cycles) {
  PrintLine("findDriveCycles...");
  const std::set<std::int64_t> road_types(inputs.run_spec_road_type.begin(),
                                          inputs.run_spec_road_type.end());
  // The association map's order is not fixed; walking its keys sorted keeps
  // the warnings in the same order on every run.
  std::vector<DriveScheduleAssocKey> assoc_keys;
  for (const auto& [key, ids] : inputs.drive_schedule_assoc) {
    if (road_types.count(key.road_type_id) > 0) assoc_keys.push_back(key);
  }
  std::sort(assoc_keys.begin(), assoc_keys.end(), [](const auto& a, const auto& b) {
    return std::pair(a.source_type_id, a.road_type_id) < std::pair(b.source_type_id, b.road_type_id);
  });
  for (const DriveScheduleAssocKey& assoc : assoc_keys) {
    const std::vector<std::int64_t>& cycle_ids = inputs.drive_schedule_assoc.at(assoc);
    for (const auto& [bin, bin_speed] : inputs.avg_speed_bin) {
      std::int64_t low_id = -1, high_id = -1;
      double low_speed = -100, high_speed = 100000;
      for (std::int64_t id : cycle_ids) {
        const double* average_speed = common::FindOrNull(inputs.drive_schedule, id);
        // A cycle without a known average speed takes part as one with speed 0.
        const double speed = average_speed == nullptr ? 0 : *average_speed;
        // A cycle whose speed equals the bin's passes both tests and becomes low and high at once.
        // The strict comparison with the best speed so far means that of two cycles with equal
        // speed the first one listed is used.
        if (bin_speed >= speed && speed > low_speed) {
          low_id = id;
          low_speed = speed;
        }
        if (bin_speed <= speed && speed < high_speed) {
          high_id = id;
          high_speed = speed;
        }
      }
      // These defaults already fit two cases: an exact match, where the span is 0 and must not be
      // divided by, and a bin faster than all cycles, where the fastest cycle takes the full
      // weight.
      double low_weight = 1, high_weight = 0;
      const double span = high_speed - low_speed;
      if (span > 0) {
        const std::string where = "WARNING: All driving cycles for avgSpeedBinID " +
                                  std::to_string(bin) + " for sourcetype " +
                                  std::to_string(assoc.source_type_id) + " on roadtype " +
                                  std::to_string(assoc.road_type_id);
        const char* const extrapolated =
            " ZUMEK results for this speed were extrapolated from the closest available driving "
            "cycles.";
        // Nothing is as slow as the bin, so the slowest cycle above it gets the full weight.
        if (low_id == -1) {
          PrintLine(where + " were too fast." + extrapolated);
          low_weight = 0;
          high_weight = 1;
        } else if (high_id == -1) {
          PrintLine(where + " were too slow." + extrapolated);
        } else {
          // Each weight is the distance to the other cycle over the span, so the nearer cycle
          // counts more. A bin speed of 30 between cycles of 25 and 40 has a span of 15: the high
          // cycle gets 5/15 and the low one 10/15.
          high_weight = (bin_speed - low_speed) / span;
          low_weight = (high_speed - bin_speed) / span;
        }
      }
      // A weight of 0 drops its cycle, so an exact match leaves one entry with weight 1 and no
      // cycle is simulated for nothing.
      std::vector<std::pair<std::int64_t, double>> chosen;
      if (low_weight > 0) chosen.emplace_back(low_id, low_weight);
      if (high_weight > 0) chosen.emplace_back(high_id, high_weight);
      // The choice of cycles is the same for each physics detail of the source type, but mass and
      // road load change the resulting modes, so each detail gets its own bin and distribution.
      for (std::size_t m = 0; m < inputs.physics_mapping.details.size(); ++m) {
        if (inputs.physics_mapping.details[m].real_source_type_id != assoc.source_type_id) continue;
        for (const auto& [cycle, weight] : chosen) {
          bins[{m, assoc.road_type_id, bin}].schedule_fractions[cycle] = weight;
          // Only creates the empty entry; processDriveCycles fills it later. Bins that share a
          // detail and a cycle share this entry, so that pair is simulated once.
          cycles[{m, cycle}];
        }
      }
    }
  }
  PrintLine("findDriveCycles Done.");
}

// Gives each second a mode by the first rule that applies: speed below 1, then braking, then the
// operating mode table. Throws std::invalid_argument when there are no seconds or when the first
// has no direct successor. Seconds that fit no rule are missing from the result.
std::map<std::int64_t, std::int64_t> classifyDriveCycleSeconds(
    const std::vector<SecondSpeed>& rows, const PhysicsMappingDetail& physics,
    const std::map<std::int64_t, OperatingMode>& operating_modes, bool is_project) {
  std::map<std::int64_t, SecondDetail> seconds;
  for (const SecondSpeed& row : rows) {
    SecondDetail& detail = seconds[row.second];
    detail = SecondDetail{};  // a repeated second replaces the earlier one
    detail.speed = row.speed;
    detail.speed_mph = row.speed * kMetresPerSecondPerMph;
    // Exactly 0 is tested before the range below 1, because project mode separates a full stop
    // (501) from creeping (1). Otherwise both become mode 1.
    if (row.speed == 0) {
      detail.has_op_mode = true;
      detail.op_mode_id = is_project ? kProjectIdleOpMode : kIdleOpMode;
    } else if (row.speed < 1) {
      detail.has_op_mode = true;
      detail.op_mode_id = kIdleOpMode;
    }
  }
  const auto find = [&seconds](std::int64_t s) { return common::FindOrNull(seconds, s); };
  if (seconds.empty()) throw std::invalid_argument("it has no seconds");
  const std::int64_t first = seconds.begin()->first;
  // Points into the map, so after the loop below it shows the acceleration which that loop has
  // stored. No second is added in between, which keeps the pointer valid.
  const SecondDetail* after_first = find(first + 1);
  if (after_first == nullptr) {
    throw std::invalid_argument("it has no second " + std::to_string(first + 1) +
                                " after its first second " + std::to_string(first));
  }
  // Walking the seconds that exist, in order, rather than every number from
  // the first to the last: a cycle with far-apart second numbers stays cheap.
  for (auto& [s, now] : seconds) {
    const SecondDetail* before = find(s - 1);
    // The difference of two speeds is an acceleration only when they are one second apart. A
    // second that follows a gap keeps 0: with seconds 1, 2 and 5, second 5 has no second 4 to
    // compare with.
    if (s > first && before != nullptr) {
      now.acceleration = now.speed - before->speed;
      now.acceleration_mph = now.speed_mph - before->speed_mph;
    }
  }
  // The first second has no predecessor and borrows the acceleration of the next: speeds of 10 and
  // 12 give 2 for both. This has to wait until the loop has computed that value.
  SecondDetail& first_second = seconds.begin()->second;
  first_second.acceleration = after_first->acceleration;
  first_second.acceleration_mph = after_first->acceleration_mph;

  // Also guards the division by the fixed mass factor. Without usable masses vsp stays 0 and the
  // table is searched with that.
  const bool has_physics = physics.source_mass > 0 && physics.fixed_mass_factor > 0;
  for (auto& [s, second] : seconds) {
    SecondDetail* now = &second;
    if (now->has_op_mode) continue;
    // Braking is either one hard slowdown of 2 or more, or a third consecutive second slowing by
    // more than 1. Speeds of 30, 28.5, 27 and 25.5 slow by 1.5 each time, the first by borrowing,
    // so the third and fourth seconds are braking and the first two go on to the table. All
    // accelerations must be known before this loop starts.
    if (now->acceleration <= -2) {
      now->has_op_mode = true;
      now->op_mode_id = kBrakingOpMode;
    } else {
      const SecondDetail* one_before = find(s - 1);
      const SecondDetail* two_before = find(s - 2);
      if (one_before != nullptr && two_before != nullptr && now->acceleration < -1 &&
          one_before->acceleration < -1 && two_before->acceleration < -1) {
        now->has_op_mode = true;
        now->op_mode_id = kBrakingOpMode;
      }
    }
    if (now->has_op_mode) continue;
    if (has_physics) {
      const double v = now->speed_mph;
      const double a = now->acceleration_mph;
      // Rolling, rotating and drag terms grow with v, v squared and v cubed; the last term is the
      // power spent on accelerating the mass. The parentheses fix the order of the floating-point
      // operations, and regrouping them can change the last digits.
      now->vsp = (((physics.rolling_term_a * v + physics.rotating_term_b * (v * v)) +
                   physics.drag_term_c * (v * (v * v))) +
                  (v * physics.source_mass) * a) /
                 physics.fixed_mass_factor;
    }
    // The map is walked by ascending id, so where ranges overlap the lowest id wins.
    for (const auto& [id, mode] : operating_modes) {
      if (Holds(mode, now->vsp, now->speed)) {
        now->has_op_mode = true;
        now->op_mode_id = id;
        break;
      }
    }
  }

  std::map<std::int64_t, std::int64_t> modes;
  for (const auto& [s, detail] : seconds) {
    if (detail.has_op_mode) modes[s] = detail.op_mode_id;
  }
  return modes;
}

// Returns each mode's share of the classified seconds, which sum to 1 up to rounding, or an empty
// map when nothing was counted. Exceptions from the classification pass through to the caller.
std::map<std::int64_t, double> calculateDriveCycleOpModeDistribution(
    const std::vector<SecondSpeed>& rows, const PhysicsMappingDetail& physics,
    const std::map<std::int64_t, OperatingMode>& operating_modes, bool is_project) {
  std::map<std::int64_t, std::int64_t> counts;
  std::int64_t total = 0;
  for (const auto& [s, mode] :
       classifyDriveCycleSeconds(rows, physics, operating_modes, is_project)) {
    // Second 0 is not counted, though it still supplies the speed from which second 1 gets its
    // acceleration. Modes 1, 1, 0 and 1 at seconds 1 to 4 give 0.75 for mode 1 and 0.25 for mode
    // 0.
    if (s > 0) {
      ++counts[mode];
      ++total;
    }
  }
  std::map<std::int64_t, double> fractions;
  if (total > 0) {
    const double inverse = 1 / static_cast<double>(total);
    for (const auto& [mode, count] : counts) fractions[mode] = static_cast<double>(count) * inverse;
  }
  return fractions;
}

void blendDriveCycles(BracketedBins& bins, const CycleDistributions& cycles) {
  for (auto& [key, bin] : bins) {
    for (const auto& [cycle, weight] : bin.schedule_fractions) {
      const auto* distribution = common::FindOrNull(cycles, CycleDistributions::key_type{key.mapping, cycle});
      if (distribution == nullptr) continue;
      for (const auto& [mode, share] : *distribution) {
        // A mode seen for the first time starts at 0, so a mode found in just one of the two
        // cycles keeps that cycle's weighted share.
        double& sum = bin.op_mode_fractions[mode];
        sum = share * weight + sum;
      }
    }
  }
}

// Runs the whole drive-cycle path on one thread and is the producer for both queues. A cycle that
// cannot be simulated is reported through CheckErr, and bins left without any fractions are
// skipped in the output loops.
void processDriveCycles(const Inputs& inputs, RomdQueue& romd_for_base_rate,
                        RomdQueue& romd_for_base_rate_by_age, sqlutility::SqlWriters& writers) {
  PrintLine("processDriveCycles...");
  const bool is_project = configuration::Singleton.is_project;
  const bool save_romd = configuration::Singleton.save_romd;
  std::unique_ptr<sqlclient::Pool> pool = configuration::OpenExecutionDatabase();
  std::optional<sqlclient::Lease> lease;
  std::optional<sqlutility::TempFileWriter> detail_file;
  try {
    lease.emplace(pool->Acquire());
    if (save_romd) {
      // Created here rather than through the writers, which run statements in
      // no order: the table must exist before its load runs.
      (*lease)->Execute(kDetailTableStatement);
    }
  } catch (const sqlclient::Error& e) {
    configuration::CheckErr(e.what());
  }
  // The detail file exists only when saving was asked for; the code below tests the optional
  // instead of the flag.
  if (save_romd) {
    detail_file.emplace(FileOptions(writers, "ratesOpModeDistributionDetail",
                                    "ratesOpModeDistributionDetail", kDetailColumns),
                        writers);
  }

  BracketedBins bins;
  CycleDistributions cycles;
  findDriveCycles(inputs, bins, cycles);
  PrintLine("driveCycleBracketedBins= " + std::to_string(bins.size()));
  PrintLine("driveScheduleOpModeDistributions= " + std::to_string(cycles.size()));

  // Fills the entries findDriveCycles created. The first part of the key is the index of the
  // physics detail, the second the cycle.
  for (auto& [key, fractions] : cycles) {
    const std::vector<SecondSpeed> seconds = readSeconds(**lease, key.second);
    try {
      fractions = calculateDriveCycleOpModeDistribution(
          seconds, inputs.physics_mapping.details[key.first], inputs.operating_modes, is_project);
    } catch (const std::invalid_argument& e) {
      configuration::CheckErr("driving cycle " + std::to_string(key.second) +
                              " cannot be simulated: " + e.what());
    }
  }
  blendDriveCycles(bins, cycles);

  // The classification can assign these three by rule, without the table, so they are listed
  // explicitly to have their shares reach the output.
  std::vector<std::int64_t> modes = {kBrakingOpMode, kIdleOpMode, kProjectIdleOpMode};
  for (const auto& [id, mode] : inputs.operating_modes) modes.push_back(id);

  using Bin = BracketedBins::value_type;
  // Holds pointers into `bins`, which must stay unchanged from here on.
  std::map<FastKey, std::vector<const Bin*>> fast_index;
  std::map<std::int64_t, std::vector<std::int64_t>> reg_classes;  // by real source type
  for (const Bin& bin : bins) {
    const PhysicsMappingDetail& physics = inputs.physics_mapping.details[bin.first.mapping];
    fast_index[{physics.real_source_type_id, bin.first.road_type_id,
                bin.first.avg_speed_bin_id}]
        .push_back(&bin);
  }
  const auto bins_of = [&fast_index](std::int64_t s, std::int64_t r, std::int64_t b)
      -> const std::vector<const Bin*>* {
    return common::FindOrNull(fast_index, FastKey{s, r, b});
  };
  const auto speed_distribution = [&inputs](std::int64_t s, std::int64_t r, std::int64_t h,
                                            std::int64_t b) -> const AvgSpeedDistributionDetail* {
    return common::FindOrNull(inputs.avg_speed_distribution, AvgSpeedDistributionKey{s, r, h, b});
  };
  // A mode that never occurred in the bin's cycles has no entry and counts as a share of 0.
  const auto share_of = [](const BracketedBinDetail& bin, std::int64_t mode) {
    const double* share = common::FindOrNull(bin.op_mode_fractions, mode);
    return share == nullptr ? 0.0 : *share;
  };

  {
    // The enclosing block ends the idle file's lifetime before this generator reports that it is
    // done.
    sqlutility::TempFileWriter idle_file(
        FileOptions(writers, "drivingIdleFraction", "drivingIdleFraction", kIdleFractionColumns),
        writers);
    for (std::int64_t s : inputs.run_spec_source_type) {
      for (std::int64_t r : inputs.run_spec_road_type) {
        for (std::int64_t h : inputs.run_spec_hour_day) {
          // Mode shares are weighted by the fraction of the speed distribution in each bin and
          // added over all physics details of the source type. The total can thus exceed 1, and
          // dividing by it restores a fraction: 0.3 idling and 0.9 moving give 0.25.
          double idling = 0, moving = 0;
          for (std::int64_t mode : modes) {
            for (const auto& [b, bin_speed] : inputs.avg_speed_bin) {
              const AvgSpeedDistributionDetail* distribution = speed_distribution(s, r, h, b);
              if (distribution == nullptr || distribution->avg_speed_fraction <= 0) continue;
              const auto* keyed_bins = bins_of(s, r, b);
              if (keyed_bins == nullptr) continue;
              for (const Bin* keyed : *keyed_bins) {
                const BracketedBinDetail& bin = keyed->second;
                if (bin.op_mode_fractions.empty()) continue;
                const double share = share_of(bin, mode);
                if (share <= 0) continue;
                const double part = share * distribution->avg_speed_fraction;
                if (mode == kIdleOpMode || mode == kProjectIdleOpMode) {
                  idling = part + idling;
                } else {
                  moving = part + moving;
                }
              }
            }
          }
          // Combinations without any driving get no row, which also avoids dividing by zero.
          if (moving + idling > 0) {
            char* out = idle_file.Line();
            for (std::int64_t value : {h, inputs.flags.year_id, r, s}) {
              out = common::WriteInt(out, value);
              *out++ = '\t';
            }
            out = common::WriteExpForm(out, idling / (moving + idling));
            *out++ = '\n';
            idle_file.EndLine(out);
          }
        }
      }
    }

    // Collects the distinct regulatory classes of each real source type, in the order they are
    // met. The off-network blocks need them, having no bins to take them from.
    for (const auto& [key, bin] : bins) {
      const PhysicsMappingDetail& physics = inputs.physics_mapping.details[key.mapping];
      std::vector<std::int64_t>& list = reg_classes[physics.real_source_type_id];
      if (std::find(list.begin(), list.end(), physics.reg_class_id) == list.end()) {
        list.push_back(physics.reg_class_id);
      }
    }
    std::int64_t record_count = 0;
    // Both consumers receive the same blocks in the same order; a block counts once although it
    // goes to two queues.
    const auto emit = [&](const RomdBlock& block) {
      romd_for_base_rate.Put(block);
      romd_for_base_rate_by_age.Put(block);
      if (detail_file) writeDetailLine(*detail_file, block);
      ++record_count;
    };
    // The nesting sets the record order. Consumers sum consecutive records, and this path holds no
    // places back until the end, so source type and pollutant-process must stay outermost for each
    // such pair to arrive in one piece.
    for (std::int64_t s : inputs.run_spec_source_type) {
      for (std::int64_t q : inputs.run_spec_pol_process_id) {
        for (std::int64_t r : inputs.run_spec_road_type_with_off_network) {
          // The last two digits of the id are the process, and only process 1 has off-network
          // blocks: 101 passes, 11609 does not.
          if (r == kOffNetworkRoadType && q % 100 != 1) continue;
          for (std::int64_t h : inputs.run_spec_hour_day) {
            if (r == kOffNetworkRoadType) {
              const std::vector<std::int64_t>* classes = common::FindOrNull(reg_classes, s);
              if (classes == nullptr) continue;
              for (std::int64_t reg_class : *classes) {
                // One fixed block per regulatory class: all time in idle mode, speed bin 0 and a
                // single wide model year range, with 1 for the fraction and for both speed values.
                emit({{s, q, kOffNetworkRoadType, h, kIdleOpMode, 0, 1960, 2060, reg_class},
                      1,
                      1,
                      1});
              }
              continue;
            }
            for (std::int64_t mode : modes) {
              // For the other pollutant-processes the share of mode 501 is added to mode 1 below,
              // so emitting it here as well would count it twice.
              if (mode == kProjectIdleOpMode && q != kTemporaryOnlyPolProcessID) continue;
              for (const auto& [b, bin_speed] : inputs.avg_speed_bin) {
                const AvgSpeedDistributionDetail* distribution = speed_distribution(s, r, h, b);
                if (distribution == nullptr || distribution->avg_speed_fraction <= 0) continue;
                const auto* keyed_bins = bins_of(s, r, b);
                if (keyed_bins == nullptr) continue;
                for (const Bin* keyed : *keyed_bins) {
                  const BracketedBinDetail& bin = keyed->second;
                  if (bin.op_mode_fractions.empty()) continue;
                  double fraction = share_of(bin, mode);
                  // With shares of 0.05 for mode 1 and 0.2 for mode 501, these pollutant-processes
                  // get 0.25 under mode 1, while 11609 gets the two separately. The sum is taken
                  // before the test for 0, so a bin with only mode 501 still yields its idle
                  // block.
                  if (q != kTemporaryOnlyPolProcessID && mode == kIdleOpMode) {
                    fraction = share_of(bin, kProjectIdleOpMode) + fraction;
                  }
                  if (fraction <= 0) continue;
                  const PhysicsMappingDetail& physics =
                      inputs.physics_mapping.details[keyed->first.mapping];
                  // Model years and regulatory class come from the physics detail, which is what
                  // tells apart the blocks of several bins found under one key.
                  emit({{s, q, r, h, mode, b, physics.begin_model_year_id,
                         physics.end_model_year_id, physics.reg_class_id},
                        fraction,
                        distribution->avg_bin_speed,
                        distribution->avg_speed_fraction});
                }
              }
            }
          }
        }
      }
    }
    // Must follow the last call of `emit`, the one place that puts blocks.
    romd_for_base_rate.Close();
    romd_for_base_rate_by_age.Close();
    if (detail_file) detail_file->Finish();
    idle_file.Finish();
    PrintLine("Done populating RatesOpModeDistribution. Queue Count= " +
              std::to_string(record_count));
  }
  // The lease belongs to the pool and is given back before the pool is destroyed. Completion is
  // signalled after that, with the queues closed and the files finished.
  lease.reset();
  pool.reset();
  globalevents::Board().GeneratorDone();
  PrintLine("processDriveCycles Done.");
}

}  // namespace baserategenerator
