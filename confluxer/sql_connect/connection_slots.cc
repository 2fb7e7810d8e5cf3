/*
 * Computes a connection limit and keeps the count of slots taken against it; a refusal by the
 * server can lower that limit but nothing here raises it.
 */
#include "confluxer/sql_connect/connection_slots.h"

#include <algorithm>

namespace sql_connect {

namespace {

// Sessions left to administrators and other clients under max_connections.
constexpr std::int64_t kServerMargin = 2;

}  // namespace

int ConnectionBudget(std::int64_t max_connections, std::int64_t others_connected,
                     std::int64_t user_limit) {
  std::int64_t budget = max_connections - others_connected - kServerMargin;
  if (user_limit > 0) budget = std::min(budget, user_limit - 1);
  // With 151 allowed, 10 connected and a user limit of 50, 139 shrinks to 49.
  return static_cast<int>(std::clamp<std::int64_t>(budget, 1, 1 << 20));
}

ConnectionSlots::ConnectionSlots(int limit) : limit_(std::max(limit, 1)) {}

void ConnectionSlots::Give() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    --taken_;
  }
  freed_.notify_one();
}

bool ConnectionSlots::GiveBackAfterRefusal() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (taken_ <= 1) return false;
    --taken_;
    // The caller's slot has already left the count: with 5 taken, the limit becomes 4.
    limit_ = std::min(limit_, taken_);
  }
  freed_.notify_one();
  return true;
}

int ConnectionSlots::limit() const {
  std::lock_guard<std::mutex> lock(mu_);
  return limit_;
}

}  // namespace sql_connect
