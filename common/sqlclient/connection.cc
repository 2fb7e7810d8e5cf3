/*
 * Opens, uses and closes one server connection through the MySQL client library. Open sets the
 * options, connects and hands the handle to a Connection, which then owns it and keeps its id in
 * the registry, if there is one, until Close. Execute runs plain text and discards the results;
 * Query prepares a statement, or falls back to plain text, and passes the open result to Rows
 * through a RowsState. Failed calls on an open connection clear `healthy_` before throwing. The
 * RowsState points back to the handle and to `healthy_`, so the Connection must neither move nor
 * close while its Rows is open.
 */
#include "common/sqlclient/connection.h"

#include <mysql.h>
#include <mysqld_error.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "common/sqlclient/rows_state.h"

namespace sqlclient {

namespace {

// The client library must be initialised once before threads open connections.
void InitLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

// Describes `params` for mysql_stmt_bind_param; `lengths` holds the text
// lengths the descriptions point to.
void DescribeParams(const std::vector<Param>& params,
                std::vector<MYSQL_BIND>& binds, std::vector<unsigned long>& lengths) {
  // Both vectors get their full size before any address is taken: growing `lengths` later would
  // leave the `bind.length` pointers dangling.
  binds.assign(params.size(), MYSQL_BIND{});
  lengths.assign(params.size(), 0);
  for (std::size_t i = 0; i < params.size(); ++i) {
    MYSQL_BIND& bind = binds[i];
    const Param& param = params[i];
    if (std::holds_alternative<std::monostate>(param)) {
      bind.buffer_type = MYSQL_TYPE_NULL;
    } else if (const auto* integer = std::get_if<std::int64_t>(&param)) {
      bind.buffer_type = MYSQL_TYPE_LONGLONG;
      // The library only reads parameter buffers, so the const_cast never leads to a write. The
      // value is not copied here: `params` must stay unchanged until the statement has executed.
      bind.buffer = const_cast<std::int64_t*>(integer);
    } else if (const auto* real = std::get_if<double>(&param)) {
      bind.buffer_type = MYSQL_TYPE_DOUBLE;
      bind.buffer = const_cast<double*>(real);
    } else {
      const std::string& text = std::get<std::string>(param);
      bind.buffer_type = MYSQL_TYPE_STRING;
      bind.buffer = const_cast<char*>(text.data());
      bind.buffer_length = text.size();
      lengths[i] = text.size();
      bind.length = &lengths[i];
    }
  }
}

}  // namespace

Connection Connection::Open(const Endpoint& endpoint) {
  InitLibrary();
  MYSQL* handle = mysql_init(nullptr);
  if (handle == nullptr) throw Error("out of memory opening a database connection");
  // Without this the library takes the local socket for "localhost" and
  // ignores the port.
  unsigned protocol = MYSQL_PROTOCOL_TCP;
  mysql_optionsv(handle, MYSQL_OPT_PROTOCOL, &protocol);
  // Statements and results carry file names (bulk loads, the data directory)
  // as the programs hold them, in UTF-8. Named, not left to the default the
  // connector was built with.
  mysql_optionsv(handle, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  if (endpoint.connect_timeout_seconds != 0) {
    mysql_optionsv(handle, MYSQL_OPT_CONNECT_TIMEOUT, &endpoint.connect_timeout_seconds);
  }
  if (endpoint.read_write_timeout_seconds != 0) {
    mysql_optionsv(handle, MYSQL_OPT_READ_TIMEOUT, &endpoint.read_write_timeout_seconds);
    mysql_optionsv(handle, MYSQL_OPT_WRITE_TIMEOUT, &endpoint.read_write_timeout_seconds);
  }
  // A null name connects without selecting a default schema.
  const char* database = endpoint.database.empty() ? nullptr : endpoint.database.c_str();
  if (mysql_real_connect(handle, endpoint.host.c_str(), endpoint.user.c_str(),
                         endpoint.password.c_str(), database, endpoint.port, nullptr,
                         0) == nullptr) {
    // The text and number live in the handle, so they are copied into the Error before mysql_close
    // frees it.
    std::string text = mysql_error(handle);
    if (!endpoint.connect_failure_note.empty()) text += " (" + endpoint.connect_failure_note + ")";
    Error error(text, mysql_errno(handle));
    mysql_close(handle);
    throw error;
  }
  return Connection(handle, endpoint.registry);
}

Connection::Connection(st_mysql* handle, ConnectionRegistry* registry)
    : handle_(handle), registry_(registry), server_id_(mysql_thread_id(handle)) {
  // Reached only after a successful connect, since the server assigns the id then; a failed Open
  // therefore never appears in the registry.
  if (registry_ != nullptr) registry_->Add(server_id_);
}

// The source is left with a null handle, so its destructor neither closes the connection nor
// removes the id. The registry entry carries over unchanged, as the server's id stays the same.
Connection::Connection(Connection&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      registry_(other.registry_),
      server_id_(other.server_id_),
      healthy_(other.healthy_),
      affected_rows_(other.affected_rows_) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  // Without this test, assigning a connection to itself would close it.
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, nullptr);
    registry_ = other.registry_;
    server_id_ = other.server_id_;
    healthy_ = other.healthy_;
    affected_rows_ = other.affected_rows_;
  }
  return *this;
}

