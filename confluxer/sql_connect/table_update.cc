#include "confluxer/sql_connect/table_update.h"

#include <algorithm>
#include <vector>

#include "confluxer/sql_connect/sql_text.h"

namespace sql_connect {

using utils::Status;

namespace {

// Table's column names in table order, quoted and joined by commas.
std::string ColumnList(const Table& table) {
  std::vector<const Column*> columns;
  for (const auto& entry : table.Columns) columns.push_back(&entry.second);
  std::sort(columns.begin(), columns.end(),
            [](const Column* a, const Column* b) { return a->Order < b->Order; });
  std::string list;
  for (const Column* column : columns) {
    if (!list.empty()) list += ',';
    list += QuoteName(column->Name);
  }
  return list;
}

Status prepareAndCopy(Connect& conn, const Database& from_db, const Database& to_db,
                      utils::Log& log, const Table& t) {
  const std::string& name = t.Name;
  const Column* col = t.FindColumn(kRunIdColumn);
  if (name != kCountyTable && col != nullptr) {
    if (col->AutoIncrement) {
      Status status = update_AutoInc(conn, from_db.Name, *col, name, Switch::kOff);
      log.Print("auto_increment off for " + col->Name + " in " + name);
      if (!status.ok()) {
        update_AutoInc(conn, from_db.Name, *col, name, Switch::kOn);
        return status;
      }
    }
    if (t.KeyHasColumn(kPrimaryKey, kRunIdColumn)) {
      log.Print(std::string("found zumekrunid as a primary key in ") + name);
      Status status = update_Key(conn, from_db.Name, name, kRunIdColumn, Switch::kOff);
      log.Print("dropping primary keys for " + name);
      if (!status.ok()) {
        update_Key(conn, from_db.Name, name, kRunIdColumn, Switch::kOn);
        return status;
      }
    }
    log.Print("updating " + col->Name + " in " + name + " to " + std::to_string(from_db.ID));
    Status status = updateColumn(conn, from_db.Name, name, kRunIdColumn, from_db.ID);
    if (!status.ok()) return status;
  }
  log.Print("inserting " + from_db.Name + "." + name + " into " + to_db.Name);
  Status status = insertTable(conn, to_db, from_db, t);
  if (!status.ok()) return status;
  if (name == kErrorTable) {
    log.Print("updating zumekerrorids");
    return renumberErrors(conn, to_db.Name);
  }
  return Status();
}

Status restoreKeys(Connect& conn, const Database& from_db, utils::Log& log, const Table& t,
                   const Column& col) {
  const std::string& name = t.Name;
  if (t.KeyHasColumn(kPrimaryKey, kRunIdColumn)) {
    log.Print("primary key(s) found for " + name);
    const std::string names = t.JoinedKeyColumns(kPrimaryKey);
    Status status = update_Key(conn, from_db.Name, name, names, Switch::kOn);
    log.Print("added (" + names + ") key(s) back to table " + name);
    if (!status.ok()) return status;
  }
  if (col.AutoIncrement) {
    Status status = update_AutoInc(conn, from_db.Name, col, name, Switch::kOn);
    log.Print("added auto_increment back to " + col.Name + " in " + name);
    if (!status.ok()) return status;
  }
  return Status();
}

Status repairKeys(Connect& conn, const Database& from_db, utils::Log& log, const Table& reference,
                  const Column& col) {
  const std::string& name = reference.Name;
  if (reference.KeyHasColumn(kPrimaryKey, kRunIdColumn)) {
    const std::string names = reference.JoinedKeyColumns(kPrimaryKey);
    log.Print("primary key(s): " + names + " found for table " + name + " in " + from_db.Name);
    Status status = update_Key(conn, from_db.Name, name, names, Switch::kOn);
    if (!status.ok()) {
      log.Print("error repairing keys for DB " + from_db.Name);
      return status;
    }
    log.Print("added (" + names + ") key(s) back to table " + name);
  }
  if (col.AutoIncrement) {
    Status status = update_AutoInc(conn, from_db.Name, col, name, Switch::kOn);
    if (!status.ok()) return status;
    log.Print("added auto_increment back to " + col.Name + " in " + name);
  }
  return Status();
}

}  // namespace

std::string AutoIncStatement(const std::string& db_name, const Column& col,
                             const std::string& table_name, Switch on_off) {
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
    sql += QuoteName(std::string_view(col_names).substr(start, comma - start));
    if (comma == std::string::npos) break;
    sql += ',';
    start = comma + 1;
  }
  return sql + ")";
}

std::string InsertStatement(const std::string& into_db, const std::string& from_db,
                            const Table& table) {
  const std::string columns = ColumnList(table);
  return "INSERT IGNORE INTO " + QualifiedName(into_db, table.Name) + " (" + columns +
         ") SELECT " + columns + " FROM " + QualifiedName(from_db, table.Name);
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
                   const Table& table) {
  return SQLExec(conn, InsertStatement(into_db.Name, from_db.Name, table));
}

Status renumberErrors(Connect& conn, const std::string& db_name) {
  return ExecPair(conn, "SET @n := 0;",
                  "UPDATE " + QualifiedName(db_name, kErrorTable) + " SET " +
                      QuoteName(kErrorIdColumn) + " = @n := @n + 1;");
}

Status updateTable(Connect& conn, const Database& from_db, const Database& to_db, utils::Log& log,
                   UpdateMode mode) {
  const Database& walked = mode == UpdateMode::kRepair ? to_db : from_db;
  for (const auto& [name, table] : walked.Schema) {
    if (name == kEventLogTable) continue;
    Status status;
    if (mode == UpdateMode::kOff) {
      status = prepareAndCopy(conn, from_db, to_db, log, table);
    } else if (const Column* col = table.FindColumn(kRunIdColumn)) {
      status = mode == UpdateMode::kOn ? restoreKeys(conn, from_db, log, table, *col)
                                       : repairKeys(conn, from_db, log, table, *col);
    }
    if (!status.ok()) return status;
  }
  return Status();
}

Status Repair(Connect& conn, const Database& db, utils::Log& log) {
  for (const auto& entry : db.Schema) {
    const std::string table = QualifiedName(db.Name, entry.first);
    Status status = RunQuery(conn, "CHECK TABLE " + table, {}, [&log](sqlclient::Rows& rows) {
      while (rows.Next()) {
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
