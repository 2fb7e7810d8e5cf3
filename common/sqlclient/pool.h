#ifndef COMMON_SQLCLIENT_POOL_H_
#define COMMON_SQLCLIENT_POOL_H_

#include <mutex>
#include <string_view>
#include <vector>

#include "common/sqlclient/connection.h"

namespace sqlclient {

class Pool;

// A connection borrowed from a Pool for one use. Gives it back when destroyed,
// unless a call on it failed: such a connection is closed instead.
class Lease {
 public:
  Lease(Pool* pool, Connection connection);
  Lease(Lease&& other) noexcept;
  Lease& operator=(Lease&&) = delete;
  Lease(const Lease&) = delete;
  ~Lease();

  Connection* operator->() { return &connection_; }
  Connection& operator*() { return connection_; }

 private:
  Pool* pool_;
  Connection connection_;
};

// Connections to one endpoint, shared by any number of threads. Idle
// connections are kept for reuse; a new one is opened whenever none is idle,
// so the pool never makes a thread wait for another's statement.
class Pool {
 public:
  explicit Pool(Endpoint endpoint);
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // Borrows an idle connection or opens one; throws Error when opening fails.
  Lease Acquire();

  // Shorthands that borrow a connection for one call.
  void Ping();
  void Execute(std::string_view sql);

  const Endpoint& endpoint() const { return endpoint_; }

 private:
  friend class Lease;
  void GiveBack(Connection connection);

  const Endpoint endpoint_;
  std::mutex mu_;
  std::vector<Connection> idle_;
};

}  // namespace sqlclient

#endif  // COMMON_SQLCLIENT_POOL_H_
