#include "common/sqlclient/registry.h"

namespace sqlclient {

std::vector<std::uint64_t> ConnectionRegistry::Ids() const {
  std::lock_guard<std::mutex> lock(mu_);
  return std::vector<std::uint64_t>(ids_.begin(), ids_.end());
}

void ConnectionRegistry::Add(std::uint64_t id) {
  std::lock_guard<std::mutex> lock(mu_);
  ids_.insert(id);
}

void ConnectionRegistry::Remove(std::uint64_t id) {
  std::lock_guard<std::mutex> lock(mu_);
  const auto found = ids_.find(id);
  if (found != ids_.end()) ids_.erase(found);
}

}  // namespace sqlclient
