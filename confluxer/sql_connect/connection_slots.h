#ifndef CONFLUXER_SQL_CONNECT_CONNECTION_SLOTS_H_
#define CONFLUXER_SQL_CONNECT_CONNECTION_SLOTS_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace sql_connect {

// How many server connections the grouper may hold at once: what the
// server's max_connections leaves after the `others_connected` sessions and a
// margin for administrators and other clients, and within the account's own
// limit `user_limit` (0: none) less one session for the user's own client.
// At least 1.
int ConnectionBudget(std::int64_t max_connections, std::int64_t others_connected,
                     std::int64_t user_limit);

// Counts the connections in use against a limit. Every statement takes a
// slot for its duration, so the pool behind it never holds more connections
// than the limit. Thread-safe.
class ConnectionSlots {
 public:
  explicit ConnectionSlots(int limit);
  ConnectionSlots(const ConnectionSlots&) = delete;
  ConnectionSlots& operator=(const ConnectionSlots&) = delete;

  // Waits until a slot is free and takes it; true then. Gives up and answers
  // false as soon as `stop()` is true, polled every `poll` while waiting.
  template <typename Stop>
  bool Take(const Stop& stop, std::chrono::milliseconds poll = std::chrono::milliseconds(100)) {
    std::unique_lock<std::mutex> lock(mu_);
    while (taken_ >= limit_) {
      if (stop()) return false;
      freed_.wait_for(lock, poll);
    }
    if (stop()) return false;
    ++taken_;
    return true;
  }

  // Gives back a slot taken by Take.
  void Give();

  // The server refused a new connection although the limit allowed it:
  // lowers the limit to the slots held by others and gives back the caller's
  // slot, so that the caller waits for one of them in its next Take. False
  // (and nothing changed) when the caller holds the only slot: then there
  // is nothing to wait for.
  bool GiveBackAfterRefusal();

  int limit() const;

 private:
  mutable std::mutex mu_;
  std::condition_variable freed_;
  int limit_;
  int taken_ = 0;
};

}  // namespace sql_connect

#endif  // CONFLUXER_SQL_CONNECT_CONNECTION_SLOTS_H_