Connection::~Connection() { Close(); }

void Connection::Close() {
  if (handle_ == nullptr) return;
  // Clearing the handle makes a second Close do nothing. The id leaves the registry only after the
  // close, so another thread may briefly see an id whose connection has gone; StopStatements
  // tolerates that.
  mysql_close(std::exchange(handle_, nullptr));
  if (registry_ != nullptr) registry_->Remove(server_id_);
}

void Connection::Fail() {
  // Any error counts, even a mere syntax error in the SQL: a Lease then closes the connection
  // instead of returning it to the pool.
  healthy_ = false;
  throw Error(mysql_error(handle_), mysql_errno(handle_));
}

void Connection::Ping() {
  if (mysql_ping(handle_) != 0) Fail();
}

void Connection::Execute(std::string_view sql) {
  if (mysql_real_query(handle_, sql.data(), sql.size()) != 0) Fail();
  // Read before the loop moves on, so the count belongs to the first result when a statement, such
  // as a CALL, produces several.
  affected_rows_ = mysql_affected_rows(handle_);
  // Drain every result the statement produced so the connection is ready again.
  for (;;) {
    if (MYSQL_RES* result = mysql_store_result(handle_)) {
      // A null result is normal for a statement without rows; only a non-zero field count shows
      // that rows were due and could not be stored.
      mysql_free_result(result);
    } else if (mysql_field_count(handle_) != 0) {
      Fail();
    }
    const int more = mysql_next_result(handle_);
    // Above zero is an error, zero means another result is ready, and below zero means there are
    // no more.
    if (more > 0) Fail();
    if (more < 0) break;
  }
}



Rows Connection::Query(std::string_view sql, const std::vector<Param>& params) {
  auto state = std::make_unique<RowsState>();
  state->connection = handle_;
  state->connection_healthy = &healthy_;

  state->statement = mysql_stmt_init(handle_);
  if (state->statement == nullptr) Fail();
  if (mysql_stmt_prepare(state->statement, sql.data(), sql.size()) != 0) {
    const unsigned code = mysql_stmt_errno(state->statement);
    // Only a statement the server refuses to prepare may run as plain text, and only without
    // parameters, because plain text has no way to bind them.
    if (code != ER_UNSUPPORTED_PS || !params.empty()) {
      state->Fail(mysql_stmt_error(state->statement), code);
    }
    // The null `statement` is what tells RowsState and Rows to read from `result` instead. Closing
    // it here also keeps the destructor from closing it twice.
    mysql_stmt_close(std::exchange(state->statement, nullptr));
    if (mysql_real_query(handle_, sql.data(), sql.size()) != 0) Fail();
    state->result = mysql_use_result(handle_);
    if (state->result == nullptr) {
      // No result and no fields means the statement simply returns no rows; the Rows is then
      // empty.
      if (mysql_field_count(handle_) != 0) Fail();
    } else {
      DescribeColumns(state->result, state->columns);
    }
    return Rows(std::move(state));
  }

  std::vector<MYSQL_BIND> param_binds;
  std::vector<unsigned long> param_lengths;
  if (!params.empty()) {
    // The bind call takes no count and reads one description per "?", so a shorter array would be
    // read past its end.
    if (mysql_stmt_param_count(state->statement) != params.size()) {
      state->Fail("statement takes a different number of parameters", 0);
    }
    DescribeParams(params, param_binds, param_lengths);
    if (mysql_stmt_bind_param(state->statement, param_binds.data()) != 0) {
      state->Fail(mysql_stmt_error(state->statement), mysql_stmt_errno(state->statement));
    }
  }
  // The values and lengths are read through the bound pointers during this call, so `param_binds`
  // and `param_lengths` must live until it returns.
  if (mysql_stmt_execute(state->statement) != 0) {
    state->Fail(mysql_stmt_error(state->statement), mysql_stmt_errno(state->statement));
  }
  state->BindResultColumns();
  return Rows(std::move(state));
}

}  // namespace sqlclient
