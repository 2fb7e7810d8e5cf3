#ifndef COMMON_BOUNDED_QUEUE_H_
#define COMMON_BOUNDED_QUEUE_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace common {

// A first-in first-out queue of at most `capacity` items, safe for any number
// of producers and consumers. Put blocks while the queue is full, Take while it
// is empty; neither spins. Putting an item hands it over: the queue owns it
// until a Take returns it.
//
// Close is optional: queues that live as long as the process never need it.
// After Close, Put refuses new items and Take drains what is left, then
// returns nullopt.
template <typename T>
class BoundedQueue {
 public:
  // `capacity` must be at least 1.
  explicit BoundedQueue(std::size_t capacity) : BoundedQueue(capacity, capacity) {}

  // As above, but producers that wait for room are woken only once consumers
  // have drained the queue to `refill_mark` items; they then refill it in one
  // go instead of one wake-up per item taken. Only for queues whose consumers
  // never stop taking while items remain: a waiting producer may otherwise
  // wait while there is room.
  BoundedQueue(std::size_t capacity, std::size_t refill_mark) : BoundedQueue(capacity, refill_mark, 1) {}

  // As above, and consumers that wait for an item are woken only once the
  // queue holds `wake_mark` items (at most the capacity), or when it is
  // closed or WakeConsumers is called: each wake-up then finds several items
  // instead of one. Only for queues whose producers never wait, while fewer
  // items than that are queued, for anything that the consumers must do
  // first, unless they call WakeConsumers before: a waiting consumer may
  // otherwise wait while there are items.
  BoundedQueue(std::size_t capacity, std::size_t refill_mark, std::size_t wake_mark)
      : capacity_(capacity < 1 ? 1 : capacity),
        refill_mark_(refill_mark < capacity_ ? refill_mark : capacity_ - 1),
        wake_mark_(wake_mark < 1 ? 1 : wake_mark < capacity_ ? wake_mark : capacity_) {}

  BoundedQueue(const BoundedQueue&) = delete;
  BoundedQueue& operator=(const BoundedQueue&) = delete;

  // Waits for room, then appends `item`. Returns false, dropping `item`, when
  // the queue is or becomes closed.
  bool Put(T item) {
    std::unique_lock<std::mutex> lock(mu_);
    not_full_.wait(lock, [this] { return closed_ || items_.size() < capacity_; });
    if (closed_) return false;
    items_.push_back(std::move(item));
    const std::size_t queued = items_.size();
    lock.unlock();
    if (wake_mark_ == 1) {
      not_empty_.notify_one();
    } else if (queued >= wake_mark_) {
      not_empty_.notify_all();
    }
    return true;
  }

  // Waits for an item and removes it. Returns nullopt only when the queue is
  // closed and empty.
  std::optional<T> Take() {
    std::unique_lock<std::mutex> lock(mu_);
    not_empty_.wait(lock, [this] { return closed_ || !items_.empty(); });
    return takeFront(lock);
  }

  // Removes the first item if there is one, without waiting; nullopt when the
  // queue is empty.
  std::optional<T> TryTake() {
    std::unique_lock<std::mutex> lock(mu_);
    return takeFront(lock);
  }

  // Wakes the consumers waiting for an item, however few are queued: for a
  // producer of a queue with a wake mark that is about to wait for what the
  // consumers do with the items already put.
  void WakeConsumers() { not_empty_.notify_all(); }

  // Wakes every waiter; later Puts fail and Takes return what is left.
  void Close() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      closed_ = true;
    }
    not_full_.notify_all();
    not_empty_.notify_all();
  }

  std::size_t Capacity() const { return capacity_; }

 private:
  // Removes the first item, if any, and wakes producers as the refill mark
  // asks; releases `lock`.
  std::optional<T> takeFront(std::unique_lock<std::mutex>& lock) {
    if (items_.empty()) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    const bool wake_producers = items_.size() <= refill_mark_;
    lock.unlock();
    if (wake_producers) {
      if (refill_mark_ + 1 == capacity_) {
        not_full_.notify_one();
      } else {
        not_full_.notify_all();
      }
    }
    return item;
  }

  const std::size_t capacity_;
  const std::size_t refill_mark_;
  const std::size_t wake_mark_;
  std::mutex mu_;
  std::condition_variable not_full_;
  std::condition_variable not_empty_;
  std::deque<T> items_;
  bool closed_ = false;
};

}  // namespace common

#endif  // COMMON_BOUNDED_QUEUE_H_
