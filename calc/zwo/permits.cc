#include "calc/zwo/permits.h"

#include <algorithm>

namespace zwo {

namespace {

// Never destroyed: parser threads may wait on them while the process exits.
Permits& blockPermits() {
  static Permits* const permits = new Permits();
  return *permits;
}

Permits& activityBlockPermits() {
  static Permits* const permits = new Permits();
  return *permits;
}

}  // namespace

void Permits::Add(std::int64_t count) {
  for (std::int64_t i = std::min(count, kMaxPermits); i > 0; --i) queue_.Put(1);
}

void Permits::Take() { queue_.Take(); }

void Permits::Give() { queue_.Put(1); }

void AddBlockPermissions(std::int64_t howManyBlocks) { blockPermits().Add(howManyBlocks); }

void AddActivityBlockPermissions(std::int64_t howManyBlocks) {
  activityBlockPermits().Add(howManyBlocks);
}

std::unique_ptr<ZWOBlock> New() {
  blockPermits().Take();
  auto block = std::make_unique<ZWOBlock>();
  block->FuelBlocks.reserve(ZWOBlock::kInitialFuelBlocks);
  return block;
}

std::unique_ptr<ZWOActivityBlock> NewActivityBlock() {
  activityBlockPermits().Take();
  auto block = std::make_unique<ZWOActivityBlock>();
  block->ActivityFuelBlocks.reserve(ZWOBlock::kInitialFuelBlocks);
  return block;
}

void Recycle(std::unique_ptr<ZWOBlock> block) {
  block.reset();
  blockPermits().Give();
}

void Recycle(std::unique_ptr<ZWOActivityBlock> block) {
  block.reset();
  activityBlockPermits().Give();
}

}  // namespace zwo
