#ifndef COMMON_SQLCLIENT_ROWS_H_
#define COMMON_SQLCLIENT_ROWS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sqlclient {

struct ColumnInfo {
  std::string name;
  bool nullable = true;     // not declared NOT NULL
  bool is_numeric = false;  // integer, decimal or floating-point type
};

struct RowsState;

// The result of Connection::Query, read one row at a time. Movable; must not
// outlive its connection. Releases the server's result when destroyed (rows
// not read are skipped). The accessors read the current row; those that
// return a plain value throw Error when the column is NULL or not convertible.
class Rows {
 public:
  explicit Rows(std::unique_ptr<RowsState> state);
  Rows(Rows&&) noexcept;
  Rows& operator=(Rows&&) noexcept;
  ~Rows();

  // Moves to the next row; false after the last. Throws Error when reading fails.
  bool Next();

  std::size_t ColumnCount() const;
  const ColumnInfo& Column(std::size_t i) const;

  bool IsNull(std::size_t i) const;
  std::int64_t Int(std::size_t i) const;
  double Double(std::size_t i) const;
  bool Bool(std::size_t i) const;  // any non-zero number is true
  std::string Text(std::size_t i) const;
  std::optional<std::string> NullableText(std::size_t i) const;

 private:
  std::unique_ptr<RowsState> state_;
};

}  // namespace sqlclient

#endif  // COMMON_SQLCLIENT_ROWS_H_
