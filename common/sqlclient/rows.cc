/*
 * Reads a query's rows one at a time along two paths, chosen by whether `statement` is set. For a
 * prepared statement, BindResultColumns ties a cell to each column and every fetch fills those
 * cells; for plain text, `row` and `lengths` point into the library's current row. Next must have
 * returned true before a value is read, and the next call replaces the values. The getters check
 * for NULL first, then return a binary value or convert the text. A failed fetch marks the
 * connection unhealthy, whereas a NULL or unconvertible value throws and leaves it usable.
 */
#include "common/sqlclient/rows.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>
#include <vector>

#include "common/expform.h"
#include "common/parse_int.h"
#include "common/sqlclient/error.h"
#include "common/sqlclient/rows_state.h"

namespace sqlclient {

namespace {

bool IsIntegerType(enum_field_types type) {
  switch (type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
      return true;
    default:
      return false;
  }
}

// Used to classify columns as numeric. Only DOUBLE is bound in binary; FLOAT is fetched as text.
bool IsFloatingType(enum_field_types type) {
  return type == MYSQL_TYPE_FLOAT || type == MYSQL_TYPE_DOUBLE;
}

[[noreturn]] void ThrowNotANumber(std::string_view text, const ColumnInfo& column) {
  throw Error("column " + column.name + ": \"" + std::string(text) + "\" is not a number");
}

// The server writes no plus sign.
std::int64_t ParseInteger(std::string_view text, const ColumnInfo& column) {
  std::int64_t value = 0;
  // Digits only: a DECIMAL text such as "12.50" is refused, not cut to 12.
  if (common::ParseInt64(text, &value, common::IntSign::kMinusOnly) != common::IntParse::kOk) {
    ThrowNotANumber(text, column);
  }
  return value;
}

double ParseDouble(std::string_view text, const ColumnInfo& column) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so the end must be checked too: "1.5x"
  // gives 1.5 without an error code but leaves "x" unread.
  if (ec != std::errc() || end != text.data() + text.size()) ThrowNotANumber(text, column);
  return value;
}

}  // namespace

void DescribeColumns(MYSQL_RES* metadata, std::vector<ColumnInfo>& columns) {
  const unsigned count = mysql_num_fields(metadata);
  const MYSQL_FIELD* fields = mysql_fetch_fields(metadata);
  columns.resize(count);
  for (unsigned i = 0; i < count; ++i) {
    // The name is copied because the metadata may be freed while the columns are still in use.
    columns[i].name.assign(fields[i].name, fields[i].name_length);
    columns[i].nullable = (fields[i].flags & NOT_NULL_FLAG) == 0;
    columns[i].is_numeric = IsIntegerType(fields[i].type) || IsFloatingType(fields[i].type) ||
                            fields[i].type == MYSQL_TYPE_NEWDECIMAL ||
                            fields[i].type == MYSQL_TYPE_DECIMAL;
  }
}

// At most one of the two is set. Releasing it also disposes of unread rows, so this must happen
// before the connection runs its next statement or closes.
RowsState::~RowsState() {
  if (statement != nullptr) mysql_stmt_close(statement);
  if (result != nullptr) mysql_free_result(result);
}

// Throws on every path. The flag belongs to the Connection, so a failure during Next, long after
// Query returned, still keeps that connection out of the pool.
void RowsState::Fail(const char* message, unsigned code) {
  *connection_healthy = false;
  // A fetch that loses the connection may leave its reason on the connection
  // rather than on the statement.
  if (message == nullptr || *message == '\0') {
    message = mysql_error(connection);
    code = mysql_errno(connection);
  }
  if (*message == '\0') {
    throw Error("reading rows failed and the client library gave no reason (error " +
                    std::to_string(code) + ")",
                code);
  }
  throw Error(message, code);
}

