#ifndef CALC_ZWO_PERMITS_H_
#define CALC_ZWO_PERMITS_H_

#include <cstdint>
#include <memory>

#include "calc/zwo/blocks.h"
#include "common/bounded_queue.h"

// The memory budget of the pipeline: every block is created with a permit and
// gives it back exactly once when it leaves the pipeline, so the number of
// blocks alive never exceeds the number of permits.
namespace zwo {

// A budget of at most kMaxPermits permits. Thread-safe; Take waits without
// spinning while no permit is available.
class Permits {
 public:
  static constexpr std::int64_t kMaxPermits = 10000;

  Permits() : queue_(kMaxPermits) {}

  // Adds min(count, kMaxPermits) permits; call once, before any Take.
  void Add(std::int64_t count);
  // Waits for a permit and takes it.
  void Take();
  // Gives one permit back.
  void Give();

 private:
  common::BoundedQueue<int> queue_;
};

// Permits of ZWOBlocks and of ZWOActivityBlocks; the driver adds them once,
// before any reader starts.
void AddBlockPermissions(std::int64_t howManyBlocks);
void AddActivityBlockPermissions(std::int64_t howManyBlocks);

// Waits for a permit, then returns an empty block.
std::unique_ptr<ZWOBlock> New();
std::unique_ptr<ZWOActivityBlock> NewActivityBlock();

// Drops the block and gives its permit back.
void Recycle(std::unique_ptr<ZWOBlock> block);
void Recycle(std::unique_ptr<ZWOActivityBlock> block);

}  // namespace zwo

#endif  // CALC_ZWO_PERMITS_H_
