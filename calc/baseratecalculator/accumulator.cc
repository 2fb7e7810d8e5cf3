/*
 * Sums adjusted base rates per key and fuel formulation, with results that do not depend on which
 * thread finishes first. AddFuelBlocks turns adjusted fuel blocks into the records of a
 * StreamedBatch, packing and hashing their keys beforehand. Accumulator::Merge parks batches by
 * sequence and lets one caller feed them in order to AccumulatedFuelBlocks. There an
 * open-addressing index maps a key to an entry number, which is the position in both sums_ and
 * rests_ and stays the same until Release hands everything over.
 */
#include "calc/baseratecalculator/accumulator.h"

#include <utility>

#include "common/hash.h"
#include "common/line_reader.h"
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
  // An HourDayID of 85 gives day 5 and hour 8; both are set before CalcIDs derives the remaining
  // identifiers.
  key.DayID = key.HourDayID % 10;
  key.HourID = key.HourDayID / 10;
  key.CalcIDs(ageGroups);
  // As streamed: shore power and the alternative fuel block keep one that
  // CalcIDs would not give.
  key.PolProcessID = fields.PolProcessID;
  return key;
}

namespace {

// Places `value` at bit `shift` of `word` when it fits `bits` bits; false otherwise.
bool PackField(std::int64_t value, int bits, int shift, std::uint64_t& word) {
  // A negative value becomes a huge unsigned one and fails the test below like any too wide one;
  // in 8 bits, 255 fits and 256 does not.
  const auto unsignedValue = static_cast<std::uint64_t>(value);
  if (unsignedValue >> bits != 0) return false;
  word |= unsignedValue << shift;
  return true;
}

// The bits that pick the slot of a streamed key whose packed form is `packed`:
// from the two words, or from the whole key when it does not pack. Pure.
std::uint32_t SlotHash(const PackedKey& packed, const StreamedKey& key) {
  return common::SpreadHash(packed.Packed() ? common::HashFields(packed.low, packed.high)
                                            : common::FieldHash()(key));
}

}  // namespace

PackedKey PackedKey::Of(const StreamedKey& key) {
  std::uint64_t low = 0;
  // Bit 63 is the packed mark, above PolProcessID's bits 40 to 62, so the word is not 0 even for a
  // key of zeros.
  std::uint64_t high = std::uint64_t{1} << 63;
  // The bit ranges do not overlap, so distinct keys give distinct words: SourceTypeID 21 and
  // RoadTypeID 4 add 21 + 4 * 65536 = 262165 to low.
  const bool fits = PackField(key.SourceTypeID, 16, 0, low) && PackField(key.RoadTypeID, 8, 16, low) &&
                    PackField(key.AvgSpeedBinID, 8, 24, low) && PackField(key.HourDayID, 16, 32, low) &&
                    PackField(key.ProcessID, 8, 48, low) && PackField(key.FuelTypeID, 8, 56, low) &&
                    PackField(key.PollutantID, 16, 0, high) && PackField(key.ModelYearID, 16, 16, high) &&
                    PackField(key.RegClassID, 8, 32, high) && PackField(key.PolProcessID, 23, 40, high);
  return fits ? PackedKey{low, high} : PackedKey{};
}

void StreamedBatch::AddFuelBlocks(const zwo::ZWOBlock& block) {
  for (const zwo::FuelBlock& fuelBlock : block.FuelBlocks) {
    const zwo::ZWOOpMode& opMode = *fuelBlock.OpMode;
    StreamedFuelBlock& added = fuelBlocks.emplace_back();
    added.key = StreamedKey::Of(fuelBlock.Key);
    added.packed = PackedKey::Of(added.key);
    added.slotHash = SlotHash(added.packed, added.key);
    // An index rather than a pointer, since shares may move as it grows: after 5 shares, a fuel
    // block with 3 base rates gets firstShare 5 and shareCount 3.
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
  text.size = 0;
  lineCount = 0;
  overlongLines.clear();
  recordCount = 0;
  blockCount = 0;
  fuelBlocks.clear();
  shares.clear();
}

std::optional<zwo::ZWOOpMode> AccumulatedFuelBlocks::Find(const StreamedKey& key) const {
  // Without slots the mask would wrap to all ones and the first probe would read outside the
  // vector.
  if (slots_.empty()) return std::nullopt;
  const PackedKey packed = PackedKey::Of(key);
  const std::uint32_t bits = SlotHash(packed, key);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = bits & mask; slots_[i].entry != kFree; i = (i + 1) & mask) {
    const std::uint32_t entry = slots_[i].entry;
    if (slots_[i].hash == bits && sums_[entry].key == packed && rests_[entry].key == key) return opModeOf(entry);
  }
  return std::nullopt;
}

