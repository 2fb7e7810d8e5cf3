/*
 * Opens the connection pool and runs statements on it for the rest of the program. LoadServer must
 * succeed first: it validates the settings, creates the pool, probes the server and sizes the
 * slots that bound concurrent connections. Every statement runner then goes through
 * WithConnection, which takes a slot, leases a connection, lists the statement as running and
 * undoes these steps in reverse order. Client exceptions raised while leasing or running a
 * statement are turned into a Status there, so callers of the runners check results rather than
 * catch them.
 */
#include "confluxer/sql_connect/connect.h"

#include <optional>

#include "common/parse_int.h"
#include "confluxer/sql_connect/running_statements.h"
#include "confluxer/sql_connect/sql_text.h"
#include "confluxer/utils/interrupt.h"

namespace sql_connect {

using utils::Status;

namespace {

// The number is parsed in 64 bits and range-checked before narrowing, so 65536 is refused instead
// of being cut down; "0" is refused as well. `port` is written only on success.
Status ParsePort(const Connect& conn, unsigned* port) {
  const std::string& text = conn.Port;
  std::int64_t number = 0;
  if (common::ParseInt64(text, &number, common::IntSign::kNone) != common::IntParse::kOk || number == 0 ||
      number > 65535) {
    return Status::Error("invalid port \"" + text + "\" (from " + conn.PortOrigin +
                         "): expected a number from 1 to 65535");
  }
  *port = static_cast<unsigned>(number);
  return Status();
}

Status ConnectFailure(const Connect& conn, const sqlclient::Error& error) {
  return Status::Error("cannot connect to the server at " + conn.Address + ":" + conn.Port +
                       " (port from " + conn.PortOrigin + "): " + error.what());
}

// Marks a statement as running on the server for as long as it lives.
class RunningStatement {
 public:
  // The id is the connection's server-side id, not one of the statement itself, so an entry must
  // not outlive the lease it was taken from.
  explicit RunningStatement(std::uint64_t id) : id_(id) { RunningStatements().Add(id); }
  ~RunningStatement() { RunningStatements().Remove(id_); }
  RunningStatement(const RunningStatement&) = delete;
  RunningStatement& operator=(const RunningStatement&) = delete;

