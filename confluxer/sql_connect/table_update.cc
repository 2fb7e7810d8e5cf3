/*
 * Composes the SQL that appends one source database to the grouped one and runs it, along with the
 * key, AUTO_INCREMENT and repair statements around that copy. updateTable walks the source's
 * schema and hands its tables to copyTable, which settles the run number, copies through
 * insertTable and renumbers the error ids after zumekerror. The statement texts come from separate
 * functions that need no connection. The first failed status ends a walk, and nothing here undoes
 * the tables already copied.
 */
#include "confluxer/sql_connect/table_update.h"

#include <algorithm>
#include <vector>

#include "confluxer/sql_connect/sql_text.h"

namespace sql_connect {

using utils::Status;

namespace {

// Table's columns in table order.
std::vector<const Column*> OrderedColumns(const Table& table) {
  std::vector<const Column*> columns;
  for (const auto& entry : table.Columns) columns.push_back(&entry.second);
  std::sort(columns.begin(), columns.end(),
            [](const Column* a, const Column* b) { return a->Order < b->Order; });
  return columns;
}

Status copyTable(Connect& conn, const Database& from_db, const Database& to_db, utils::Log& log,
                 const Table& t) {
  const std::string& name = t.Name;
  const Column* col = t.FindColumn(kRunIdColumn);
  std::optional<std::int64_t> run_id;
  // Without a run number InsertStatement selects the column itself, so translate_county keeps the
  // source's numbers although it has the column.
  if (name != kCountyTable && col != nullptr) {
    run_id = from_db.ID;
    // No UPDATE follows this message; the number goes in through the SELECT of the insert below.
    log.Print("updating " + col->Name + " in " + name + " to " + std::to_string(from_db.ID));
  }
  log.Print("inserting " + from_db.Name + "." + name + " into " + to_db.Name);
  Status status = insertTable(conn, to_db, from_db, t, run_id);
  if (!status.ok()) return status;
  // Has to come after the insert, because it numbers the whole grouped table and would otherwise
  // miss the rows just added.
  if (name == kErrorTable) {
    log.Print("updating zumekerrorids");
    return renumberErrors(conn, to_db.Name);
  }
  return Status();
}

}  // namespace

std::string AutoIncStatement(const std::string& db_name, const Column& col,
                             const std::string& table_name, Switch on_off) {
  // MODIFY replaces the whole column definition, so whatever is not restated here is lost. A
  // smallint of size 5, unsigned and not nullable, becomes smallint(5) UNSIGNED NOT NULL
  // AUTO_INCREMENT for kOn.
  std::string sql = "ALTER TABLE " + QualifiedName(db_name, table_name) + " MODIFY " +
                    QuoteName(col.Name) + " " + col.Type + "(" + col.Size + ")";
  if (col.Unsigned) sql += " UNSIGNED";
  sql += col.Nullable ? " DEFAULT " + col.Default : std::string(" NOT NULL");
  if (on_off == Switch::kOn) sql += " AUTO_INCREMENT";
  return sql;
}

std::string KeyStatement(const std::string& db_name, const std::string& table_name,
                         const std::string& col_names, Switch on_off) {
  std::string sql = "ALTER TABLE " + QualifiedName(db_name, table_name);
  if (on_off == Switch::kOff) return sql + " DROP PRIMARY KEY";
  sql += " ADD PRIMARY KEY (";
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = col_names.find(',', start);
    // Names are quoted one by one, since quoting "a,b" as a whole would name a single column. At
    // the last name comma is npos, and the oversized count makes substr run to the end.
    sql += QuoteName(std::string_view(col_names).substr(start, comma - start));
    if (comma == std::string::npos) break;
    sql += ',';
    start = comma + 1;
  }
  return sql + ")";
}

std::string InsertStatement(const std::string& into_db, const std::string& from_db,
                            const Table& table, std::optional<std::int64_t> run_id) {
  std::string columns;
  std::string selected;
  for (const Column* column : OrderedColumns(table)) {
    if (!columns.empty()) {
      columns += ',';
      selected += ',';
    }
    const std::string quoted = QuoteName(column->Name);
    columns += quoted;
    // Both lists grow in step, so the number lands under its own column: with run_id 2,
    // (ZUMEKRunID,yearID) is filled from SELECT 2,yearID.
    selected += run_id.has_value() && column->Name == kRunIdColumn ? std::to_string(*run_id)
                                                                    : quoted;
  }
  // IGNORE skips rows that collide on a unique key, where a plain INSERT would fail.
  return "INSERT IGNORE INTO " + QualifiedName(into_db, table.Name) + " (" + columns +
         ") SELECT " + selected + " FROM " + QualifiedName(from_db, table.Name);
}

Status update_AutoInc(Connect& conn, const std::string& db_name, const Column& col,
                      const std::string& table_name, Switch on_off) {
  return SQLExec(conn, AutoIncStatement(db_name, col, table_name, on_off));
}

Status update_Key(Connect& conn, const std::string& db_name, const std::string& table_name,
                  const std::string& col_names, Switch on_off) {
  return SQLExec(conn, KeyStatement(db_name, table_name, col_names, on_off));
}

Status updateColumn(Connect& conn, const std::string& db_name, const std::string& table_name,
                    const std::string& col_name, std::int64_t value) {
  return SQLExec(conn, "UPDATE IGNORE " + QualifiedName(db_name, table_name) + " SET " +
                           QuoteName(col_name) + " = " + std::to_string(value));
}

Status insertTable(Connect& conn, const Database& into_db, const Database& from_db,
                   const Table& table, std::optional<std::int64_t> run_id) {
  return SQLExec(conn, InsertStatement(into_db.Name, from_db.Name, table, run_id));
}

Status renumberErrors(Connect& conn, const std::string& db_name) {
  // @n belongs to the server session, so both statements need the same connection. There is no
  // IGNORE, so with a unique key on the column a number still held by a later row would fail the
  // update.
  return ExecPair(conn, "SET @n := 0;",
                  "UPDATE " + QualifiedName(db_name, kErrorTable) + " SET " +
                      QuoteName(kErrorIdColumn) + " = @n := @n + 1;");
}

Status updateTable(Connect& conn, const Database& from_db, const Database& to_db,
                   utils::Log& log) {
  for (const auto& [name, table] : from_db.Schema) {
    if (name == kEventLogTable) continue;
    Status status = copyTable(conn, from_db, to_db, log, table);
    if (!status.ok()) return status;
  }
  return Status();
}

Status Repair(Connect& conn, const Database& db, utils::Log& log) {
  for (const auto& entry : db.Schema) {
    const std::string table = QualifiedName(db.Name, entry.first);
    Status status = RunQuery(conn, "CHECK TABLE " + table, {}, [&log](sqlclient::Rows& rows) {
      while (rows.Next()) {
        // CHECK TABLE returns Table, Op, Msg_type and Msg_text, and columns count from 0 here.
        const std::string type = rows.Text(2);
        const std::string text = rows.Text(3);
        if (type != "status" || text != "OK") log.Print(type + text);
      }
      return Status();
    });
    if (!status.ok()) return status;
    status = SQLExec(conn, "REPAIR TABLE " + table);
    if (!status.ok()) return status;
  }
  return Status();
}

}  // namespace sql_connect
