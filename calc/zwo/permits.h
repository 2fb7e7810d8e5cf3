#ifndef CALC_ZWO_PERMITS_H_
#define CALC_ZWO_PERMITS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "calc/zwo/blocks.h"
#include "common/count_event.h"

// The memory budget of the pipeline: every block is created with a permit and
// gives it back exactly once when it leaves the pipeline, so the number of
// blocks alive never exceeds the number of permits. A block that gives its
// permit back is kept for a later New to reuse, together with what it has
// allocated, so a steady run allocates almost nothing; kept blocks count
// against the same budget.
namespace zwo {

// A budget of at most kMaxPermits permits. Thread-safe; Take waits without
// spinning while no permit is available.
class Permits {
 public:
  static constexpr std::int64_t kMaxPermits = 10000;

  // Adds min(count, kMaxPermits) permits; call once, before any Take.
  void Add(std::int64_t count);
  // Waits for a permit and takes it.
  void Take();
  // Gives `count` permits back, waking waiters once for all of them.
  void Give(std::int64_t count = 1);

 private:
  common::CountEvent available_;
};

// Permits of ZWOBlocks and of ZWOActivityBlocks; the driver adds them once,
// before any reader starts.
void AddBlockPermissions(std::int64_t howManyBlocks);
void AddActivityBlockPermissions(std::int64_t howManyBlocks);

// Waits for a permit, then returns an empty block (a kept one, cleared, when
// there is one) with room for `fuelBlocks` fuel blocks, whose new emission
// lists get room for `emissionsPerFuelBlock` values (Tables::EmissionsPerFuelBlock).
std::unique_ptr<ZWOBlock> New(std::size_t fuelBlocks = ZWOBlock::kInitialFuelBlocks,
                              std::size_t emissionsPerFuelBlock = kDefaultEmissionsPerFuelBlock);
std::unique_ptr<ZWOActivityBlock> NewActivityBlock(std::size_t fuelBlocks = ZWOBlock::kInitialFuelBlocks,
                                                   std::size_t emissionsPerFuelBlock = kDefaultEmissionsPerFuelBlock);

// Takes the block out of the pipeline and gives its permit back.
void Recycle(std::unique_ptr<ZWOBlock> block);
void Recycle(std::unique_ptr<ZWOActivityBlock> block);

// Recycles every block of `blocks`, leaving it empty, with one wake-up of the
// waiting producers for all of them. A holder that gathers blocks for this
// must not wait for anything while it holds any.
void Recycle(std::vector<std::unique_ptr<ZWOBlock>>& blocks);
void Recycle(std::vector<std::unique_ptr<ZWOActivityBlock>>& blocks);

}  // namespace zwo

#endif  // CALC_ZWO_PERMITS_H_
