#ifndef CONFLUXER_SQL_CONNECT_SCHEMA_H_
#define CONFLUXER_SQL_CONNECT_SCHEMA_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "confluxer/sql_connect/connect.h"
#include "confluxer/utils/log.h"
#include "confluxer/utils/status.h"

namespace sql_connect {

// Schema snapshot of one database, read once and then only read (by several
// threads at a time); only ID is set after reading. Maps are keyed by the
// names exactly as the server reports them.

struct Column {
  std::string Name;
  std::int64_t Order = 0;  // position in the table, from 0
  std::string Type;        // type name without size: int, varchar
  std::string Size;        // between the parentheses: 11, 10,2; empty if none
  bool Unsigned = false;
  bool Nullable = false;
  std::string Default;     // as the server reports it, or "NULL"
  bool AutoIncrement = false;

  bool operator==(const Column&) const = default;
};

struct Key {
  std::string Key_name;    // the index; the primary key is "PRIMARY"
  std::string Col_name;    // one column of the index
  bool Unique = false;
  std::string Index_type;  // BTREE, HASH, ...

  bool operator==(const Key&) const = default;
};

struct Table {
  std::string Name;
  std::map<std::string, Column> Columns;
  std::map<std::string, std::map<std::string, Key>> Keys;  // index -> column -> Key
  // Columns of each index in index order; used to rebuild a key the way it
  // was, not part of the comparison.
  std::map<std::string, std::vector<std::string>> KeyColumnOrder;

  // The columns of index `key_name` in index order, joined by ","; empty when
  // the index does not exist.
  std::string JoinedKeyColumns(const std::string& key_name) const;
  // True when index `key_name` has the column `col_name`.
  bool KeyHasColumn(const std::string& key_name, const std::string& col_name) const;
  // The column named `name`, or nullptr.
  const Column* FindColumn(const std::string& name) const;
};

struct Database {
  std::string Name;
  std::int64_t ID = 0;  // run number in the grouped database
  std::map<std::string, Table> Schema;
  utils::Log* Log = nullptr;  // receives messages about this database; not owned

  // True when both have the same tables and, table by table, equal columns
  // (every field) and indexes (every field of every Key).
  bool Check_compability(const Database& comp) const { return FirstDifference(comp).empty(); }

  // The first difference between this snapshot and `comp`, tables, columns
  // and indexes in name order, naming the table and the column or index
  // ("table t, column c: nullable differs (yes in a, no in b)"); empty when
  // Check_compability(comp).
  std::string FirstDifference(const Database& comp) const;
};

// Reads the snapshot of database `db_name` (ID 0, Log `log`). On failure the
// snapshot holds what was read so far. A failure to read a table's indexes
// ends the process (see getKey).
utils::Status LoadDB(Connect& conn, const std::string& db_name, utils::Log& log, Database* db);

// Reads one table: its indexes, then its columns from the description of a
// one-row SELECT, each completed by getDefault and getSize.
utils::Status getColumnData(Connect& conn, const std::string& db_name, const std::string& table,
                            utils::Log& log, Table* result);

// Reads the indexes of one table from SHOW INDEX (13 or 14 result columns).
// Any failure prints the error on standard output and ends the process
// through log.Fatal: a snapshot without its keys cannot be merged safely.
// After an interruption a failure only returns: the caller's next statement
// fails with the interruption, which the flow reports.
void getKey(Connect& conn, const std::string& db_name, const std::string& table, utils::Log& log,
            Table* result);

// Fills Default ("NULL" when the server reports none or an empty text) and
// AutoIncrement of `column`. On failure `column` is emptied.
utils::Status getDefault(Connect& conn, const std::string& db_name, const std::string& table,
                         const std::string& col_name, Column* column);

// Fills Type, Size and Unsigned of `column` from its COLUMN_TYPE text
// ("decimal(10,2) unsigned" -> decimal, 10,2, true). On failure `column` is
// emptied.
utils::Status getSize(Connect& conn, const std::string& db_name, const std::string& table,
                      const std::string& col_name, Column* column);

// Splits a COLUMN_TYPE text into `column`'s Type, Size and Unsigned; Size is
// left alone when the type has no parentheses.
void SplitColumnType(const std::string& column_type, Column* column);

}  // namespace sql_connect

#endif  // CONFLUXER_SQL_CONNECT_SCHEMA_H_