void RowsState::BindResultColumns() {
  MYSQL_RES* metadata = mysql_stmt_result_metadata(statement);
  if (metadata == nullptr) return;  // the statement returns no rows
  DescribeColumns(metadata, columns);
  const MYSQL_FIELD* fields = mysql_fetch_fields(metadata);
  // Cells and binds get their final count here, because the binds hold addresses inside the cells;
  // resizing `cells` later would break them.
  cells.resize(columns.size());
  binds.assign(columns.size(), MYSQL_BIND{});
  for (std::size_t i = 0; i < columns.size(); ++i) {
    BoundCell& cell = cells[i];
    MYSQL_BIND& bind = binds[i];
    if (IsIntegerType(fields[i].type)) {
      cell.kind = BoundCell::Kind::kInt;
      cell.is_unsigned = (fields[i].flags & UNSIGNED_FLAG) != 0;
      // Every integer width is fetched as 64 bits, so one member serves them all. An unsigned
      // value keeps its bit pattern in the signed `int_value`, and `is_unsigned` tells the getters
      // how to read it.
      bind.buffer_type = MYSQL_TYPE_LONGLONG;
      bind.buffer = &cell.int_value;
      bind.is_unsigned = cell.is_unsigned;
    } else if (fields[i].type == MYSQL_TYPE_DOUBLE) {
      cell.kind = BoundCell::Kind::kDouble;
      bind.buffer_type = MYSQL_TYPE_DOUBLE;
      bind.buffer = &cell.double_value;
    } else {
      // Every other type, FLOAT and DECIMAL included, arrives as text in the cell's byte buffer,
      // which Next enlarges when a value does not fit.
      bind.buffer_type = MYSQL_TYPE_STRING;
      bind.buffer = cell.bytes.data();
      bind.buffer_length = cell.bytes.size();
    }
    bind.length = &cell.length;
    bind.is_null = &cell.is_null;
    bind.error = &cell.error;
  }
  // `fields` points into the metadata and must not be used after this.
  mysql_free_result(metadata);
  if (mysql_stmt_bind_result(statement, binds.data()) != 0) {
    Fail(mysql_stmt_error(statement), mysql_stmt_errno(statement));
  }
}

bool RowsState::Next() {
  if (statement != nullptr) {
    // No columns were bound, so the statement returned no result set to fetch from.
    if (columns.empty()) return false;
    const int status = mysql_stmt_fetch(statement);
    if (status == MYSQL_NO_DATA) return false;
    if (status == 1) Fail(mysql_stmt_error(statement), mysql_stmt_errno(statement));
    if (status == MYSQL_DATA_TRUNCATED) {
      // A text longer than its buffer: grow the buffer, fetch that column again
      // and keep the larger buffer bound for the rows to come.
      for (std::size_t i = 0; i < cells.size(); ++i) {
        BoundCell& cell = cells[i];
        // `length` is the value's full size even when only part of it was stored. With a buffer
        // of, say, 64 bytes and a text of 200, `length` is 200 and the buffer grows to 200; a text
        // of 50 is skipped.
        if (cell.kind != BoundCell::Kind::kBytes || cell.is_null || cell.length <= cell.bytes.size()) {
          continue;
        }
        cell.bytes.resize(cell.length);
        // Resizing may move the bytes, so the bind needs the new address as well as the new size.
        binds[i].buffer = cell.bytes.data();
        binds[i].buffer_length = cell.bytes.size();
        if (mysql_stmt_fetch_column(statement, &binds[i], static_cast<unsigned>(i), 0) != 0) {
          Fail(mysql_stmt_error(statement), mysql_stmt_errno(statement));
        }
      }
      // Binding again zeroes the bound lengths of text columns in connectors
      // up to 3.3.19, which would turn this row's texts into "": keep them.
      std::vector<unsigned long> lengths(cells.size());
      for (std::size_t i = 0; i < cells.size(); ++i) lengths[i] = cells[i].length;
      // The library works from its own copy of the binds, so without this call the next fetch
      // would write to the old buffers.
      if (mysql_stmt_bind_result(statement, binds.data()) != 0) {
        Fail(mysql_stmt_error(statement), mysql_stmt_errno(statement));
      }
      for (std::size_t i = 0; i < cells.size(); ++i) cells[i].length = lengths[i];
    }
    return true;
  }
  if (result == nullptr) return false;
  row = mysql_fetch_row(result);
  if (row == nullptr) {
    // A null row means either the end or a lost connection; only the error number tells them
    // apart.
    if (mysql_errno(connection) != 0) Fail(mysql_error(connection), mysql_errno(connection));
    return false;
  }
  lengths = mysql_fetch_lengths(result);
  return true;
}

