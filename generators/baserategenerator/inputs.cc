/*
 * Turns the module's parameters into flags and loads its input tables into one Inputs object.
 * readExternalFlags has to run first, because setupTables builds the output names and several
 * query filters from the process, year and road type it stores. The tables are read one after
 * another over a single leased connection, and each goes through Read, which hands every row to a
 * lambda that files it in a map, set or list. The row order of the server survives in the lists,
 * so later loops over them follow it.
 */
#include "generators/baserategenerator/inputs.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string_view>

#include "common/parse_int.h"
#include "common/utf8_path.h"
#include "generators/configuration/configuration.h"

namespace baserategenerator {

namespace {

using configuration::PrintLine;

// Keeps the first position of a value: 5, 3, 5 gives 5, 3. The search is linear, which suits short
// selection lists rather than big tables.
void AppendOnce(std::vector<std::int64_t>& list, std::int64_t value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

// Runs one of the input reads with its two progress lines; `read_row` takes
// each row. Failures go to CheckErr.
template <typename ReadRow>
void Read(sqlclient::Connection& connection, const char* name, const std::string& sql,
          ReadRow read_row) {
  PrintLine(std::string("Querying ") + name + "...");
  // Counts the rows returned, not the entries stored, so the printed number can exceed the size of
  // a list or map whose values repeat.
  std::int64_t count = 0;
  // The row callback runs inside the try as well, so an sqlclient::Error thrown while a column is
  // converted is reported under the table's name, just like a failed query. Other exception types
  // pass through.
  try {
    sqlclient::Rows rows = connection.Query(sql);
    while (rows.Next()) {
      read_row(rows);
      ++count;
    }
  } catch (const sqlclient::Error& e) {
    configuration::CheckErr(std::string(name) + ": " + e.what());
  }
  PrintLine(std::string("Done reading ") + name + ". Row Count= " + std::to_string(count));
}

// Columns are taken strictly by position, so both rate queries must select them in this order.
// With age, ageGroupID is column 5 and regClassID column 6; without it the index does not advance,
// regClassID is column 5 and the age group is 0.
RateDetail ReadRate(const sqlclient::Rows& rows, bool with_age) {
  RateDetail rate;
  std::size_t i = 0;
  rate.source_type_id = rows.Int(i++);
  rate.pol_process_id = rows.Int(i++);
  rate.op_mode_id = rows.Int(i++);
  rate.model_year_id = rows.Int(i++);
  rate.fuel_type_id = rows.Int(i++);
  rate.age_group_id = with_age ? rows.Int(i++) : 0;
  rate.reg_class_id = rows.Int(i++);
  rate.sum_sbd = rows.Double(i++);
  rate.sum_sbd_raw = rows.Double(i++);
  rate.mean_base_rate = rows.Double(i++);
  rate.mean_base_rate_im = rows.Double(i++);
  rate.mean_base_rate_ac_adj = rows.Double(i++);
  rate.mean_base_rate_im_ac_adj = rows.Double(i++);
  return rate;
}

}  // namespace

FlagsResult ParseExternalFlags(const std::vector<std::string>& parameters, ExternalFlags& flags,
                               std::string& error) {
  // Eight entries leave five switches (indexes 0 to 4) and three numbers (5 to 7). The check also
  // keeps the unsigned subtraction below from wrapping around on a short list. Flags are untouched
  // on this return.
  if (parameters.size() < 8) return FlagsResult::kTooFewParameters;
  const std::size_t switches = parameters.size() - 3;
  for (std::size_t i = 0; i < switches; ++i) {
    const std::string& word = parameters[i];
    // A switch that no word mentions keeps the value that flags came in with, so the defaults of
    // ExternalFlags apply to a fresh object.
    if (word == "yOp") flags.keep_op_mode_id = true;
    if (word == "nOp") flags.keep_op_mode_id = false;
    if (word == "yASB") flags.use_avg_speed_bin = true;
    if (word == "nASB") flags.use_avg_speed_bin = false;
    if (word == "yASF") flags.use_avg_speed_fraction = true;
    if (word == "nASF") flags.use_avg_speed_fraction = false;
    if (word == "ySBD") flags.use_sum_sbd = true;
    if (word == "nSBD") flags.use_sum_sbd = false;
    if (word == "yRaw") flags.use_sum_sbd_raw = true;
    if (word == "nRaw") flags.use_sum_sbd_raw = false;
  }
  std::int64_t* const numbers[] = {&flags.process_id, &flags.year_id, &flags.road_type_id};
  const char* const names[] = {"process", "year", "road type"};
  for (std::size_t k = 0; k < 3; ++k) {
    const std::string& text = parameters[switches + k];
    // The position in the message counts from 1: with eight parameters a bad year is parameter 7
    // (5 + 1 + 1). By then the switches and any earlier numbers are already stored in flags.
    if (common::ParseInt64(text, numbers[k]) != common::IntParse::kOk) {
      error = std::string("parameter ") + std::to_string(switches + k + 1) + " (" + names[k] +
              "): \"" + text + "\" is not an integer";
      return FlagsResult::kBadNumber;
    }
  }
  return FlagsResult::kOk;
}

// Both entries are full copies that keep the original op_mode_id. A rate with mode 1012 is found
// under keys 1012 and 12, and in both places its op_mode_id reads 1012; mode 300 is stored only
// under 300.
void AddRateWithoutAge(Inputs& inputs, const RateDetail& rate) {
  inputs.sb_weighted_emission_rate[{rate.source_type_id, rate.pol_process_id, rate.op_mode_id}]
      .push_back(rate);
  if (rate.op_mode_id >= 1000) {
    inputs
        .sb_weighted_emission_rate[{rate.source_type_id, rate.pol_process_id,
                                    rate.op_mode_id % 100}]
        .push_back(rate);
  }
}

bool readExternalFlags(Inputs& inputs) {
  std::string error;
  switch (ParseExternalFlags(configuration::Singleton.parameters, inputs.flags, error)) {
    case FlagsResult::kOk:
      return true;
    case FlagsResult::kTooFewParameters:
      PrintLine("ERROR: Expected at least 8 CSV parameters, cannot proceed");
      return false;
    case FlagsResult::kBadNumber:
      break;
  }
  // Only kBadNumber gets here. No return follows, so the function relies on CheckErr not coming
  // back.
  configuration::CheckErr(error);
}

void setupTables(Inputs& inputs) {
  const ExternalFlags& flags = inputs.flags;
  const std::string process = std::to_string(flags.process_id);
  const std::string year = std::to_string(flags.year_id);
  const std::string road_type = std::to_string(flags.road_type_id);
  inputs.base_rate_table_name = "baseRate_" + process + "_" + year;
  inputs.base_rate_by_age_table_name = "baseRateByAge_" + process + "_" + year;
  // The bulk-load files of a table lie in the working directory.
  auto file_base = [](const std::string& table) {
    // The path is made absolute once, here, so a later change of working directory does not move
    // the files. No extension is added: the result is only the common stem.
    return common::Utf8FromPath(std::filesystem::absolute(common::PathFromUtf8(table)));
  };
  inputs.base_rate_file_base = file_base(inputs.base_rate_table_name);
  inputs.base_rate_by_age_file_base = file_base(inputs.base_rate_by_age_table_name);
  // Zero or a negative road type means no filter. When set, it narrows three queries: the speed
  // distribution, the run's road types and the drive schedule associations.
  const bool one_road_type = flags.road_type_id > 0;

  // The pool is declared before the lease because locals are destroyed in reverse order, so the
  // lease ends before the pool it came from. The optional lets the lease be created inside the try
  // and still outlive it; dereferencing it afterwards relies on CheckErr not returning.
  std::unique_ptr<sqlclient::Pool> pool = configuration::OpenExecutionDatabase();
  std::optional<sqlclient::Lease> lease;
  try {
    lease.emplace(pool->Acquire());
  } catch (const sqlclient::Error& e) {
    configuration::CheckErr(e.what());
  }
  sqlclient::Connection& db = **lease;

  Read(db, "AvgSpeedDistribution",
       "select sourceTypeID,roadTypeID,hourDayID,avgSpeedBinID,avgSpeedFraction,avgBinSpeed"
       " from avgSpeedDistribution inner join avgSpeedBin using (avgSpeedBinID)" +
           (one_road_type ? " where roadTypeID=" + road_type : std::string()),
       [&](const sqlclient::Rows& rows) {
         const AvgSpeedDistributionKey key{rows.Int(0), rows.Int(1), rows.Int(2), rows.Int(3)};
         inputs.avg_speed_distribution[key] = {rows.Double(4), rows.Double(5)};
       });

  inputs.physics_mapping = sourcetypephysics::PhysicsMapping();
  // The same constant selects the columns and decodes them, which keeps the query and the row
  // reader in step. BracketedBinKey::mapping indexes the loaded rows, so their order must stay
  // fixed once loaded.
  constexpr auto kColumns = sourcetypephysics::MappingColumns::kKeysAndPhysics;
  Read(db, "SourceUseTypePhysicsMapping", sourcetypephysics::PhysicsMappingQuery(kColumns),
       [&](const sqlclient::Rows& rows) {
         inputs.physics_mapping.Add(sourcetypephysics::ReadPhysicsMappingRow(rows, kColumns));
       });

  // The process is the last two digits of polProcessID: 302 belongs to process 2, since 302 mod
  // 100 is 2.
  Read(db, "SBWeightedEmissionRateByAge",
       "select sourceTypeID, polProcessID, opModeID, modelYearID, fuelTypeID, ageGroupID,"
       " regClassID, sumSBD, sumSBDRaw,  meanBaseRate, meanBaseRateIM, meanBaseRateACAdj,"
       " meanBaseRateIMACAdj  from SBWeightedEmissionRateByAge where mod(polProcessID,100) = " +
           process,
       [&](const sqlclient::Rows& rows) {
         const RateDetail rate = ReadRate(rows, /*with_age=*/true);
         auto& list = inputs.sb_weighted_emission_rate_by_age[{rate.source_type_id,
                                                               rate.pol_process_id,
                                                               rate.op_mode_id}];
         // Sets aside room once for a new key to avoid repeated small reallocations; 20 is not a
         // limit.
         if (list.empty()) list.reserve(20);
         list.push_back(rate);
       });

  Read(db, "SBWeightedEmissionRate",
       "select sourceTypeID, polProcessID, opModeID, modelYearID, fuelTypeID, regClassID,"
       " sumSBD, sumSBDRaw,  meanBaseRate, meanBaseRateIM, meanBaseRateACAdj,"
       " meanBaseRateIMACAdj  from SBWeightedEmissionRate where mod(polProcessID,100) = " +
           process,
       [&](const sqlclient::Rows& rows) {
         // Goes through AddRateWithoutAge for the second key of modes from 1000 up; the rates by
         // age above are stored under their own mode only.
         AddRateWithoutAge(inputs, ReadRate(rows, /*with_age=*/false));
       });

  Read(db, "runSpecRoadType",
       "select roadTypeID from runSpecRoadType where roadTypeID > 0 and roadTypeID < 100" +
           (one_road_type ? " and roadTypeID=" + road_type : std::string()),
       [&](const sqlclient::Rows& rows) {
         const std::int64_t road = rows.Int(0);
         AppendOnce(inputs.run_spec_road_type_with_off_network, road);
         // Road types 1, 2, 3 give {1, 2, 3} in the first list and {2, 3} here. If the parameters
         // select road type 1 alone, this list stays empty.
         if (road != 1) AppendOnce(inputs.run_spec_road_type, road);
       });
  Read(db, "runSpecHourDay", "select hourDayID from runSpecHourDay",
       [&](const sqlclient::Rows& rows) { AppendOnce(inputs.run_spec_hour_day, rows.Int(0)); });
  Read(db, "runSpecSourceType", "select sourceTypeID from runSpecSourceType",
       [&](const sqlclient::Rows& rows) { AppendOnce(inputs.run_spec_source_type, rows.Int(0)); });
  // The join repeats a polProcessID for each of its operating modes, hence the distinct. One
  // without any mode from 0 to 99 is dropped.
  Read(db, "runSpecPollutantProcess",
       "select distinct polProcessID from runspecpollutantprocess inner join opmodepolprocassoc"
       " using (polProcessID) where polProcessID > 0 and opModeID >= 0 and opModeID < 100 and"
       " mod(polProcessID,100)=" +
           process,
       [&](const sqlclient::Rows& rows) {
         AppendOnce(inputs.run_spec_pol_process_id, rows.Int(0));
       });
  Read(db, "runSpecModelYear", "select modelYearID from runspecmodelyear",
       [&](const sqlclient::Rows& rows) { inputs.run_spec_model_year.insert(rows.Int(0)); });
  // This map and the next are ordered by ID, not by speed, so code looking for the nearest speed
  // cannot rely on iteration order.
  Read(db, "AvgSpeedBin", "select avgSpeedBinID, avgBinSpeed from avgspeedbin",
       [&](const sqlclient::Rows& rows) { inputs.avg_speed_bin[rows.Int(0)] = rows.Double(1); });
  Read(db, "DriveSchedule", "select driveScheduleID, averageSpeed from driveSchedule",
       [&](const sqlclient::Rows& rows) { inputs.drive_schedule[rows.Int(0)] = rows.Double(1); });
  Read(db, "DriveScheduleAssoc",
       "select sourceTypeID, roadTypeID, driveScheduleID from driveScheduleAssoc inner join"
       " runspecRoadType using (roadTypeID)" +
           (one_road_type ? " where roadTypeID=" + road_type : std::string()),
       [&](const sqlclient::Rows& rows) {
         auto& list = inputs.drive_schedule_assoc[{rows.Int(0), rows.Int(1)}];
         if (list.empty()) list.reserve(20);
         // Unlike the selection lists, this one keeps repeated schedule IDs.
         list.push_back(rows.Int(2));
       });
  // A NULL bound is read as 0 and its isnull column tells it apart from a real 0: a NULL VSPLower
  // with VSPUpper 0 gives 0 for both, but only is_null_vsp_lower is true. Modes 0, 1, 26, 36 and
  // those from 100 up are absent from the map.
  Read(db, "OperatingMode",
       "select opModeID,ifnull(VSPLower,0),ifnull(VSPUpper,0),ifnull(speedLower,0),"
       "ifnull(speedUpper,0), isnull(VSPLower),isnull(VSPUpper),isnull(speedLower),"
       "isnull(speedUpper) from operatingMode where opModeID > 1 and opModeID < 100 and"
       " opModeID not in (26,36)",
       [&](const sqlclient::Rows& rows) {
         OperatingMode mode;
         mode.op_mode_id = rows.Int(0);
         mode.vsp_lower = rows.Double(1);
         mode.vsp_upper = rows.Double(2);
         mode.speed_lower = rows.Double(3);
         mode.speed_upper = rows.Double(4);
         mode.is_null_vsp_lower = rows.Bool(5);
         mode.is_null_vsp_upper = rows.Bool(6);
         mode.is_null_speed_lower = rows.Bool(7);
         mode.is_null_speed_upper = rows.Bool(8);
         inputs.operating_modes[mode.op_mode_id] = mode;
       });
}

}  // namespace baserategenerator
