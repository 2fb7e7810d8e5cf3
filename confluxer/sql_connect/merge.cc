/*
 * Groups databases of compatible structure into one new database on the server. ConcatDBs sorts
 * the source names, clones the first as the base and lets baseCheck prepare the clone. Each other
 * source then gets a thread running ConcatDB; the threads share the connection object, the grouped
 * database and a report queue, which the main thread drains until the last merge closes it. Only
 * after the joins is the key that baseCheck switched off put back, followed by the optional
 * archive and the dropping of merged sources.
 */
#include "confluxer/sql_connect/merge.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "confluxer/sql_connect/archive.h"
#include "confluxer/sql_connect/names.h"
#include "confluxer/sql_connect/sql_text.h"
#include "confluxer/sql_connect/table_update.h"
#include "confluxer/utils/interrupt.h"

namespace sql_connect {

using utils::Log;
using utils::Status;

namespace {

// The last row's ZUMEKRunID of SELECT DISTINCT over db.t; nullopt when there
// are no rows or the last value is NULL.
Status lastDistinctRunId(Connect& conn, const std::string& db_name, const std::string& table,
                         std::optional<std::int64_t>* value) {
  return RunQuery(conn,
                  "SELECT DISTINCT " + QuoteName(kRunIdColumn) + " FROM " +
                      QualifiedName(db_name, table),
                  {}, [value](sqlclient::Rows& rows) {
                    // Each row overwrites the one before, so the last one stays. Without rows
                    // `value` is not written at all and keeps what the caller put there, which is
                    // nullopt in baseCheck.
                    while (rows.Next()) {
                      *value = rows.IsNull(0) ? std::nullopt
                                              : std::optional<std::int64_t>(rows.Int(0));
                    }
                    return Status();
                  });
}

// Sets ZUMEKRunID of grouped.t to 1, switching its auto-increment and primary
// key off around the update.
Status resetBaseRunId(Connect& conn, const Database& grouped, const Table& t, const Column& col,
                      Log& log) {
  const std::string& g = grouped.Name;
  // Auto-increment is switched off before the primary key and on again after it, because MariaDB
  // accepts an auto-increment column only while it is part of a key.
  if (col.AutoIncrement) {
    Status status = update_AutoInc(conn, g, col, t.Name, Switch::kOff);
    if (!status.ok()) {
      // Tries to restore the setting after a failed change. The outcome of this attempt is ignored
      // so that the first error is the one reported.
      update_AutoInc(conn, g, col, t.Name, Switch::kOn);
      return status;
    }
  }
  const bool in_primary = t.KeyHasColumn(kPrimaryKey, kRunIdColumn);
  if (in_primary) {
    log.Print("dropping primary key(s) in table " + t.Name);
    Status status = update_Key(conn, g, t.Name, kRunIdColumn, Switch::kOff);
    if (!status.ok()) {
      update_Key(conn, g, t.Name, kRunIdColumn, Switch::kOn);
      return status;
    }
  }
  Status status = updateColumn(conn, g, t.Name, kRunIdColumn, 1);
  // From here on a failure returns without switching the key or auto-increment back on. ConcatDBs
  // ends the run on it, and the table concerned belongs to the clone, not to a source.
  if (!status.ok()) return status;
  if (in_primary) {
    // A table has a single primary key, so it is put back with all the columns recorded for it,
    // not with ZUMEKRunID alone.
    const std::string names = t.JoinedKeyColumns(kPrimaryKey);
    log.Print("adding primary key(s): " + names + " back to table: " + t.Name);
    status = update_Key(conn, g, t.Name, names, Switch::kOn);
    if (!status.ok()) return status;
  }
  if (col.AutoIncrement) return update_AutoInc(conn, g, col, t.Name, Switch::kOn);
  return Status();
}

}  // namespace

Status DeepClone(Connect& conn, const Database& base, const std::string& new_name, bool verbose,
                 bool drop, Log& log) {
  bool exists = false;
  Status status = DB_Exists(conn, new_name, &exists);
  if (!status.ok()) return status;
  // Without `drop`, an existing database is left alone and the CREATE DATABASE below fails, which
  // ends the clone with that error.
  if (exists && drop) {
    log.Print("database already exists, dropping");
    status = SQLExec(conn, "DROP DATABASE IF EXISTS " + QuoteName(new_name));
    if (!status.ok()) return status;
  }
  log.Print("creating database " + new_name);
  status = SQLExec(conn, "CREATE DATABASE " + QuoteName(new_name));
  if (!status.ok()) return status;
  for (const auto& entry : base.Schema) {
    const std::string& t = entry.first;
    const std::string target = QualifiedName(new_name, t);
    const std::string source = QualifiedName(base.Name, t);
    log.Print("copying table " + t);
    // LIKE copies the column definitions and indexes but no rows; those follow with the INSERT.
    status = SQLExec(conn, "CREATE TABLE " + target + " LIKE " + source);
    if (status.ok()) status = SQLExec(conn, "INSERT INTO " + target + " SELECT * FROM " + source);
    if (status.ok() && verbose) {
      // Column 0 of this result is the table's name and column 1 the CREATE statement.
      status = RunQuery(conn, "SHOW CREATE TABLE " + target, {}, [&log](sqlclient::Rows& rows) {
        while (rows.Next()) log.Print(rows.Text(1));
        return Status();
      });
    }
    if (!status.ok()) return status;
  }
  return Status();
}

Status cloneBase(Connect& conn, const Database& base, const std::string& grouped_name,
                 UserInputs& inputs, Log& log, Database* grouped) {
  bool exists = false;
  Status status = DB_Exists(conn, grouped_name, &exists);
  if (!status.ok()) return status;
  if (exists) {
    // A derived name is known only now, so validation could not have set this flag for it.
    inputs.Drop = true;
    log.Print("default database " + grouped_name + " already exists, will drop");
  }
  log.Print("cloning database with name " + grouped_name);
  // The structure log option is passed as DeepClone's `verbose`, so the table definitions are
  // logged for -log_db_struct and not for -verbose.
  status = DeepClone(conn, base, grouped_name, inputs.LogDBStruct, inputs.Drop, log);
  log.Print("finished cloning database");
  *grouped = base;
  // The clone keeps the schema already read from the base, and only its identity changes. This
  // happens even when the clone failed, so the caller must test the status before using `grouped`.
  grouped->Name = grouped_name;
  grouped->ID = 1;
  grouped->Log = &log;
  return status;
}

Status baseCheck(Connect& conn, const Database& grouped, Log& log) {
  const std::string& g = grouped.Name;
  log.Print("repairing base: " + g);
  Repair(conn, grouped, log);
  log.Print("drop primary key for zumekerrorid in zumekerror for base db: " + g);
  // The key stays off while the sources are merged; ConcatDBs adds it again after the last merge.
  Status status = update_Key(conn, g, kErrorTable, "", Switch::kOff);
  if (!status.ok()) return status;
  for (const auto& [name, table] : grouped.Schema) {
    const Column* col = table.FindColumn(kRunIdColumn);
    if (col == nullptr) continue;
    std::optional<std::int64_t> run_id;
    status = lastDistinctRunId(conn, g, name, &run_id);
    if (!status.ok()) return status;
    // A table without rows has nothing to reset, and the value 1 already matches the base's ID. A
    // last value of 4 leads to the reset.
    if (!run_id.has_value() || *run_id == 1) continue;
    log.Print("base database " + g + " runid mismatch " + name + "." + col->Name);
    status = resetBaseRunId(conn, grouped, table, *col, log);
    if (!status.ok()) return status;
  }
  return Status();
}

// Runs on a thread of its own, beside the merges of other sources. Each false return has put
// exactly one report in the queue; a true return puts none.
bool ConcatDB(Connect& conn, const Database& to_db, const std::string& from_db_name,
              std::int64_t id, ReportQueue& reports, Log& log, Log& base_log) {
  log.Print("Reading DB " + from_db_name + " with ID " + std::to_string(id));
  Database source;
  Status status = LoadDB(conn, from_db_name, log, &source);
  source.ID = id;
  if (!status.ok()) {
    log.Print("error loading DB " + from_db_name);
    reports.Put({std::move(source), status});
    return false;
  }
  log.Print("checking compatability base: " + to_db.Name + " with: " + from_db_name);
  // Tested before updateTable, so an incompatible source adds no rows to the grouped database.
  if (!to_db.Check_compability(source)) {
    // Has to be worked out before the report is built, because `source` is moved into the report
    // and must not be read afterwards.
    const std::string difference = to_db.FirstDifference(source);
    reports.Put({std::move(source), Status::Error("databases " + to_db.Name + " and " +
                                                  from_db_name + " incompatible: " + difference)});
    return false;
  }
  log.Print("concatenating " + from_db_name + " to " + to_db.Name + "...");
  status = updateTable(conn, source, to_db, log);
  if (!status.ok()) {
    reports.Put({std::move(source), status});
    return false;
  }
  log.Print("done");
  base_log.Print(from_db_name + " done");
  return true;
}

Status ConcatDBs(Connect& conn, UserInputs inputs, RunSummary* summary) {
  Log& console = Log::Console();
  std::vector<std::string> names;
  Status status = checkLoad(conn, inputs, console, &names);
  if (!status.ok()) return status;
  // Sorting fixes the base and the IDs whatever order the names came in: c, a, b makes a the base
  // with ID 1, b gets 2 and c gets 3.
  std::sort(names.begin(), names.end());
  // Must stand before the first use of names.front(), which is undefined for an empty list.
  if (names.empty()) return Status::Error("no databases to group: the list of sources is empty");

  std::string notice;
  const std::string grouped_name = GroupedNameFor(inputs, names.front(), &notice);
  status = CheckGroupedName(grouped_name, names);
  if (!status.ok()) return status;
  summary->grouped_name = grouped_name;
  summary->sources = names.size();
  const auto report_summary = [summary, &console] {
    for (const std::string& line : SummaryLines(*summary, Log::Directory())) console.Print(line);
  };
  std::unique_ptr<Log> run_log;
  // Ends the run after a failure of the main flow, once the console knows
  // how far it came. A statement stopped by an interruption fails too; then
  // the interruption is what ended the run.
  const auto stop = [&](const Status& failure) {
    // Read once, so that the summary and the fatal message agree even if an interruption arrives
    // between them.
    const bool interrupted = utils::Interrupted();
    summary->stopped = interrupted ? utils::InterruptText() : "stopped by: " + failure.message();
    report_summary();
    // Callers of `stop` go on as if the step had succeeded, so FatalWithEcho is relied on not to
    // return. The run log must be open before `stop` is used.
    if (!interrupted) run_log->FatalWithEcho(failure.message());
    run_log->FatalWithEcho(utils::InterruptText() + ": the run stopped before it was finished; "
                           "the sources were only read and are as they were; " + summary->grouped_name +
                           " is incomplete");
  };
  status = Log::OpenLogFile("BASE_" + grouped_name + ".log", &run_log);
  if (!notice.empty()) console.Print(notice);
  // A plain return, since `stop` would need the log that could not be opened.
  if (!status.ok()) return status;

  run_log->Print("using " + names.front() + " as base database");
  run_log->Print("using at most " + std::to_string(conn.Slots->limit()) +
                 " connections to the server at once");
  Database base;
  status = LoadDB(conn, names.front(), *run_log, &base);
  base.ID = 1;
  if (!status.ok()) stop(status);
  Database grouped;
  status = cloneBase(conn, base, grouped_name, inputs, *run_log, &grouped);
  if (!status.ok()) stop(status);
  status = baseCheck(conn, grouped, *run_log);
  if (!status.ok()) stop(status);
  summary->merged = 1;

  // Source logs and threads outlive every use: all threads are joined below.
  std::vector<std::unique_ptr<Log>> source_logs;
  std::vector<std::thread> merge_threads;
  ReportQueue reports(1);
  // The last merge to end closes the queue. Not a std::latch: on Windows this
  // compiler's library may miss a latch's wake-up, and its waiter then sleeps
  // forever.
  std::atomic<std::size_t> merges_running(names.size() - 1);
  std::atomic<std::size_t> merged(0);
  // With the base alone no thread is started, so nothing else would close the queue and the loop
  // over the reports would never end.
  if (names.size() == 1) reports.Close();
  for (std::size_t i = 1; i < names.size(); ++i) {
    const std::string& name = names[i];
    const std::int64_t id = static_cast<std::int64_t>(i) + 1;
    source_logs.emplace_back();
    status = Log::OpenLogFile("CONCAT_" + name + ".log", &source_logs.back());
    if (!status.ok()) stop(status);
    run_log->Print("Starting concatenation of " + name + " to " + grouped_name + " with id " +
                   std::to_string(id));
    // The thread gets the Log's own address, because source_logs may move its unique_ptrs when it
    // grows while the Log itself stays in place.
    Log* source_log = source_logs.back().get();
    merge_threads.emplace_back([&conn, &grouped, &reports, &run_log, &merges_running, &merged,
                                name, id, source_log] {
      if (ConcatDB(conn, grouped, name, id, reports, *source_log, *run_log)) ++merged;
      // fetch_sub answers the value before the subtraction, so 1 marks the last merge. Failed
      // merges count down too, after their report has been put.
      if (merges_running.fetch_sub(1) == 1) reports.Close();
    });
  }

  // A merge only reads its source, so a failed source has nothing to revert.
  std::set<std::string> failed;
  while (std::optional<CatchError> report = reports.Take()) {
    if (report->err.ok()) continue;
    const std::string& source_name = report->error_db.Name;
    run_log->Print(source_name + " failed with error: " + report->err.message());
    // Load failures are reported this way as well, so LoadDB must have set the name and the log in
    // `source` even when it fails.
    report->error_db.Log->Print(source_name + " failed; it was only read, so nothing is reverted");
    summary->failed.emplace_back(source_name, report->err.message());
    failed.insert(source_name);
  }
  for (std::thread& thread : merge_threads) thread.join();
  // Read after the joins, when each thread has added its result. The base is counted already: four
  // sources with one failure give 1 + 2 = 3.
  summary->merged += merged;
  // Tested after the joins, so no merge is still writing when the run is ended.
  if (utils::Interrupted()) stop(Status::Error(utils::InterruptText()));

  status = update_Key(conn, grouped_name, kErrorTable, kErrorIdColumn, Switch::kOn);
  if (!status.ok()) stop(status);
  run_log->Print("added zumekerrorid key back to " + grouped_name);
  run_log->Print("concatenation to " + grouped_name + " finished");

  Status result;
  // A failed save is kept in `result` and not returned at once, so the dropping and the summary
  // still take place.
  if (!inputs.Output.empty()) result = saveGroupedArchive(conn, grouped, inputs.Output, *run_log);
  if (inputs.Drop_loaded) {
    // A source that was not merged holds the only copy of its rows.
    std::vector<std::string> to_drop;
    // The base is among these names and is never in `failed`, so it is dropped too; its rows are
    // in the clone.
    for (const std::string& name : names) {
      if (failed.count(name) == 0) {
        to_drop.push_back(name);
      } else {
        run_log->Print("not dropping database " + name + ": it was not merged");
      }
    }
    status = dropLoadedTables(conn, to_drop, grouped_name, *run_log);
    if (!status.ok()) {
      run_log->Print(status.message());
      std::printf("%s\n", status.message().c_str());
      result = status;
    }
  }
  // Sources that failed appear in this summary but do not turn the result into an error.
  report_summary();
  return result;
}

}  // namespace sql_connect