void AccumulatedFuelBlocks::reserve(std::size_t more) {
  // Counts each of the `more` keys as new and keeps half the slots free, so that searches end: 10
  // entries and 5 more need 30 slots, and an index of 16 grows to 32.
  const std::size_t needed = 2 * (sums_.size() + more);
  if (needed <= slots_.size()) return;
  std::size_t size = slots_.empty() ? 16 : slots_.size();
  while (size < needed) size *= 2;
  std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(size));
  const std::size_t mask = size - 1;
  for (const Slot& slot : old) {
    if (slot.entry == kFree) continue;
    std::size_t i = slot.hash & mask;
    while (slots_[i].entry != kFree) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

void AccumulatedFuelBlocks::prefetchSlot(std::uint32_t bits) const {
  common::Prefetch(&slots_[bits & (slots_.size() - 1)]);
}

std::uint32_t AccumulatedFuelBlocks::findOrAdd(const StreamedFuelBlock& block) {
  const std::uint32_t bits = block.slotHash;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = bits & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.entry == kFree) {
      // The size before the append is the new entry's number, so sums_ and rests_ must each gain
      // one element here.
      slot = Slot{bits, static_cast<std::uint32_t>(sums_.size())};
      sums_.emplace_back().key = block.packed;
      Rest& rest = rests_.emplace_back();
      rest.key = block.key;
      rest.opModeID = block.opModeID;
      rest.generalFraction = block.generalFraction;
      rest.generalFractionRate = block.generalFractionRate;
      return slot.entry;
    }
    // Keys that do not pack all share the form {0, 0}, so for them the whole key decides; for the
    // others the packed form suffices and rests_ is not touched.
    if (slot.hash == bits && sums_[slot.entry].key == block.packed &&
        (block.packed.Packed() || rests_[slot.entry].key == block.key)) {
      return slot.entry;
    }
  }
}

void AccumulatedFuelBlocks::prefetchFirstSums(std::uint32_t bits) const {
  // After a collision this may be another key's entry; the prefetch is then merely wasted, as
  // findOrAdd does the real search.
  const Slot& slot = slots_[bits & (slots_.size() - 1)];
  if (slot.entry == kFree) return;
  const char* const sums = reinterpret_cast<const char*>(&sums_[slot.entry]);
  common::Prefetch(sums);
  // Sums takes 16 + 8 + 3 * 32 = 120 bytes, which its alignment rounds up to 128, hence a second
  // line of 64.
  common::Prefetch(sums + 64);
}

void AccumulatedFuelBlocks::add(std::uint32_t entry, const RateShare& share) {
  Sums& sums = sums_[entry];
  // The count includes the formulations in rest.more: with 6 of them, 4 are searched here and 2 in
  // addElsewhere.
  const std::uint32_t inlined = sums.count < kInlineSums ? sums.count : kInlineSums;
  for (std::uint32_t i = 0; i < inlined; ++i) {
    if (sums.formulation[i] == share.FuelFormulationID) {
      sums.mean[i] += share.mean;
      sums.emission[i] += share.emission;
      return;
    }
  }
  addElsewhere(sums, rests_[entry], share);
}

void AccumulatedFuelBlocks::addElsewhere(Sums& sums, Rest& rest, const RateShare& share) {
  for (RateShare& more : rest.more) {
    if (more.FuelFormulationID == share.FuelFormulationID) {
      more.mean += share.mean;
      more.emission += share.emission;
      return;
    }
  }
  // A new formulation: its sums start at 0, as a sum of base rates does.
  if (sums.count < kInlineSums) {
    const std::uint32_t i = sums.count;
    sums.formulation[i] = share.FuelFormulationID;
    rest.subType[i] = share.FuelSubTypeID;
    // Adding to 0 rather than assigning turns a share of minus zero into plus zero, as a running
    // sum would.
    sums.mean[i] = 0;
    sums.emission[i] = 0;
    sums.mean[i] += share.mean;
    sums.emission[i] += share.emission;
  } else {
    RateShare& more = rest.more.emplace_back(RateShare{share.FuelSubTypeID, share.FuelFormulationID, 0, 0});
    more.mean += share.mean;
    more.emission += share.emission;
  }
  ++sums.count;
}

