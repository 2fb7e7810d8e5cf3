/*
 * Rebuilds RatesOpModeDistribution with temporary source types moved to their real ones, by way of
 * a new table that takes its place at the end. On the calling thread, the start function reports
 * to the event board, creates the empty target table and reads the mapping. The thread it returns
 * then streams the distribution through RemapRow into temporary files, which `writers` loads into
 * the new table. The swap of the two tables is left as final SQL, and only after that is
 * registered does the generator report itself done.
 */
#include "generators/sourcetypephysics/update_operating_mode_distribution.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "common/expform.h"
#include "common/utf8_path.h"
#include "generators/configuration/configuration.h"
#include "generators/globalevents/globalevents.h"
#include "generators/sourcetypephysics/physics_mapping.h"
#include "generators/sqlutility/tempfiles/temp_files.h"

namespace sourcetypephysics {

namespace {

// The columns stand in the order ReadDistributionRow expects. That reader throws on NULL, hence
// the coalesce for opModeFractionCV.
constexpr char kDistributionQuery[] =
    "select sourceTypeID,roadTypeID,avgSpeedBinID,hourDayID,polProcessID,opModeID,"
    "opModeFraction,coalesce(opModeFractionCV,0) as opModeFractionCV,avgBinSpeed,"
    "avgSpeedFraction from RatesOpModeDistribution order by sourceTypeID desc, "
    "polProcessID desc, roadTypeID desc, hourDayID desc, opModeID desc, avgSpeedBinID desc";

constexpr char kTableName[] = "genRatesOpModeDistribution";
// Must list the columns in the order writeRow writes them.
constexpr char kColumnNames[] =
    " sourceTypeID,roadTypeID,avgSpeedBinID,hourDayID,polProcessID,opModeID,"
    "opModeFraction,opModeFractionCV,avgBinSpeed,avgSpeedFraction";

// Writes one row in place: Line gives the position to write at, and EndLine takes the end of the
// finished line. Tabs separate the fields and a newline ends the row.
void writeRow(sqlutility::TempFileWriter& files, const RatesOpModeDistributionRow& row) {
  if (files.rows_in_file() == 0) {
    configuration::PrintLine("Writing first row to " + common::Utf8FromPath(files.path()));
  }
  char* out = files.Line();
  for (std::int64_t value : {row.source_type_id, row.road_type_id, row.avg_speed_bin_id,
                             row.hour_day_id, row.pol_process_id, row.op_mode_id}) {
    out = common::WriteInt(out, value);
    *out++ = '\t';
  }
  out = common::WriteExpForm(out, row.op_mode_fraction);
  *out++ = '\t';
  out = common::WriteExpForm(out, row.op_mode_fraction_cv);
  *out++ = '\t';
  out = common::WriteExpForm(out, row.avg_bin_speed);
  *out++ = '\t';
  out = common::WriteExpForm(out, row.avg_speed_fraction);
  *out++ = '\n';
  files.EndLine(out);
}

// Executes a set-up statement whose failure a later step reports more precisely.
void executeIgnoringFailure(sqlclient::Pool& pool, const char* sql) {
  try {
    pool.Execute(sql);
  } catch (const sqlclient::Error&) {
  }
}

PhysicsMapping setupTables() {
  std::unique_ptr<sqlclient::Pool> pool = configuration::OpenExecutionDatabase();
  // A table left by an earlier run would make the create fail and would mix its rows with the new
  // ones.
  executeIgnoringFailure(*pool, "drop table if exists genRatesOpModeDistribution");
  // "like" copies the keys along with the columns, so the table that later takes over the name has
  // the same ones.
  executeIgnoringFailure(*pool, "create table genRatesOpModeDistribution like RatesOpModeDistribution");
  configuration::PrintLine("Querying SourceUseTypePhysicsMapping...");
  PhysicsMapping all_rows;
  try {
    auto connection = pool->Acquire();
    sqlclient::Rows rows = connection->Query(PhysicsMappingQuery(MappingColumns::kKeys));
    while (rows.Next()) all_rows.Add(ReadPhysicsMappingRow(rows, MappingColumns::kKeys));
  } catch (const sqlclient::Error& e) {
    configuration::CheckErr(e.what());
  }
  // The count printed next is that of the reduced mapping, not of the rows read.
  PhysicsMapping mapping = RemappingRows(all_rows);
  configuration::PrintLine("Done reading SourceUseTypePhysicsMapping. Row Count= " +
                           std::to_string(mapping.details.size()));
  return mapping;
}

void coreUpdateOperatingModeDistribution_RatesOpModeDistribution(
    sqlutility::SqlWriters& writers, const std::filesystem::path& stem,
    const PhysicsMapping& mapping, std::size_t rows_per_file) {
  std::unique_ptr<sqlclient::Pool> pool = configuration::OpenExecutionDatabase();
  // Declared before `files`, whose callback refers to it, so that it outlives the writer. The
  // files are numbered from 0 directly after the stem.
  std::int64_t file_index = 0;
  sqlutility::TempFileWriter files(
      {.next_path =
           [&stem, &file_index] {
             std::filesystem::path path = stem;
             path += std::to_string(file_index++);
             return path;
           },
       .table_name = kTableName,
       .column_names = kColumnNames,
       .rows_per_file = rows_per_file},
      writers);
  configuration::PrintLine("Querying RatesOpModeDistribution...");
  std::int64_t rows_read = 0;
  try {
    auto connection = pool->Acquire();
    sqlclient::Rows rows = connection->Query(kDistributionQuery);
    while (rows.Next()) {
      if (rows_read == 0) configuration::PrintLine("Got first row from RatesOpModeDistribution");
      ++rows_read;
      RatesOpModeDistributionRow row = ReadDistributionRow(rows);
      // Rows that RemapRow rejects never reach a file, though `rows_read` has already counted
      // them.
      if (RemapRow(mapping, row)) writeRow(files, row);
    }
  } catch (const sqlclient::Error& e) {
    configuration::CheckErr(e.what());
  }
  // Hands over the last, partly filled file; this comes before the swap is registered and the
  // generator reports done.
  files.Finish();

  AddTableSwap(writers);
  configuration::PrintLine("Done reading RatesOpModeDistribution. Row Count= " +
                           std::to_string(rows_read));
  // Releases the database pool before the generator counts as finished.
  pool.reset();
  globalevents::Board().GeneratorDone();
}

}  // namespace

void AddTableSwap(sqlutility::SqlWriters& writers) {
  // The rename would fail if a backup table from an earlier run still existed, so the drop has to
  // be added first.
  writers.AddFinalSql("drop table if exists RatesOpModeDistributionBackup");
  // One statement renames from left to right, so the old table gives up its name before the new
  // one takes it. MySQL does both or neither: if the new table is missing, the current one stays
  // in place.
  writers.AddFinalSql(
      "rename table RatesOpModeDistribution to RatesOpModeDistributionBackup,"
      " genRatesOpModeDistribution to RatesOpModeDistribution");
}

std::thread UpdateOperatingModeDistribution_RatesOpModeDistribution(
    sqlutility::SqlWriters& writers) {
  return StartUpdateOperatingModeDistribution(writers, kRowsPerTemporaryFile);
}

// `writers` is captured by reference and must outlive the returned thread, which the caller has to
// join. The stem and the mapping are moved into the thread, so it shares neither with the caller.
std::thread StartUpdateOperatingModeDistribution(sqlutility::SqlWriters& writers,
                                                 std::size_t rows_per_file) {
  // Reported before the thread exists, so its GeneratorDone cannot come first.
  globalevents::Board().GeneratorStarting();
  // Made absolute here, so a later change of the working directory does not move the files.
  std::filesystem::path stem = std::filesystem::absolute("genRatesOpModeDistribution");
  PhysicsMapping mapping = setupTables();
  return std::thread(
      [&writers, stem = std::move(stem), mapping = std::move(mapping), rows_per_file] {
        coreUpdateOperatingModeDistribution_RatesOpModeDistribution(writers, stem, mapping,
                                                                    rows_per_file);
      });
}

}  // namespace sourcetypephysics
