#include "common/count_event.h"

namespace common {

// Every notification is sent under the lock: a waiter that sees zero may
// destroy the object at once, so nothing may touch it after the unlock.

void CountEvent::Add(std::int64_t delta) {
  std::lock_guard<std::mutex> lock(mu_);
  count_ += delta;
  if (count_ == 0) {
    zero_.notify_all();
  } else if (count_ > 0 && delta == 1) {
    positive_.notify_one();
  } else if (count_ > 0 && delta > 1) {
    positive_.notify_all();
  }
}

void CountEvent::Take() {
  std::unique_lock<std::mutex> lock(mu_);
  positive_.wait(lock, [this] { return count_ > 0; });
  if (--count_ == 0) zero_.notify_all();
}

void CountEvent::WaitZero() {
  std::unique_lock<std::mutex> lock(mu_);
  zero_.wait(lock, [this] { return count_ == 0; });
}

std::int64_t CountEvent::Count() const {
  std::lock_guard<std::mutex> lock(mu_);
  return count_;
}

}  // namespace common
