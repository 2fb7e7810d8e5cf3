#ifndef COMMON_SQLCLIENT_CONNECTION_H_
#define COMMON_SQLCLIENT_CONNECTION_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/sqlclient/error.h"
#include "common/sqlclient/registry.h"
#include "common/sqlclient/rows.h"

struct st_mysql;

namespace sqlclient {

// Where and as whom to connect. The connection always goes over TCP, also to
// "localhost", so that `port` is honoured.
struct Endpoint {
  std::string host = "127.0.0.1";
  unsigned port = 3306;
  std::string user;
  std::string password;
  std::string database;  // default schema; empty selects none
  // Seconds to wait for the connection and the server's greeting, and for
  // any one read or write afterwards; 0 leaves the client library's default.
  unsigned connect_timeout_seconds = 0;
  unsigned read_write_timeout_seconds = 0;
  // Added in parentheses to the text of every failure to open a connection,
  // such as where the port came from; empty adds nothing.
  std::string connect_failure_note;
  // When set, every connection opened to this endpoint is listed there while
  // it is open.
  ConnectionRegistry* registry = nullptr;
};

// A value bound to a "?" of a statement: NULL, integer, double or text.
using Param = std::variant<std::monostate, std::int64_t, double, std::string>;

// One open connection to the server. Movable, not copyable, closed by its
// destructor. Not thread-safe: one thread at a time, and at most one open Rows
// at a time. Every failing call throws Error.
class Connection {
 public:
  static Connection Open(const Endpoint& endpoint);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  void Ping();

  // Runs one statement (DDL, LOAD DATA, INSERT ...) in autocommit mode and
  // discards any result.
  void Execute(std::string_view sql);

  // Rows changed by the last Execute.
  std::uint64_t AffectedRows() const { return affected_rows_; }

  // Runs a query as a prepared statement with `params` bound to its "?"s, so
  // integers and DOUBLEs arrive in binary and keep every bit; FLOAT and
  // DECIMAL values read as the number of the server's text for them. Rows are streamed
  // from the server as Next is called. A statement the server cannot prepare
  // (some SHOW forms) runs as plain text when there are no params.
  Rows Query(std::string_view sql, const std::vector<Param>& params = {});

  // False once a call on this connection has thrown; a pool then drops it.
  bool healthy() const { return healthy_; }

  // The server's id of this connection, as KILL QUERY takes it from another
  // connection. Safe to read from any thread while the connection is open.
  std::uint64_t ServerId() const { return server_id_; }

 private:
  Connection(st_mysql* handle, ConnectionRegistry* registry);
  [[noreturn]] void Fail();
  void Close();

  st_mysql* handle_ = nullptr;
  ConnectionRegistry* registry_ = nullptr;
  std::uint64_t server_id_ = 0;
  bool healthy_ = true;
  std::uint64_t affected_rows_ = 0;
};

}  // namespace sqlclient

#endif  // COMMON_SQLCLIENT_CONNECTION_H_