zwo::ZWOOpMode AccumulatedFuelBlocks::opModeOf(std::size_t entry) const {
  const Sums& sums = sums_[entry];
  const Rest& rest = rests_[entry];
  zwo::ZWOOpMode opMode;
  opMode.OpModeID = rest.opModeID;
  opMode.GeneralFraction = rest.generalFraction;
  opMode.GeneralFractionRate = rest.generalFractionRate;
  opMode.BaseRates.reserve(sums.count);
  auto append = [&opMode](std::int64_t subType, std::int64_t formulation, double mean, double emission) {
    zwo::ZWOBaseRate& rate = opMode.BaseRates.emplace_back();
    rate.FuelSubTypeID = subType;
    rate.FuelFormulationID = formulation;
    rate.MarketShare = 1;
    rate.MeanBaseRate = mean;
    rate.EmissionRate = emission;
  };
  for (std::uint32_t i = 0; i < sums.count && i < kInlineSums; ++i) {
    append(rest.subType[i], sums.formulation[i], sums.mean[i], sums.emission[i]);
  }
  for (const RateShare& more : rest.more) append(more.FuelSubTypeID, more.FuelFormulationID, more.mean, more.emission);
  return opMode;
}

void Accumulator::mergeBatch(const StreamedBatch& batch) {
  // The index and the sums are far bigger than a core's cache, so each fuel
  // block's slot is asked for well ahead of its turn and then, once it has
  // come, the sums it points at, so that the waits for memory overlap
  // instead of adding up.
  constexpr std::size_t kSlotsAhead = 16;
  constexpr std::size_t kSumsAhead = 8;
  const std::vector<StreamedFuelBlock>& blocks = batch.fuelBlocks;
  // Done once for the whole batch, so that slots_ does not move between a prefetch and its use.
  accumulated_.reserve(blocks.size());
  for (std::size_t i = 0; i < blocks.size() && i < kSlotsAhead; ++i) accumulated_.prefetchSlot(blocks[i].slotHash);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (i + kSlotsAhead < blocks.size()) accumulated_.prefetchSlot(blocks[i + kSlotsAhead].slotHash);
    // This reads the slot, so it runs later than the slot's own prefetch: at i = 20 it reads that
    // of block 28, asked for at i = 12.
    if (i + kSumsAhead < blocks.size()) accumulated_.prefetchFirstSums(blocks[i + kSumsAhead].slotHash);
    const StreamedFuelBlock& block = blocks[i];
    const std::uint32_t entry = accumulated_.findOrAdd(block);
    const RateShare* const shares = batch.shares.data() + block.firstShare;
    for (std::uint32_t j = 0; j < block.shareCount; ++j) accumulated_.add(entry, shares[j]);
  }
}

void Accumulator::Merge(std::unique_ptr<StreamedBatch> batch, std::vector<std::unique_ptr<StreamedBatch>>& merged) {
  std::unique_lock<std::mutex> lock(guard_);
  const std::uint64_t sequence = batch->sequence;
  waiting_.emplace(sequence, std::move(batch));
  // The merging caller looks in waiting_ again under the lock before it stops, so the batch just
  // parked is picked up there.
  if (merging_) return;
  merging_ = true;
  for (;;) {
    const auto waiting = waiting_.find(next_);
    // With next_ at 3 and batches 4 and 5 parked, the arrival of 3 merges all three; were 4
    // missing, 5 would stay parked.
    if (waiting == waiting_.end()) break;
    std::unique_ptr<StreamedBatch> next = std::move(waiting->second);
    waiting_.erase(waiting);
    ++next_;
    // The merge itself runs unlocked, so that the threads parking batches
    // meanwhile never sleep on the lock.
    lock.unlock();
    for (std::uint64_t line : next->overlongLines) {
      common::LineReader::PrintOverlongLine(*next->file, linesMerged_ + line);
    }
    linesMerged_ += next->lineCount;
    next->complaints.Report();
    mergeBatch(*next);
    lock.lock();
    recordCount_ += next->recordCount;
    merged.push_back(std::move(next));
  }
  // Cleared in the same hold of the lock as the failed search, so no batch can be parked unnoticed
  // in between.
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
  linesMerged_ = 0;
  // The fresh object has no slots either, so the index is built anew from 16 slots up when the
  // next fuel blocks come.
  return std::exchange(accumulated_, AccumulatedFuelBlocks());
}

}  // namespace baseratecalculator