 private:
  const std::uint64_t id_;
};

// Server errors for a connection refused because of a connection limit: the
// server's max_connections and the account's max_user_connections.
constexpr unsigned kTooManyConnections = 1040;
constexpr unsigned kTooManyUserConnections = 1203;

// Runs `use` on a pooled connection while holding a connection slot. The
// slot is taken before the pool is asked, so no more than the limit are open.
template <typename Use>
Status WithConnection(Connect& conn, const Use& use) {
  const auto interrupted = [] { return utils::Interrupted(); };
  // Only a refused connection attempt repeats the loop. Once `use` has been called the function
  // returns, so a statement is never run twice, which matters for drops and inserts.
  for (;;) {
    // Take is given the interruption test so that a thread waiting for a slot can stop waiting; no
    // slot is held on this return.
    if (!conn.Slots->Take(interrupted)) return Status::Error(utils::InterruptText());
    std::optional<sqlclient::Lease> lease;
    try {
      lease.emplace(conn.DB->Acquire());
    } catch (const sqlclient::Error& e) {
      const bool refused = e.code() == kTooManyConnections || e.code() == kTooManyUserConnections;
      // On true the slot has already been given back, and the loop waits for another one. On false
      // this thread still holds it, so it is given back below and the refusal is reported as a
      // connection failure.
      if (refused && conn.Slots->GiveBackAfterRefusal()) continue;
      conn.Slots->Give();
      return ConnectFailure(conn, e);
    }
    Status status;
    try {
      // Lives only inside the try block, so the id leaves the list before the lease is returned.
      // Otherwise an interruption could hit the next user of the same connection.
      const RunningStatement running((*lease)->ServerId());
      // Checked after the statement is listed: an interruption from now on
      // finds it in the list, an earlier one is seen here.
      status = interrupted() ? Status::Error(utils::InterruptText()) : use(**lease);
    } catch (const sqlclient::Error& e) {
      status = Status::Error(e.what());
    }
    lease.reset();  // back in the pool before the slot is given back
    conn.Slots->Give();
    return status;
  }
}

// The server-wide and account limits, and the sessions open now, which
// include the one asking.
Status readConnectionLimits(sqlclient::Connection& connection, std::int64_t* max_connections,
                            std::int64_t* connected, std::int64_t* user_limit) {
  sqlclient::Rows limits =
      connection.Query("SELECT @@max_connections, @@SESSION.max_user_connections");
  if (!limits.Next()) return Status::Error("the server reported no connection limits");
  *max_connections = limits.Int(0);
  *user_limit = limits.Int(1);
  // Reads the result to its end before the next query uses the same connection.
  while (limits.Next()) {
  }
  sqlclient::Rows status = connection.Query("SHOW STATUS LIKE 'Threads_connected'");
  if (!status.Next()) return Status::Error("the server reported no Threads_connected");
  // SHOW STATUS returns the name in column 0 and the value, as text, in column 1.
  if (common::ParseInt64(status.Text(1), connected, common::IntSign::kNone) != common::IntParse::kOk) {
    return Status::Error("the server reported Threads_connected \"" + status.Text(1) + "\", not a count");
  }
  while (status.Next()) {
  }
  return Status();
}

}  // namespace

Status LoadServer(Connect& conn) {
  if (conn.Network != "tcp") {
    return Status::Error("network type \"" + conn.Network + "\" is not supported, use \"tcp\"");
  }
  sqlclient::Endpoint endpoint;
  endpoint.host = conn.Address;
  endpoint.user = conn.User;
  endpoint.password = conn.Passwd;
  endpoint.connect_timeout_seconds = kConnectTimeoutSeconds;
  endpoint.read_write_timeout_seconds = kReadWriteTimeoutSeconds;
  // On an error up to here conn.DB and conn.Slots have not been created, and the runners
  // dereference both, so none may be called after it.
  Status status = ParsePort(conn, &endpoint.port);
  if (!status.ok()) return status;
  conn.Cfg = endpoint;
  conn.DB = std::make_unique<sqlclient::Pool>(endpoint);
  std::int64_t max_connections = 0;
  std::int64_t connected = 0;
  std::int64_t user_limit = 0;
  try {
    std::optional<sqlclient::Lease> lease;
    // The inner try covers only the lease, so that a failed connection names the address and port;
    // errors of the ping and the limit queries fall to the outer handler with their own text.
    try {
      lease.emplace(conn.DB->Acquire());
    } catch (const sqlclient::Error& e) {
      status = ConnectFailure(conn, e);
    }
    if (lease.has_value()) {
      (*lease)->Ping();
      status = readConnectionLimits(**lease, &max_connections, &connected, &user_limit);
    }
  } catch (const sqlclient::Error& e) {
    status = Status::Error(e.what());
  }
  if (!status.ok()) {
    // The limits are unknown, so statements are confined to one connection at a time, while the
    // pool stays usable.
    conn.Slots = std::make_unique<ConnectionSlots>(1);
    return status;
  }
  // The pool's own connection is counted among `connected` but is reused.
  conn.Slots = std::make_unique<ConnectionSlots>(
      ConnectionBudget(max_connections, connected - 1, user_limit));
  return Status();
}

Status SQLExec(Connect& conn, std::string_view sql) {
  return WithConnection(conn, [sql](sqlclient::Connection& connection) {
    connection.Execute(sql);
    return Status();
  });
}

Status RunQuery(Connect& conn, std::string_view query,
                const std::vector<sqlclient::Param>& params, const RowReader& read) {
  // Capturing by reference is sound because the callback finishes before WithConnection returns.
  // `rows` is also destroyed inside it, before the connection goes back to the pool.
  return WithConnection(conn, [&](sqlclient::Connection& connection) {
    sqlclient::Rows rows = connection.Query(query, params);
    return read(rows);
  });
}

Status ExecPair(Connect& conn, std::string_view first, std::string_view second) {
  return WithConnection(conn, [first, second](sqlclient::Connection& connection) {
    // If this throws, the second statement is not run.
    connection.Execute(first);
    connection.Execute(second);
    return Status();
  });
}

Status DB_Exists(Connect& conn, const std::string& db_name, bool* exists) {
  *exists = false;
  return RunQuery(
      conn, "SELECT SCHEMA_NAME FROM INFORMATION_SCHEMA.SCHEMATA WHERE SCHEMA_NAME = ?",
      {db_name}, [exists](sqlclient::Rows& rows) {
        // Catches errors of reading rows only. One thrown by the query itself comes before this
        // callback runs and is reported by WithConnection.
        try {
          while (rows.Next()) {
            if (!rows.Text(0).empty()) {
              *exists = true;
              break;
            }
          }
        } catch (const sqlclient::Error&) {
          // An unreadable row only means that no name was seen.
        }
        return Status();
      });
}

Status RFindDB(Connect& conn, const std::string& regexpr,
               std::vector<std::string>* names) {
  names->clear();
  std::vector<std::string> found;
  // The expression is bound as a value after its escapes are resolved, so quotes in it cannot end
  // the statement's text.
  Status status = RunQuery(
      conn, "SHOW DATABASES WHERE `Database` RLIKE ?", {UnescapeStringLiteral(regexpr)},
      [&found](sqlclient::Rows& rows) {
        while (rows.Next()) found.push_back(rows.Text(0));
        return Status();
      });
  // A failure after some rows still hands over the names read so far together with the error, so a
  // caller must check the status before trusting the list to be complete.
  if (!status.ok() && found.empty()) return status;
  *names = std::move(found);
  return status;
}

Status LocateSQLDirec(Connect& conn, std::string* datadir) {
  datadir->clear();
  std::string value;
  Status status = RunQuery(conn, "SHOW VARIABLES WHERE Variable_Name = ?", {std::string("datadir")},
                           [&value](sqlclient::Rows& rows) {
                             while (rows.Next()) value = rows.Text(1);
                             return Status();
                           });
  // No matching row leaves the text empty with a successful status, so success alone does not
  // prove that a directory was found.
  if (status.ok()) *datadir = value;
  return status;
}

}  // namespace sql_connect
