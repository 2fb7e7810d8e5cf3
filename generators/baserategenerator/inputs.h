#ifndef GENERATORS_BASERATEGENERATOR_INPUTS_H_
#define GENERATORS_BASERATEGENERATOR_INPUTS_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "common/hash.h"
#include "common/sqlclient/pool.h"
#include "generators/sourcetypephysics/physics_mapping.h"

namespace baserategenerator {

// The module's switches and its process, year and road type, from the
// comma-separated parameters.
struct ExternalFlags {
  bool keep_op_mode_id = false;         // output rows keep their operating mode
  bool use_avg_speed_bin = false;       // rows keep their speed bin; rates divided by its speed
  bool use_avg_speed_fraction = false;  // weights multiplied by the average speed fraction
  bool use_sum_sbd = false;             // operating-mode fractions multiplied by sumSBD
  bool use_sum_sbd_raw = false;         // mean base rates multiplied by sumSBDRaw
  std::int64_t process_id = 0;
  std::int64_t year_id = 0;
  std::int64_t road_type_id = 0;  // above 0: only this road type is read
};

enum class FlagsResult { kOk, kTooFewParameters, kBadNumber };

// Fills `flags` from `parameters`: every entry but the last three is a switch
// word (case matters; unknown words are ignored; later ones win), the last
// three are the process, year and road type, each an optional sign and
// decimal digits. kBadNumber names the offending entry in `error`. Pure.
FlagsResult ParseExternalFlags(const std::vector<std::string>& parameters, ExternalFlags& flags,
                               std::string& error);

using sourcetypephysics::PhysicsMappingDetail;

struct AvgSpeedDistributionKey {
  std::int64_t source_type_id, road_type_id, hour_day_id, avg_speed_bin_id;
  auto Fields() const {
    return std::tie(source_type_id, road_type_id, hour_day_id, avg_speed_bin_id);
  }
  bool operator==(const AvgSpeedDistributionKey&) const = default;
};
struct AvgSpeedDistributionDetail {
  double avg_speed_fraction = 0;
  double avg_bin_speed = 0;
};

struct RateKey {
  std::int64_t source_type_id, pol_process_id, op_mode_id;
  auto Fields() const { return std::tie(source_type_id, pol_process_id, op_mode_id); }
  bool operator==(const RateKey&) const = default;
};
// A source-bin weighted emission rate, with age group (0 for rates without).
struct RateDetail {
  std::int64_t source_type_id = 0;
  std::int64_t pol_process_id = 0;
  std::int64_t op_mode_id = 0;
  std::int64_t model_year_id = 0;
  std::int64_t fuel_type_id = 0;
  std::int64_t age_group_id = 0;
  std::int64_t reg_class_id = 0;
  double sum_sbd = 0;
  double sum_sbd_raw = 0;
  double mean_base_rate = 0;
  double mean_base_rate_im = 0;
  double mean_base_rate_ac_adj = 0;
  double mean_base_rate_im_ac_adj = 0;
};

struct DriveScheduleAssocKey {
  std::int64_t source_type_id, road_type_id;
  auto Fields() const { return std::tie(source_type_id, road_type_id); }
  bool operator==(const DriveScheduleAssocKey&) const = default;
};

// An operating-mode bin; an open (NULL) side holds 0 and its is_null flag.
struct OperatingMode {
  std::int64_t op_mode_id = 0;
  double vsp_lower = 0, vsp_upper = 0, speed_lower = 0, speed_upper = 0;
  bool is_null_vsp_lower = false, is_null_vsp_upper = false;
  bool is_null_speed_lower = false, is_null_speed_upper = false;
};

// Everything the module reads before its threads start. Filled once on the
// main thread, then read-only and shared by the module threads without locks.
struct Inputs {
  ExternalFlags flags;
  std::string base_rate_table_name;         // baseRate_<process>_<year>
  std::string base_rate_by_age_table_name;  // baseRateByAge_<process>_<year>
  std::string base_rate_file_base;          // absolute paths of the two names
  std::string base_rate_by_age_file_base;

  std::unordered_map<AvgSpeedDistributionKey, AvgSpeedDistributionDetail, common::FieldHash>
      avg_speed_distribution;
  sourcetypephysics::PhysicsMapping physics_mapping;  // every row, in query order
  std::unordered_map<RateKey, std::vector<RateDetail>, common::FieldHash> sb_weighted_emission_rate_by_age;
  std::unordered_map<RateKey, std::vector<RateDetail>, common::FieldHash> sb_weighted_emission_rate;
  // The run's selection lists keep the server's row order; a repeated value is kept once.
  std::vector<std::int64_t> run_spec_road_type;  // without off-network (1)
  std::vector<std::int64_t> run_spec_road_type_with_off_network;
  std::vector<std::int64_t> run_spec_hour_day;
  std::vector<std::int64_t> run_spec_source_type;
  std::vector<std::int64_t> run_spec_pol_process_id;
  std::set<std::int64_t> run_spec_model_year;
  std::map<std::int64_t, double> avg_speed_bin;   // avgSpeedBinID -> avgBinSpeed
  std::map<std::int64_t, double> drive_schedule;  // driveScheduleID -> averageSpeed
  std::unordered_map<DriveScheduleAssocKey, std::vector<std::int64_t>, common::FieldHash>
      drive_schedule_assoc;
  std::map<std::int64_t, OperatingMode> operating_modes;
};

// Adds one rate without age: under its own key and, for an operating mode of
// 1000 or more, also under the operating mode modulo 100.
void AddRateWithoutAge(Inputs& inputs, const RateDetail& rate);

// Reads the parameters of the configuration: prints
// "ERROR: Expected at least 8 CSV parameters, cannot proceed" and returns false
// when there are fewer than 8; a bad number goes to CheckErr. Main thread.
bool readExternalFlags(Inputs& inputs);

// Sets the output names and reads the thirteen input tables on one connection,
// printing a line before and after each. Failures (a NULL in a numeric column
// included) go to CheckErr. Main thread, before any module thread starts.
void setupTables(Inputs& inputs);

}  // namespace baserategenerator

#endif  // GENERATORS_BASERATEGENERATOR_INPUTS_H_
