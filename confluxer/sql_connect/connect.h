#ifndef CONFLUXER_SQL_CONNECT_CONNECT_H_
#define CONFLUXER_SQL_CONNECT_CONNECT_H_

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/sqlclient/connection.h"
#include "common/sqlclient/pool.h"
#include "confluxer/sql_connect/connection_slots.h"
#include "confluxer/utils/log.h"
#include "confluxer/utils/status.h"

namespace sql_connect {

// The connection record: credentials and address from the command line, the
// client settings and the pool built from them, and the names given with
// -dbs. One per process. After LoadServer the pool is shared by all threads;
// the other fields are only read then.
struct Connect {
  std::string User;
  std::string Passwd;
  std::string Network;
  std::string Address;
  std::string Port;
  // Where Port came from, for messages: "-port", the file it was read from,
  // or why the default was taken.
  std::string PortOrigin = "-port";
  sqlclient::Endpoint Cfg;
  std::unique_ptr<sqlclient::Pool> DB;
  std::vector<std::string> DBNames;
  // Bounds the connections in use; sized by LoadServer from the server's
  // limits.
  std::unique_ptr<ConnectionSlots> Slots;
};

// Seconds a connection attempt may take (a listener that never answers), and
// any one read or write on an open connection.
inline constexpr unsigned kConnectTimeoutSeconds = 10;
inline constexpr unsigned kReadWriteTimeoutSeconds = 3600;

// Builds the client settings (host Address, port Port, over TCP, no default
// database, the timeouts above), opens the pool and pings the server once.
// The pool stays in conn.DB even when the ping fails. A failure to connect
// names host:port and PortOrigin. After the ping the number of connections
// the statements below may hold at once is sized from the server's
// max_connections, its sessions and the account's limit (ConnectionBudget).
utils::Status LoadServer(Connect& conn);

// The statement runners below wait for a free connection slot. A server that
// refuses a new connection for its connection limits makes the runner wait
// for a connection of another thread instead of failing, unless it holds
// the only one. Once the run is interrupted (utils::Interrupted) they
// start no statement and return the interruption as their error; statements
// running meanwhile are listed in RunningStatements so that they can be
// stopped. A failure to connect names host:port and PortOrigin.

// Runs one statement on a pooled connection; results are discarded.
// Thread-safe.
utils::Status SQLExec(Connect& conn, std::string_view sql);

// Reads rows of a query; may throw sqlclient::Error, which RunQuery reports.
using RowReader = std::function<utils::Status(sqlclient::Rows& rows)>;

// Runs `query` with `params` bound on a pooled connection and hands the rows
// to `read`, which calls rows.Next() itself. The result is the query's
// failure, else what `read` returns. The rows are released on every way out.
// Thread-safe.
utils::Status RunQuery(Connect& conn, std::string_view query,
                       const std::vector<sqlclient::Param>& params, const RowReader& read);

// Runs `first` and then `second` on one connection held for both, so that
// session variables set by the first are seen by the second.
utils::Status ExecPair(Connect& conn, std::string_view first, std::string_view second);

// Whether a database named `db_name` exists. A failing row read counts as
// "no"; a failing query gives false and its error.
utils::Status DB_Exists(Connect& conn, const std::string& db_name, bool* exists);

// Names of the databases matching the regular expression `regexpr`, in the
// server's order. `regexpr` is read as the text of an SQL string literal
// (UnescapeStringLiteral) and bound as a parameter, so a doubled backslash
// reaches the pattern as one backslash and nothing in it becomes SQL.
utils::Status RFindDB(Connect& conn, const std::string& regexpr,
                      std::vector<std::string>* names);

// The server's data directory exactly as the server reports it (normally with
// a trailing separator); empty on failure.
utils::Status LocateSQLDirec(Connect& conn, std::string* datadir);

}  // namespace sql_connect

#endif  // CONFLUXER_SQL_CONNECT_CONNECT_H_
