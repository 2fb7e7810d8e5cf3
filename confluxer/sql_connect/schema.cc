#include "confluxer/sql_connect/schema.h"

#include <iostream>

#include "confluxer/sql_connect/sql_text.h"
#include "confluxer/utils/interrupt.h"

namespace sql_connect {

using utils::Status;

std::string Table::JoinedKeyColumns(const std::string& key_name) const {
  const auto found = KeyColumnOrder.find(key_name);
  if (found == KeyColumnOrder.end()) return "";
  std::string joined;
  for (const std::string& column : found->second) {
    if (!joined.empty()) joined += ',';
    joined += column;
  }
  return joined;
}

bool Table::KeyHasColumn(const std::string& key_name, const std::string& col_name) const {
  const auto found = Keys.find(key_name);
  return found != Keys.end() && found->second.count(col_name) != 0;
}

const Column* Table::FindColumn(const std::string& name) const {
  const auto found = Columns.find(name);
  return found == Columns.end() ? nullptr : &found->second;
}

bool Database::Check_compability(const Database& comp) const {
  if (Schema.size() != comp.Schema.size()) return false;
  for (const auto& [name, table] : Schema) {
    const auto other = comp.Schema.find(name);
    if (other == comp.Schema.end()) return false;
    if (table.Name != other->second.Name || table.Columns != other->second.Columns ||
        table.Keys != other->second.Keys) {
      return false;
    }
  }
  return true;
}

void SplitColumnType(const std::string& column_type, Column* column) {
  const std::size_t space = column_type.find(' ');
  const std::string first = column_type.substr(0, space);
  column->Unsigned = space != std::string::npos;
  const std::size_t open = first.find('(');
  if (open == std::string::npos) {
    column->Type = first;
    return;
  }
  column->Type = first.substr(0, open);
  const std::size_t next_open = first.find('(', open + 1);
  std::string size = first.substr(open + 1, next_open == std::string::npos
                                                ? std::string::npos
                                                : next_open - open - 1);
  std::erase(size, ')');
  column->Size = size;
}

Status getDefault(Connect& conn, const std::string& db_name, const std::string& table,
                  const std::string& col_name, Column* column) {
  std::string default_text;
  std::string extra;
  Status status = RunQuery(
      conn,
      "SELECT COLUMN_NAME, COLUMN_DEFAULT, EXTRA FROM information_schema.columns "
      "WHERE table_name = ? AND COLUMN_NAME = ? AND TABLE_SCHEMA = ?",
      {table, col_name, db_name}, [&](sqlclient::Rows& rows) {
        while (rows.Next()) {
          default_text = rows.NullableText(1).value_or("");
          extra = rows.Text(2);
        }
        return Status();
      });
  if (!status.ok()) {
    *column = Column();
    return status;
  }
  column->Default = default_text.empty() ? "NULL" : default_text;
  column->AutoIncrement = extra.find("auto_increment") != std::string::npos;
  return Status();
}

Status getSize(Connect& conn, const std::string& db_name, const std::string& table,
               const std::string& col_name, Column* column) {
  std::string column_type;
  Status status = RunQuery(
      conn,
      "SELECT COLUMN_NAME, COLUMN_TYPE FROM information_schema.columns "
      "WHERE table_name = ? AND COLUMN_NAME = ? AND TABLE_SCHEMA = ?",
      {table, col_name, db_name}, [&](sqlclient::Rows& rows) {
        while (rows.Next()) column_type = rows.Text(1);
        return Status();
      });
  if (!status.ok()) {
    *column = Column();
    return status;
  }
  SplitColumnType(column_type, column);
  return Status();
}

void getKey(Connect& conn, const std::string& db_name, const std::string& table, utils::Log& log,
            Table* result) {
  const std::string from = QualifiedName(db_name, table);
  Status status = RunQuery(conn, "SHOW INDEX FROM " + from, {}, [&](sqlclient::Rows& rows) {
    const std::size_t count = rows.ColumnCount();
    while (rows.Next()) {
      if (count != 13 && count != 14) {
        return Status::Error("SHOW INDEX FROM " + from + " returned " + std::to_string(count) +
                             " columns, expected 13 or 14");
      }
      // Every column but Cardinality, Sub_part and Packed must be a non-NULL text.
      for (std::size_t i = 0; i < count; ++i) {
        if (i != 6 && i != 7 && i != 8) rows.Text(i);
      }
      Key key;
      key.Key_name = rows.Text(2);
      key.Col_name = rows.Text(4);
      key.Unique = rows.Text(1) == "0";
      key.Index_type = rows.Text(10);
      result->Keys[key.Key_name][key.Col_name] = key;
      result->KeyColumnOrder[key.Key_name].push_back(key.Col_name);
    }
    return Status();
  });
  // Once the run is interrupted every statement fails; the caller's next
  // statement reports that, and the flow ends the run with its own message.
  if (!status.ok() && utils::InterruptSignal() == 0) {
    std::cout << status.message() << std::endl;
    log.Fatal(status.message());
  }
}

Status getColumnData(Connect& conn, const std::string& db_name, const std::string& table,
                     utils::Log& log, Table* result) {
  *result = Table();
  Table read;
  getKey(conn, db_name, table, log, &read);
  std::vector<sqlclient::ColumnInfo> described;
  Status status = RunQuery(conn, "SELECT * FROM " + QualifiedName(db_name, table) + " LIMIT 1", {},
                           [&described](sqlclient::Rows& rows) {
                             for (std::size_t i = 0; i < rows.ColumnCount(); ++i) {
                               described.push_back(rows.Column(i));
                             }
                             return Status();
                           });
  if (!status.ok()) return status;
  for (std::size_t i = 0; i < described.size(); ++i) {
    Column column;
    status = getDefault(conn, db_name, table, described[i].name, &column);
    if (status.ok()) status = getSize(conn, db_name, table, described[i].name, &column);
    if (!status.ok()) return status;
    column.Name = described[i].name;
    column.Order = static_cast<std::int64_t>(i);
    column.Nullable = described[i].nullable;
    read.Columns[column.Name] = column;
  }
  read.Name = table;
  *result = std::move(read);
  return Status();
}

Status LoadDB(Connect& conn, const std::string& db_name, utils::Log& log, Database* db) {
  *db = Database();
  db->Name = db_name;
  db->Log = &log;
  std::vector<std::string> tables;
  bool query_failed = true;
  Status status = RunQuery(conn, "SHOW TABLES FROM " + QuoteName(db_name), {},
                           [&](sqlclient::Rows& rows) {
                             query_failed = false;
                             while (rows.Next()) tables.push_back(rows.Text(0));
                             return Status();
                           });
  if (!status.ok()) {
    log.Print(query_failed ? "error querying tables" : "error scanning tables");
    return status;
  }
  for (const std::string& name : tables) {
    Table table;
    status = getColumnData(conn, db_name, name, log, &table);
    db->Schema[name] = table;
    if (!status.ok()) {
      log.Print("error retrieving schema information from table " + name);
      return status;
    }
  }
  return Status();
}

}  // namespace sql_connect
