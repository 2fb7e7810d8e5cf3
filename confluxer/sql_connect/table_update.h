#ifndef CONFLUXER_SQL_CONNECT_TABLE_UPDATE_H_
#define CONFLUXER_SQL_CONNECT_TABLE_UPDATE_H_

#include <cstdint>
#include <optional>
#include <string>

#include "confluxer/sql_connect/connect.h"
#include "confluxer/sql_connect/schema.h"
#include "confluxer/utils/log.h"
#include "confluxer/utils/status.h"

namespace sql_connect {

// Table-level steps that carry one source database into the grouped
// database. They run on the caller's thread, change nothing in the snapshots
// and return the first failing statement's error; nothing is retried.
// Concurrent calls for different sources are safe: a source's tables are only
// touched by its own caller.

inline constexpr char kRunIdColumn[] = "ZUMEKRunID";
inline constexpr char kPrimaryKey[] = "PRIMARY";
inline constexpr char kCountyTable[] = "translate_county";
inline constexpr char kEventLogTable[] = "zumekeventlog";
inline constexpr char kErrorTable[] = "zumekerror";
inline constexpr char kErrorIdColumn[] = "ZUMEKErrorID";

enum class Switch { kOn, kOff };

// Copies every table of `from_db` but zumekeventlog into `to_db`. Rows of
// tables with a ZUMEKRunID column (all but translate_county) arrive with
// from_db.ID as their run number, applied in the copying SELECT itself; after
// zumekerror is copied the grouped ZUMEKErrorIDs are renumbered. The source
// is only read: no key, column or row of it is changed, so a failure or an
// interruption at any point leaves it as it was. Messages go to `log`.
utils::Status updateTable(Connect& conn, const Database& from_db, const Database& to_db,
                          utils::Log& log);

// INSERT IGNORE INTO into_db.t (columns) SELECT columns FROM from_db.t; with
// a `run_id`, the ZUMEKRunID column is selected as that number.
utils::Status insertTable(Connect& conn, const Database& into_db, const Database& from_db,
                          const Table& table, std::optional<std::int64_t> run_id);

// UPDATE IGNORE db.t SET col = value, every row.
utils::Status updateColumn(Connect& conn, const std::string& db_name, const std::string& table_name,
                           const std::string& col_name, std::int64_t value);

// ALTER TABLE db.t MODIFY col, re-declared from `col`, with AUTO_INCREMENT
// for kOn and without for kOff.
utils::Status update_AutoInc(Connect& conn, const std::string& db_name, const Column& col,
                             const std::string& table_name, Switch on_off);

// kOn: ALTER TABLE db.t ADD PRIMARY KEY over the comma-separated columns of
// `col_names`, in that order. kOff: ALTER TABLE db.t DROP PRIMARY KEY.
utils::Status update_Key(Connect& conn, const std::string& db_name, const std::string& table_name,
                         const std::string& col_names, Switch on_off);

// Numbers the rows of db.zumekerror 1, 2, 3 ... in the server's update
// order, holding one connection for the two statements.
utils::Status renumberErrors(Connect& conn, const std::string& db_name);

// CHECK TABLE and then REPAIR TABLE for every table of `db`; check results
// other than "status"/"OK" are logged as Msg_type followed by Msg_text. Both
// write to the table files (a check stamps the index file), so this is for
// the grouped database only, never for a source.
utils::Status Repair(Connect& conn, const Database& db, utils::Log& log);

// The statement texts, exposed so that their exact form can be checked.
std::string AutoIncStatement(const std::string& db_name, const Column& col,
                             const std::string& table_name, Switch on_off);
std::string KeyStatement(const std::string& db_name, const std::string& table_name,
                         const std::string& col_names, Switch on_off);
std::string InsertStatement(const std::string& into_db, const std::string& from_db,
                            const Table& table, std::optional<std::int64_t> run_id);

}  // namespace sql_connect

#endif  // CONFLUXER_SQL_CONNECT_TABLE_UPDATE_H_
