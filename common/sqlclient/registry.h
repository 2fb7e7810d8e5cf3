#ifndef COMMON_SQLCLIENT_REGISTRY_H_
#define COMMON_SQLCLIENT_REGISTRY_H_

#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

namespace sqlclient {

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

}  // namespace sqlclient

#endif  // COMMON_SQLCLIENT_REGISTRY_H_
