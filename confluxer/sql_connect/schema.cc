/*
 * Reads the structure of a database into nested maps and compares two such snapshots. LoadDB lists
 * the tables and calls getColumnData for each, which collects the indexes through getKey and then
 * completes every column through getDefault and getSize. FirstDifference walks two finished
 * snapshots in step, from tables down to the fields of columns and index entries, and returns at
 * the first mismatch. Errors travel upwards as a Status, except in getKey, which has no result to
 * return and reports its failures itself.
 */
#include "confluxer/sql_connect/schema.h"

#include <iostream>

#include "common/find_or_null.h"
#include "confluxer/sql_connect/sql_text.h"
#include "confluxer/utils/interrupt.h"

namespace sql_connect {

using utils::Status;

// Reads KeyColumnOrder because the inner map of Keys is sorted by column name: an index over (b,
// a) must come back as "b,a".
std::string Table::JoinedKeyColumns(const std::string& key_name) const {
  const std::vector<std::string>* columns = common::FindOrNull(KeyColumnOrder, key_name);
  if (columns == nullptr) return "";
  std::string joined;
  for (const std::string& column : *columns) {
    if (!joined.empty()) joined += ',';
    joined += column;
  }
  return joined;
}

bool Table::KeyHasColumn(const std::string& key_name, const std::string& col_name) const {
  const auto* columns = common::FindOrNull(Keys, key_name);
  return columns != nullptr && columns->count(col_name) != 0;
}

const Column* Table::FindColumn(const std::string& name) const {
  return common::FindOrNull(Columns, name);
}

namespace {

const char* YesNo(bool value) { return value ? "yes" : "no"; }

// "what differs (x in a, y in b)".
std::string Differs(const std::string& what, const std::string& mine, const std::string& theirs,
                    const std::string& a, const std::string& b) {
  return what + " differs (" + mine + " in " + a + ", " + theirs + " in " + b + ")";
}

// The first key of `mine` missing from `theirs` or the other way round, as
// "<kind> <name> is only in <database>"; empty when both have the same keys.
template <typename Map>
std::string OnlyInOne(const Map& mine, const Map& theirs, const std::string& kind,
                      const std::string& a, const std::string& b) {
  // Walks both maps in parallel, which works because they are sorted the same way. With a, c in
  // `mine` and a, b, c in `theirs`, the a's match and both iterators advance; then b < c shows
  // that b is only in `theirs`.
  auto i = mine.begin();
  auto j = theirs.begin();
  while (i != mine.end() || j != theirs.end()) {
    if (j == theirs.end() || (i != mine.end() && i->first < j->first)) {
      return kind + " " + i->first + " is only in " + a;
    }
    if (i == mine.end() || j->first < i->first) return kind + " " + j->first + " is only in " + b;
    ++i;
    ++j;
  }
  return "";
}

// "int(10) unsigned", as the column was declared.
std::string TypeText(const Column& column) {
  return column.Type + (column.Size.empty() ? "" : "(" + column.Size + ")") +
         (column.Unsigned ? " unsigned" : "");
}

// Compares two columns already paired by name, so Name itself is not looked at. Only the first
// differing field is reported; position comes first.
std::string ColumnDifference(const Column& x, const Column& y, const std::string& a,
                             const std::string& b) {
  if (x.Order != y.Order) {
    return Differs("position", std::to_string(x.Order), std::to_string(y.Order), a, b);
  }
  if (x.Type != y.Type || x.Size != y.Size || x.Unsigned != y.Unsigned) {
    return Differs("type", TypeText(x), TypeText(y), a, b);
  }
  if (x.Nullable != y.Nullable) return Differs("nullable", YesNo(x.Nullable), YesNo(y.Nullable), a, b);
  if (x.Default != y.Default) return Differs("default", x.Default, y.Default, a, b);
  if (x.AutoIncrement != y.AutoIncrement) {
    return Differs("auto_increment", YesNo(x.AutoIncrement), YesNo(y.AutoIncrement), a, b);
  }
  return "";
}

std::string TableDifference(const Table& x, const Table& y, const std::string& a,
                            const std::string& b) {
  const std::string prefix = "table " + x.Name;
  // Must run before the loop below: once it finds nothing, both tables have the same column names
  // and y.Columns.at(name) cannot throw. The index checks further down rely on the same order,
  // first for index names and then for the columns of each index.
  std::string found = OnlyInOne(x.Columns, y.Columns, "column", a, b);
  if (!found.empty()) return prefix + ": " + found;
  for (const auto& [name, column] : x.Columns) {
    found = ColumnDifference(column, y.Columns.at(name), a, b);
    if (!found.empty()) return prefix + ", column " + name + ": " + found;
  }
  found = OnlyInOne(x.Keys, y.Keys, "index", a, b);
  if (!found.empty()) return prefix + ": " + found;
  for (const auto& [index, columns] : x.Keys) {
    const auto& other = y.Keys.at(index);
    found = OnlyInOne(columns, other, "column", a, b);
    if (!found.empty()) return prefix + ", index " + index + ": " + found;
    for (const auto& [column, key] : columns) {
      // Key_name and Col_name are the map keys and so already equal; only Unique and Index_type
      // are left to compare.
      const Key& theirs = other.at(column);
      if (key.Unique != theirs.Unique) {
        found = Differs("unique", YesNo(key.Unique), YesNo(theirs.Unique), a, b);
      } else if (key.Index_type != theirs.Index_type) {
        found = Differs("index type", key.Index_type, theirs.Index_type, a, b);
      }
      if (!found.empty()) return prefix + ", index " + index + ", column " + column + ": " + found;
    }
  }
  return "";
}

}  // namespace

std::string Database::FirstDifference(const Database& comp) const {
  // Equal table names are established here, so comp.Schema.at(name) below always finds its table.
  std::string found = OnlyInOne(Schema, comp.Schema, "table", Name, comp.Name);
  if (!found.empty()) return found;
  for (const auto& [name, table] : Schema) {
    found = TableDifference(table, comp.Schema.at(name), Name, comp.Name);
    if (!found.empty()) return found;
  }
  return "";
}

void SplitColumnType(const std::string& column_type, Column* column) {
  const std::size_t space = column_type.find(' ');
  // Without a space `space` is npos, and substr then takes the whole text.
  const std::string first = column_type.substr(0, space);
  column->Unsigned = space != std::string::npos;
  const std::size_t open = first.find('(');
  // A type such as "text" ends here with Size untouched, so a caller that reuses a Column keeps
  // the old Size.
  if (open == std::string::npos) {
    column->Type = first;
    return;
  }
  column->Type = first.substr(0, open);
  const std::size_t next_open = first.find('(', open + 1);
  // For "decimal(10,2) unsigned", `first` is "decimal(10,2)" and `open` is 7; the text from
  // position 8 is "10,2)", and removing the parenthesis leaves "10,2".
  std::string size = first.substr(open + 1, next_open == std::string::npos
                                                ? std::string::npos
                                                : next_open - open - 1);
  std::erase(size, ')');
  column->Size = size;
}

// Collects the values in locals and touches `column` only once the query's outcome is known. If no
// row matches, both texts stay empty, which gives "NULL" and no auto_increment.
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
          // COLUMN_DEFAULT is NULL for a column without a default; it passes through here as empty
          // text and becomes "NULL" below.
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
  // Searches instead of comparing, because EXTRA can hold other words as well.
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
  // Emptying the column also drops what getDefault had filled in before, so no half-described
  // column remains.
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
      // Checked before any value is read, since the fixed positions below hold only for these two
      // layouts. The test sits inside the loop, so a table without indexes, which yields no rows,
      // passes.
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
      // Column 1 is Non_unique, so "0" marks a unique index.
      key.Unique = rows.Text(1) == "0";
      key.Index_type = rows.Text(10);
      // The server sends one row per index column. A primary key over (id, run) therefore adds two
      // entries to Keys["PRIMARY"] and two names to KeyColumnOrder["PRIMARY"]; the latter is right
      // only as long as the rows of an index arrive in index order.
      result->Keys[key.Key_name][key.Col_name] = key;
      result->KeyColumnOrder[key.Key_name].push_back(key.Col_name);
    }
    return Status();
  });
  // Once the run is interrupted every statement fails; the caller's next
  // statement reports that, and the flow ends the run with its own message.
  if (!status.ok() && !utils::Interrupted()) {
    std::cout << status.message() << std::endl;
    log.Fatal(status.message());
  }
}

Status getColumnData(Connect& conn, const std::string& db_name, const std::string& table,
                     utils::Log& log, Table* result) {
  *result = Table();
  // Filled separately and moved into `result` at the very end, so a failure on the way leaves
  // `result` empty instead of partly read.
  Table read;
  getKey(conn, db_name, table, log, &read);
  std::vector<sqlclient::ColumnInfo> described;
  // Only the result's column descriptions are used and no row is fetched, so an empty table works
  // too. They are copied out so that the queries for each column can run after this one has
  // finished.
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
    // Positions count from 0 in SELECT * order, so two tables with the same columns in a different
    // order compare as different.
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
  // Name and Log are set before the first query, so that even a snapshot whose reading fails can
  // be reported under its name and to its log.
  db->Name = db_name;
  db->Log = &log;
  std::vector<std::string> tables;
  // Stays true unless the row callback is entered, which tells a statement that failed outright
  // from one whose rows could not be read.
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
    // Stored before the status is checked: a table that fails appears in Schema with an empty
    // entry, and the tables before it stay complete.
    db->Schema[name] = table;
    if (!status.ok()) {
      log.Print("error retrieving schema information from table " + name);
      return status;
    }
  }
  return Status();
}

}  // namespace sql_connect
