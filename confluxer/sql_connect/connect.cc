#include "confluxer/sql_connect/connect.h"

#include <charconv>

#include "confluxer/sql_connect/sql_text.h"

namespace sql_connect {

using utils::Status;

namespace {

Status ParsePort(const std::string& text, unsigned* port) {
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, *port);
  if (ec != std::errc() || stop != end || *port == 0 || *port > 65535) {
    return Status::Error("invalid port \"" + text + "\": expected a number from 1 to 65535");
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
  Status status = ParsePort(conn.Port, &endpoint.port);
  if (!status.ok()) return status;
  conn.Cfg = endpoint;
  conn.DB = std::make_unique<sqlclient::Pool>(endpoint);
  try {
    conn.DB->Ping();
  } catch (const sqlclient::Error& e) {
    return Status::Error(e.what());
  }
  return Status();
}

Status SQLExec(Connect& conn, std::string_view sql) {
  try {
    conn.DB->Execute(sql);
  } catch (const sqlclient::Error& e) {
    return Status::Error(e.what());
  }
  return Status();
}

Status RunQuery(Connect& conn, std::string_view query,
                const std::vector<sqlclient::Param>& params, const RowReader& read) {
  try {
    sqlclient::Lease lease = conn.DB->Acquire();
    sqlclient::Rows rows = lease->Query(query, params);
    return read(rows);
  } catch (const sqlclient::Error& e) {
    return Status::Error(e.what());
  }
}

Status ExecPair(Connect& conn, std::string_view first, std::string_view second) {
  try {
    sqlclient::Lease lease = conn.DB->Acquire();
    lease->Execute(first);
    lease->Execute(second);
  } catch (const sqlclient::Error& e) {
    return Status::Error(e.what());
  }
  return Status();
}

Status DB_Exists(Connect& conn, const std::string& db_name, bool* exists) {
  *exists = false;
  return RunQuery(
      conn, "SELECT SCHEMA_NAME FROM INFORMATION_SCHEMA.SCHEMATA WHERE SCHEMA_NAME = ?",
      {db_name}, [exists](sqlclient::Rows& rows) {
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
  Status status = RunQuery(
      conn, "SHOW DATABASES WHERE `Database` RLIKE ?", {UnescapeStringLiteral(regexpr)},
      [&found](sqlclient::Rows& rows) {
        while (rows.Next()) found.push_back(rows.Text(0));
        return Status();
      });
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
  if (status.ok()) *datadir = value;
  return status;
}

}  // namespace sql_connect
