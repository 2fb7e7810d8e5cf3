#include "calc/baseratecalculator/accumulator.h"

#include <utility>

#include "common/hash.h"
#include "common/prefetch.h"

namespace baseratecalculator {

zwo::ZWOKey FullKey(const StreamedKey& fields, const zwo::ZWOKey& constantKey, const zwo::AgeGroupTable& ageGroups) {
  zwo::ZWOKey key = constantKey;
  key.SourceTypeID = fields.SourceTypeID;
  key.RoadTypeID = fields.RoadTypeID;
  key.AvgSpeedBinID = fields.AvgSpeedBinID;
  key.HourDayID = fields.HourDayID;
  key.PollutantID = fields.PollutantID;
  key.ProcessID = fields.ProcessID;
  key.ModelYearID = fields.ModelYearID;
  key.FuelTypeID = fields.FuelTypeID;
  key.RegClassID = fields.RegClassID;
  key.DayID = key.HourDayID % 10;
  key.HourID = key.HourDayID / 10;
  key.CalcIDs(ageGroups);
  // As streamed: shore power and the alternative fuel block keep one that
  // CalcIDs would not give.
  key.PolProcessID = fields.PolProcessID;
  return key;
}

void StreamedBatch::AddFuelBlocks(const zwo::ZWOBlock& block) {
  for (const zwo::FuelBlock& fuelBlock : block.FuelBlocks) {
    const zwo::ZWOOpMode& opMode = *fuelBlock.OpMode;
    StreamedFuelBlock& added = fuelBlocks.emplace_back();
    added.key = StreamedKey::Of(fuelBlock.Key);
    added.hash = common::FieldHash()(added.key);
    added.firstShare = static_cast<std::uint32_t>(shares.size());
    added.shareCount = static_cast<std::uint32_t>(opMode.BaseRates.size());
    added.opModeID = opMode.OpModeID;
    added.generalFraction = opMode.GeneralFraction;
    added.generalFractionRate = opMode.GeneralFractionRate;
    for (const zwo::ZWOBaseRate& rate : opMode.BaseRates) {
      shares.push_back(RateShare{rate.FuelSubTypeID, rate.FuelFormulationID, rate.MeanBaseRate * rate.MarketShare,
                                 rate.MarketShare * rate.EmissionRate});
    }
  }
}

void StreamedBatch::Clear() {
  lines.Clear();
  recordCount = 0;
  blockCount = 0;
  fuelBlocks.clear();
  shares.clear();
}

void AccumulatedEntry::Start(const StreamedFuelBlock& first) {
  opModeID_ = first.opModeID;
  generalFraction_ = first.generalFraction;
  generalFractionRate_ = first.generalFractionRate;
}

RateShare* AccumulatedEntry::sumsOf(std::int64_t fuelFormulationID) {
  const std::size_t inlined = count_ < kInlineSums ? count_ : kInlineSums;
  for (std::size_t i = 0; i < inlined; ++i) {
    if (first_[i].FuelFormulationID == fuelFormulationID) return &first_[i];
  }
  for (RateShare& sums : more_) {
    if (sums.FuelFormulationID == fuelFormulationID) return &sums;
  }
  return nullptr;
}

void AccumulatedEntry::Add(const RateShare& share) {
  RateShare* sums = sumsOf(share.FuelFormulationID);
  if (sums == nullptr) {
    sums = count_ < kInlineSums ? &first_[count_] : &more_.emplace_back();
    *sums = RateShare{share.FuelSubTypeID, share.FuelFormulationID, 0, 0};
    ++count_;
  }
  sums->mean += share.mean;
  sums->emission += share.emission;
}

zwo::ZWOOpMode AccumulatedEntry::OpMode() const {
  zwo::ZWOOpMode opMode;
  opMode.OpModeID = opModeID_;
  opMode.GeneralFraction = generalFraction_;
  opMode.GeneralFractionRate = generalFractionRate_;
  opMode.BaseRates.reserve(count_);
  auto append = [&opMode](const RateShare& sums) {
    zwo::ZWOBaseRate& rate = opMode.BaseRates.emplace_back();
    rate.FuelSubTypeID = sums.FuelSubTypeID;
    rate.FuelFormulationID = sums.FuelFormulationID;
    rate.MarketShare = 1;
    rate.MeanBaseRate = sums.mean;
    rate.EmissionRate = sums.emission;
  };
  for (std::size_t i = 0; i < count_ && i < kInlineSums; ++i) append(first_[i]);
  for (const RateShare& sums : more_) append(sums);
  return opMode;
}

void Accumulator::mergeBatch(const StreamedBatch& batch) {
  // Every slot of the batch is asked for first, then every entry, so the
  // waits for memory overlap instead of adding up.
  for (const StreamedFuelBlock& fuelBlock : batch.fuelBlocks) accumulated_.PrefetchSlot(fuelBlock.hash);
  found_.clear();
  for (const StreamedFuelBlock& fuelBlock : batch.fuelBlocks) {
    const auto [entry, added] = accumulated_.TryEmplaceHashed(fuelBlock.hash, fuelBlock.key);
    AccumulatedEntry& accumulated = entry->second;
    if (added) accumulated.Start(fuelBlock);
    // The sums follow the key, which is read already, in the entry's next lines.
    const char* const sums = reinterpret_cast<const char*>(&accumulated);
    common::Prefetch(sums);
    common::Prefetch(sums + 64);
    common::Prefetch(sums + 128);
    found_.push_back(&accumulated);
  }
  AccumulatedEntry* const* found = found_.data();
  for (const StreamedFuelBlock& fuelBlock : batch.fuelBlocks) {
    AccumulatedEntry& accumulated = **found++;
    const RateShare* const shares = batch.shares.data() + fuelBlock.firstShare;
    for (std::uint32_t i = 0; i < fuelBlock.shareCount; ++i) accumulated.Add(shares[i]);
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
