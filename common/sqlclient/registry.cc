/*
 * Keeps the ids of open connections under a mutex and sends KILL QUERY for a list of them. Ids
 * returns a copy, so no lock is held while StopStatements talks to the server.
 */
#include "common/sqlclient/registry.h"

#include "common/sqlclient/connection.h"
#include "common/sqlclient/error.h"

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
  // Erasing by iterator removes one entry; erasing by value would drop every equal id, such as one
  // from another server.
  if (found != ids_.end()) ids_.erase(found);
}

StopOutcome StopStatements(const Endpoint& endpoint, const std::vector<std::uint64_t>& ids) {
  // The server's answer to a KILL of a connection that closed meanwhile.
  constexpr unsigned kUnknownThread = 1094;
  StopOutcome outcome;
  if (ids.empty()) return outcome;
  try {
    Connection connection = Connection::Open(endpoint);
    for (std::uint64_t id : ids) {
      try {
        connection.Execute("KILL QUERY " + std::to_string(id));
        ++outcome.stopped;
      } catch (const Error& e) {
        // One failed KILL does not end the loop; the remaining ids are still tried.
        if (e.code() != kUnknownThread && outcome.error.empty()) outcome.error = e.what();
      }
    }
  } catch (const Error& e) {
    outcome.error = e.what();
  }
  return outcome;
}

}  // namespace sqlclient
