#ifndef COMMON_COUNT_EVENT_H_
#define COMMON_COUNT_EVENT_H_

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace common {

// A count that threads change and wait on, in either of two ways: for it to
// be above zero, then taking one (permits of a budget, or signals sent and
// not yet taken), or for it to be zero (work outstanding until it is all
// done). Thread-safe; the waits block without spinning. The thread whose wait
// returned may destroy the CountEvent at once, unless other threads still
// use it.
class CountEvent {
 public:
  explicit CountEvent(std::int64_t initial = 0) : count_(initial) {}
  CountEvent(const CountEvent&) = delete;
  CountEvent& operator=(const CountEvent&) = delete;

  // Adds `delta`, which may be negative. Wakes one waiter of Take when it adds
  // 1, all of them when it adds more; all waiters of WaitZero when the count
  // becomes zero. Never blocks beyond the internal lock.
  void Add(std::int64_t delta);

  // Waits until the count is above zero, then takes one from it.
  void Take();

  // Waits until the count is zero.
  void WaitZero();

  // The count now; stale as soon as it returns unless no other thread changes it.
  std::int64_t Count() const;

 private:
  mutable std::mutex mu_;
  std::condition_variable positive_;
  std::condition_variable zero_;
  std::int64_t count_;
};

}  // namespace common

#endif  // COMMON_COUNT_EVENT_H_
