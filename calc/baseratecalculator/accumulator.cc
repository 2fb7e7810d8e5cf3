#include "calc/baseratecalculator/accumulator.h"

#include <utility>

#include "common/prefetch.h"

namespace baseratecalculator {

namespace {

// Room for the formulations of a key, which come from one fuel supply list.
constexpr std::size_t kInitialFormulations = 4;

zwo::ZWOBaseRate& combinedRateOf(std::vector<zwo::ZWOBaseRate>& combined, const zwo::ZWOBaseRate& rate) {
  for (zwo::ZWOBaseRate& existing : combined) {
    if (existing.FuelFormulationID == rate.FuelFormulationID) return existing;
  }
  zwo::ZWOBaseRate& added = combined.emplace_back();
  added.FuelSubTypeID = rate.FuelSubTypeID;
  added.FuelFormulationID = rate.FuelFormulationID;
  added.MarketShare = 1;
  return added;
}

// Adds the base rates of `fuelBlock` to its key's `entry`, first taking the
// fuel block's op mode data when the fuel block `added` the entry.
void mergeFuelBlock(zwo::ZWOOpMode& entry, bool added, const zwo::FuelBlock& fuelBlock) {
  const zwo::ZWOOpMode& opMode = *fuelBlock.OpMode;
  if (added) {
    entry.OpModeID = opMode.OpModeID;
    entry.GeneralFraction = opMode.GeneralFraction;
    entry.GeneralFractionRate = opMode.GeneralFractionRate;
    entry.BaseRates.reserve(kInitialFormulations);
  }
  for (const zwo::ZWOBaseRate& rate : opMode.BaseRates) {
    zwo::ZWOBaseRate& combined = combinedRateOf(entry.BaseRates, rate);
    combined.MeanBaseRate += rate.MeanBaseRate * rate.MarketShare;
    combined.EmissionRate += rate.MarketShare * rate.EmissionRate;
  }
}

}  // namespace

void Accumulator::mergeBatch(const StreamedBatch& batch) {
  // Every slot of the batch is asked for first, then every entry, so the
  // waits for memory overlap instead of adding up.
  hashes_.clear();
  for (std::size_t i = 0; i < batch.blockCount; ++i) {
    for (const zwo::FuelBlock& fuelBlock : batch.blocks[i].FuelBlocks) {
      const std::size_t hash = StreamedKeyHash()(fuelBlock.Key);
      hashes_.push_back(hash);
      accumulated_.PrefetchSlot(hash);
    }
  }
  found_.clear();
  const std::size_t* hash = hashes_.data();
  for (std::size_t i = 0; i < batch.blockCount; ++i) {
    for (const zwo::FuelBlock& fuelBlock : batch.blocks[i].FuelBlocks) {
      const auto [entry, added] = accumulated_.TryEmplaceHashed(*hash++, fuelBlock.Key);
      common::Prefetch(entry->second.BaseRates.data());
      found_.push_back(Found{&entry->second, added});
    }
  }
  const Found* found = found_.data();
  for (std::size_t i = 0; i < batch.blockCount; ++i) {
    for (const zwo::FuelBlock& fuelBlock : batch.blocks[i].FuelBlocks) {
      mergeFuelBlock(*found->opMode, found->added, fuelBlock);
      ++found;
    }
  }
}

void Accumulator::Merge(std::unique_ptr<StreamedBatch> batch, std::vector<std::unique_ptr<StreamedBatch>>& merged) {
  std::unique_lock<std::mutex> lock(guard_);
  const std::uint64_t sequence = batch->sequence;
  waiting_.emplace(sequence, std::move(batch));
  if (merging_) return;
  merging_ = true;
  for (;;) {
    const auto waiting = waiting_.find(next_);
    if (waiting == waiting_.end()) break;
    std::unique_ptr<StreamedBatch> next = std::move(waiting->second);
    waiting_.erase(waiting);
    ++next_;
    // The merge itself runs unlocked, so that the threads parking batches
    // meanwhile never sleep on the lock.
    lock.unlock();
    next->complaints.Report();
    mergeBatch(*next);
    lock.lock();
    recordCount_ += next->recordCount;
    merged.push_back(std::move(next));
  }
  merging_ = false;
}

std::int64_t Accumulator::RecordCount() {
  std::lock_guard<std::mutex> lock(guard_);
  return recordCount_;
}

AccumulatedFuelBlocks Accumulator::Release() {
  std::lock_guard<std::mutex> lock(guard_);
  next_ = 0;
  recordCount_ = 0;
  return std::exchange(accumulated_, AccumulatedFuelBlocks());
}

}  // namespace baseratecalculator
