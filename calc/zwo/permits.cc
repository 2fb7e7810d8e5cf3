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

void Permits::Add(std::int64_t count) { Give(std::min(count, kMaxPermits)); }

void Permits::Take() {
  std::unique_lock<std::mutex> lock(mu_);
  available_cv_.wait(lock, [this] { return available_ > 0; });
  --available_;
}

void Permits::Give(std::int64_t count) {
  if (count <= 0) return;
  {
    std::lock_guard<std::mutex> lock(mu_);
    available_ += count;
  }
  if (count == 1) {
    available_cv_.notify_one();
  } else {
    available_cv_.notify_all();
  }
}

void AddBlockPermissions(std::int64_t howManyBlocks) { blockPermits().Add(howManyBlocks); }

void AddActivityBlockPermissions(std::int64_t howManyBlocks) {
  activityBlockPermits().Add(howManyBlocks);
}

std::unique_ptr<ZWOBlock> New(std::size_t fuelBlocks) {
  blockPermits().Take();
  auto block = std::make_unique<ZWOBlock>();
  block->FuelBlocks.reserve(fuelBlocks);
  return block;
}

std::unique_ptr<ZWOActivityBlock> NewActivityBlock(std::size_t fuelBlocks) {
  activityBlockPermits().Take();
  auto block = std::make_unique<ZWOActivityBlock>();
  block->ActivityFuelBlocks.reserve(fuelBlocks);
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

void GiveBlockPermits(std::int64_t count) { blockPermits().Give(count); }

void GiveActivityBlockPermits(std::int64_t count) { activityBlockPermits().Give(count); }

}  // namespace zwo
