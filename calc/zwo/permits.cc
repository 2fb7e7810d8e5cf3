#include "calc/zwo/permits.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace zwo {

namespace {

// The permits of one kind of block and the recycled blocks kept for reuse.
// Thread-safe.
template <typename Block>
class BlockPool {
 public:
  Permits& BlockPermits() { return permits_; }

  // Waits for a permit, then returns a kept block (cleared) or a new one.
  std::unique_ptr<Block> Take() {
    permits_.Take();
    std::unique_ptr<Block> block;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (!kept_.empty()) {
        block = std::move(kept_.back());
        kept_.pop_back();
      }
    }
    return block != nullptr ? std::move(block) : std::make_unique<Block>();
  }

  // Clears and keeps the blocks, leaving `blocks` empty, then gives their
  // permits back. Clearing here, where the block was last used, finds it
  // still in this processor's cache; the taker would find it in another's.
  void Give(std::vector<std::unique_ptr<Block>>& blocks) {
    const auto count = static_cast<std::int64_t>(blocks.size());
    for (std::unique_ptr<Block>& block : blocks) block->Clear();
    {
      std::lock_guard<std::mutex> lock(mu_);
      for (std::unique_ptr<Block>& block : blocks) kept_.push_back(std::move(block));
    }
    blocks.clear();
    permits_.Give(count);
  }

 private:
  Permits permits_;
  std::mutex mu_;
  // Never more than the permits given: each kept block once held one.
  std::vector<std::unique_ptr<Block>> kept_;
};

// Never destroyed: parser threads may wait on them while the process exits.
BlockPool<ZWOBlock>& blockPool() {
  static BlockPool<ZWOBlock>* const pool = new BlockPool<ZWOBlock>();
  return *pool;
}

BlockPool<ZWOActivityBlock>& activityBlockPool() {
  static BlockPool<ZWOActivityBlock>* const pool = new BlockPool<ZWOActivityBlock>();
  return *pool;
}

template <typename Block>
void recycleOne(BlockPool<Block>& pool, std::unique_ptr<Block> block) {
  std::vector<std::unique_ptr<Block>> blocks;
  blocks.push_back(std::move(block));
  pool.Give(blocks);
}

}  // namespace

void Permits::Add(std::int64_t count) { Give(std::min(count, kMaxPermits)); }

void Permits::Take() { available_.Take(); }

void Permits::Give(std::int64_t count) {
  if (count > 0) available_.Add(count);
}

void AddBlockPermissions(std::int64_t howManyBlocks) { blockPool().BlockPermits().Add(howManyBlocks); }

void AddActivityBlockPermissions(std::int64_t howManyBlocks) {
  activityBlockPool().BlockPermits().Add(howManyBlocks);
}

std::unique_ptr<ZWOBlock> New(std::size_t fuelBlocks, std::size_t emissionsPerFuelBlock) {
  std::unique_ptr<ZWOBlock> block = blockPool().Take();
  block->FuelBlocks.reserve(fuelBlocks);
  block->EmissionsPerFuelBlock = emissionsPerFuelBlock;
  return block;
}

std::unique_ptr<ZWOActivityBlock> NewActivityBlock(std::size_t fuelBlocks, std::size_t emissionsPerFuelBlock) {
  std::unique_ptr<ZWOActivityBlock> block = activityBlockPool().Take();
  block->ActivityFuelBlocks.reserve(fuelBlocks);
  block->EmissionsPerFuelBlock = emissionsPerFuelBlock;
  return block;
}

void Recycle(std::unique_ptr<ZWOBlock> block) { recycleOne(blockPool(), std::move(block)); }

void Recycle(std::unique_ptr<ZWOActivityBlock> block) { recycleOne(activityBlockPool(), std::move(block)); }

void Recycle(std::vector<std::unique_ptr<ZWOBlock>>& blocks) { blockPool().Give(blocks); }

void Recycle(std::vector<std::unique_ptr<ZWOActivityBlock>>& blocks) { activityBlockPool().Give(blocks); }

}  // namespace zwo
