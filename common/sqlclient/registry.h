#ifndef COMMON_SQLCLIENT_REGISTRY_H_
#define COMMON_SQLCLIENT_REGISTRY_H_

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace sqlclient {

struct Endpoint;

// The server's ids (the ids KILL takes) of the open connections whose Endpoint
// names this registry: a connection is listed from its opening to its close.
// Lets another thread stop what those connections run ("KILL QUERY <id>")
// when the program must end at once. Thread-safe; must outlive the
// connections that name it.
class ConnectionRegistry {
 public:
  // The ids listed now, in ascending order.
  std::vector<std::uint64_t> Ids() const;

  void Add(std::uint64_t id);
  void Remove(std::uint64_t id);

 private:
  mutable std::mutex mu_;
  std::multiset<std::uint64_t> ids_;
};

// What one StopStatements did: how many connections it stopped (or found
// idle), and the first failure other than a connection that had already
// closed, empty when there was none.
struct StopOutcome {
  std::size_t stopped = 0;
  std::string error;
};

// Asks the server at `endpoint` to stop the statement each connection of
// `ids` (server ids, as ConnectionRegistry lists them) executes: KILL QUERY,
// on one connection opened for this alone. Connects to nothing when `ids` is
// empty. Blocks on the network within the endpoint's timeouts; never throws.
// Thread-safe.
StopOutcome StopStatements(const Endpoint& endpoint, const std::vector<std::uint64_t>& ids);

}  // namespace sqlclient

#endif  // COMMON_SQLCLIENT_REGISTRY_H_
