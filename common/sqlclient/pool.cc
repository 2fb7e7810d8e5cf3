/*
 * Lends connections through Lease objects: Acquire takes an idle one or opens one, and the lease's
 * destructor puts a healthy one back. The pool must outlive its leases.
 */
#include "common/sqlclient/pool.h"

#include <utility>

namespace sqlclient {

Lease::Lease(Pool* pool, Connection connection) : pool_(pool), connection_(std::move(connection)) {}

// The emptied source has no pool, so its destructor gives nothing back.
Lease::Lease(Lease&& other) noexcept
    : pool_(std::exchange(other.pool_, nullptr)), connection_(std::move(other.connection_)) {}

Lease::~Lease() {
  if (pool_ != nullptr && connection_.healthy()) pool_->GiveBack(std::move(connection_));
}

Pool::Pool(Endpoint endpoint) : endpoint_(std::move(endpoint)) {}

Lease Pool::Acquire() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!idle_.empty()) {
      Connection connection = std::move(idle_.back());
      idle_.pop_back();
      return Lease(this, std::move(connection));
    }
  }
  // Opened outside the lock, so a slow connect holds up no other thread.
  return Lease(this, Connection::Open(endpoint_));
}

void Pool::GiveBack(Connection connection) {
  std::lock_guard<std::mutex> lock(mu_);
  idle_.push_back(std::move(connection));
}

void Pool::Ping() { Acquire()->Ping(); }

void Pool::Execute(std::string_view sql) { Acquire()->Execute(sql); }

}  // namespace sqlclient
