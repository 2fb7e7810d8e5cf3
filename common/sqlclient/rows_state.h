#ifndef COMMON_SQLCLIENT_ROWS_STATE_H_
#define COMMON_SQLCLIENT_ROWS_STATE_H_

// Internal to the client layer: how a Rows reads from the client library.

#include <mysql.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/sqlclient/rows.h"

namespace sqlclient {

// One column of a prepared statement's current row, bound as the widest C
// type of its kind: integers as 64 bits, DOUBLE as double, the rest as bytes.
// FLOAT and DECIMAL arrive as the text the server itself shows for them, so a
// FLOAT holding 0.1 reads as the double 0.1, not as the float's exact value.
struct BoundCell {
  enum class Kind { kInt, kDouble, kBytes } kind = Kind::kBytes;
  bool is_unsigned = false;
  std::int64_t int_value = 0;
  double double_value = 0;
  std::vector<char> bytes = std::vector<char>(64);
  unsigned long length = 0;
  my_bool is_null = 0;
  my_bool error = 0;
};

struct RowsState {
  MYSQL* connection = nullptr;
  bool* connection_healthy = nullptr;
  std::vector<ColumnInfo> columns;

  // Prepared statement (binary protocol).
  MYSQL_STMT* statement = nullptr;
  std::vector<BoundCell> cells;
  std::vector<MYSQL_BIND> binds;

  // Plain text protocol.
  MYSQL_RES* result = nullptr;
  MYSQL_ROW row = nullptr;
  unsigned long* lengths = nullptr;

  ~RowsState();
  void BindResultColumns();
  bool Next();
  [[noreturn]] void Fail(const char* message, unsigned code);
};

void DescribeColumns(MYSQL_RES* metadata, std::vector<ColumnInfo>& columns);

}  // namespace sqlclient

#endif  // COMMON_SQLCLIENT_ROWS_STATE_H_