Rows::Rows(std::unique_ptr<RowsState> state) : state_(std::move(state)) {}
// Destroying the unique_ptr needs the complete RowsState, so these defaults are written here,
// where its definition is included.
Rows::Rows(Rows&&) noexcept = default;
Rows& Rows::operator=(Rows&&) noexcept = default;
Rows::~Rows() = default;

bool Rows::Next() { return state_->Next(); }

std::size_t Rows::ColumnCount() const { return state_->columns.size(); }

const ColumnInfo& Rows::Column(std::size_t i) const { return state_->columns.at(i); }

bool Rows::IsNull(std::size_t i) const {
  // `at` throws std::out_of_range for a bad index. The plain-text path below does not check, so
  // `i` must be less than ColumnCount.
  if (state_->statement != nullptr) return state_->cells.at(i).is_null;
  return state_->row[i] == nullptr;
}

std::optional<std::string> Rows::NullableText(std::size_t i) const {
  if (IsNull(i)) return std::nullopt;
  // The explicit length keeps any zero bytes inside the value.
  if (state_->statement == nullptr) return std::string(state_->row[i], state_->lengths[i]);
  const BoundCell& cell = state_->cells[i];
  switch (cell.kind) {
    case BoundCell::Kind::kInt:
      // The cast restores large unsigned values: 18446744073709551615 is held as -1 and would
      // otherwise print that way.
      return cell.is_unsigned ? std::to_string(static_cast<std::uint64_t>(cell.int_value))
                              : std::to_string(cell.int_value);
    case BoundCell::Kind::kDouble:
      return common::ExpForm(cell.double_value);
    case BoundCell::Kind::kBytes:
      break;
  }
  // The buffer may be larger than this row's value, so `length` decides where the text ends.
  return std::string(cell.bytes.data(), cell.length);
}

std::string Rows::Text(std::size_t i) const {
  auto text = NullableText(i);
  if (!text) throw Error("column " + Column(i).name + " is NULL");
  return *std::move(text);
}

std::int64_t Rows::Int(std::size_t i) const {
  if (IsNull(i)) throw Error("column " + Column(i).name + " is NULL");
  if (state_->statement != nullptr) {
    const BoundCell& cell = state_->cells[i];
    if (cell.kind == BoundCell::Kind::kInt) {
      // An unsigned value of 2^63 or more has its top bit set and reads as negative here:
      // 9223372036854775808 would come out as the lowest signed value.
      if (cell.is_unsigned && cell.int_value < 0) {
        throw Error("column " + Column(i).name + ": value out of the 64-bit signed range");
      }
      return cell.int_value;
    }
  }
  return ParseInteger(Text(i), Column(i));
}

double Rows::Double(std::size_t i) const {
  if (IsNull(i)) throw Error("column " + Column(i).name + " is NULL");
  if (state_->statement != nullptr) {
    const BoundCell& cell = state_->cells[i];
    if (cell.kind == BoundCell::Kind::kDouble) return cell.double_value;
    if (cell.kind == BoundCell::Kind::kInt) {
      // Above 2^53 the conversion may round: 9007199254740993 becomes 9007199254740992. Int
      // returns such values exactly.
      return cell.is_unsigned ? static_cast<double>(static_cast<std::uint64_t>(cell.int_value))
                              : static_cast<double>(cell.int_value);
    }
  }
  return ParseDouble(Text(i), Column(i));
}

// Goes through Double, so a text of "0.0" is false, while NULL or a text that is not a number
// throws.
bool Rows::Bool(std::size_t i) const { return Double(i) != 0; }

}  // namespace sqlclient
