#ifndef CONFLUXER_SQL_CONNECT_MERGE_H_
#define CONFLUXER_SQL_CONNECT_MERGE_H_

#include <cstdint>
#include <string>

#include "common/bounded_queue.h"
#include "confluxer/sql_connect/connect.h"
#include "confluxer/sql_connect/inputs.h"
#include "confluxer/sql_connect/run_summary.h"
#include "confluxer/sql_connect/schema.h"
#include "confluxer/utils/log.h"
#include "confluxer/utils/status.h"

namespace sql_connect {

// The failure report of one source: its snapshot (as far as it was read,
// with its name, run number and log) and the error.
struct CatchError {
  Database error_db;
  utils::Status err;
};

// Merge threads hand their reports to the main thread through this queue.
using ReportQueue = common::BoundedQueue<CatchError>;

// The whole merge on the main thread: settles the sorted source list, clones
// the first source (the base, run number 1) under the grouped name, merges
// every further source i (run number i + 1) on a thread of its own, logs
// the sources whose merge failed, gives the grouped zumekerror its primary
// key back, then archives (-out) and drops the sources (-drop_loaded) as
// asked; sources that were not merged are never dropped. A failing source
// does not stop the others; it is listed in `summary`, which the console
// receives at the end of the run (SummaryLines), also when the run is
// interrupted. Setup failures after the run log is open end the process with
// status 1; other failures are returned. Logs go to "./log/".
utils::Status ConcatDBs(Connect& conn, UserInputs inputs, RunSummary* summary);

// Creates the grouped database `grouped_name` as a copy of `base`,
// replacing an existing one; `grouped` receives its snapshot (run number 1,
// log `log`).
utils::Status cloneBase(Connect& conn, const Database& base, const std::string& grouped_name,
                        UserInputs& inputs, utils::Log& log, Database* grouped);

// Creates database `new_name` (dropping an existing one when `drop` is set)
// and copies every table of `base` into it, structure and rows. With
// `verbose` each table's creation statement is logged.
utils::Status DeepClone(Connect& conn, const Database& base, const std::string& new_name,
                        bool verbose, bool drop, utils::Log& log);

// Prepares the grouped database before any source arrives: check and
// repair, drop the primary key of zumekerror, and set ZUMEKRunID to 1 where
// the base had another run number.
utils::Status baseCheck(Connect& conn, const Database& grouped, utils::Log& log);

// Merges the source `from_db_name` with run number `id` into `to_db`; runs
// on a merge thread. The source is only read, not even checked or repaired:
// a table the server cannot read fails the source. Puts one report into
// `reports` and answers false when it fails; answers true when the source
// was merged. `log` is the source's log, `base_log` the run log.
bool ConcatDB(Connect& conn, const Database& to_db, const std::string& from_db_name,
              std::int64_t id, ReportQueue& reports, utils::Log& log, utils::Log& base_log);

}  // namespace sql_connect

#endif  // CONFLUXER_SQL_CONNECT_MERGE_H_
