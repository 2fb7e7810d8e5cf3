#ifndef CALC_BASERATECALCULATOR_ACCUMULATOR_H_
#define CALC_BASERATECALCULATOR_ACCUMULATOR_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "calc/parse/converters.h"
#include "calc/zwo/blocks.h"
#include "common/chunk_reader.h"

// Accumulation of adjusted base rates by key. The collapse into emissions
// only needs, per key and fuel formulation, the sums of MeanBaseRate times
// MarketShare and of MarketShare times EmissionRate, so those sums are what an
// accumulated fuel block keeps: one base rate per formulation, in order of
// first appearance, holding the two sums with a market share of 1. Collapsing
// that list gives the same bits as collapsing every base rate one by one in
// file order, and memory grows with the number of distinct keys only.
namespace baseratecalculator {

// The fields in which the keys of streamed fuel blocks can differ. The others
// are the run's constants (state to month, link) or follow from these (day
// and hour from HourDayID, age and age group from the model year), so two
// streamed keys are equal exactly when these fields are. PolProcessID is one
// of them: shore power changes a block's process but not its PolProcessID.
struct StreamedKey {
  std::int64_t SourceTypeID = 0;
  std::int64_t RoadTypeID = 0;
  std::int64_t AvgSpeedBinID = 0;
  std::int64_t HourDayID = 0;
  std::int64_t PollutantID = 0;
  std::int64_t ProcessID = 0;
  std::int64_t ModelYearID = 0;
  std::int64_t FuelTypeID = 0;
  std::int64_t RegClassID = 0;
  std::int64_t PolProcessID = 0;

  static StreamedKey Of(const zwo::ZWOKey& key) {
    return StreamedKey{key.SourceTypeID, key.RoadTypeID,  key.AvgSpeedBinID, key.HourDayID,  key.PollutantID,
                       key.ProcessID,    key.ModelYearID, key.FuelTypeID,    key.RegClassID, key.PolProcessID};
  }
  std::array<std::int64_t, 10> Fields() const {
    return {SourceTypeID, RoadTypeID,  AvgSpeedBinID, HourDayID,  PollutantID,
            ProcessID,    ModelYearID, FuelTypeID,    RegClassID, PolProcessID};
  }
  bool operator==(const StreamedKey&) const = default;
};

// A streamed key in two words, for a key whose fields fit the widths below,
// as identifiers do: the accumulation hashes and compares these instead of
// ten fields. Two keys that pack are equal exactly when their packed forms
// are. A key that does not pack (a negative or too wide field) gets the form
// {0, 0}, which no packed key has, and is compared whole.
struct PackedKey {
  std::uint64_t low = 0;
  std::uint64_t high = 0;

  // Packs `key`: SourceTypeID, HourDayID, PollutantID and ModelYearID in 16
  // bits each, PolProcessID in 23, the other five in 8, and a bit that marks
  // the form as packed. Pure.
  static PackedKey Of(const StreamedKey& key);
  bool Packed() const { return high != 0; }
  bool operator==(const PackedKey&) const = default;
};

// The whole key of a streamed fuel block whose varying fields are `fields`:
// the run's constant fields from `constantKey`, and the day, hour, age and age
// group derived from `fields` as the streamed key's were. Pure.
zwo::ZWOKey FullKey(const StreamedKey& fields, const zwo::ZWOKey& constantKey, const zwo::AgeGroupTable& ageGroups);

// A base rate's part of its key's sums, or (accumulated) the sums themselves.
struct RateShare {
  std::int64_t FuelSubTypeID = 0;
  std::int64_t FuelFormulationID = 0;
  double mean = 0;      // MeanBaseRate * MarketShare
  double emission = 0;  // MarketShare * EmissionRate
};

// An adjusted fuel block as the accumulator takes it: its key's varying
// fields, packed and whole, the op mode data kept from a key's first fuel
// block, and its rate shares.
struct StreamedFuelBlock {
  // The bits that pick the key's slot in the accumulation's index: made by
  // the adjustment thread, so that the merge, which runs one batch at a
  // time, does not.
  std::uint32_t slotHash = 0;
  PackedKey packed;
  StreamedKey key;
  std::uint32_t firstShare = 0;  // in StreamedBatch::shares
  std::uint32_t shareCount = 0;
  std::int64_t opModeID = 0;
  double generalFraction = 0;
  double generalFractionRate = 0;
};

// Consecutive lines of one base rate file, the `sequence`th such chunk of the
// file (counting from 0), and what an adjustment thread made of them. The
// buffers stay with the batch when it is reused, so a steady run allocates
// almost nothing per line.
struct StreamedBatch {
  // Appends the fuel blocks of an adjusted block, each with one share per
  // base rate; the block stays as it is.
  void AddFuelBlocks(const zwo::ZWOBlock& block);
  // Forgets the lines and what was made of them, keeping the buffers.
  void Clear();

  bool byAge = false;  // from "baseratebyage" rather than "baserate"
  std::uint64_t sequence = 0;
  const std::filesystem::path* file = nullptr;  // the file read, for reports
  common::LineChunk text;
  // The lines of the text, empty and over-long ones included, and the numbers
  // of the over-long ones within the text (counting from 1), which are
  // reported when the batch is merged and otherwise skipped.
  std::uint64_t lineCount = 0;
  std::vector<std::uint64_t> overlongLines;
  // Lines with enough fields.
  std::int64_t recordCount = 0;
  // Lines that made a block.
  std::size_t blockCount = 0;
  // The fuel blocks of those blocks (a line's own, maybe with an alternative
  // one) in file order, and their shares.
  std::vector<StreamedFuelBlock> fuelBlocks;
  std::vector<RateShare> shares;
  // Failed conversions of the lines, reported when the batch is merged.
  parse::ComplaintLog complaints;
};

// The accumulation of every key: the op mode data of its first fuel block in
// file order and the sums of its formulations, one base rate per formulation
// in order of first appearance. Entries stay in the order their keys first
// came. Not thread-safe; the Accumulator fills it.
class AccumulatedFuelBlocks {
 public:
  std::size_t size() const { return sums_.size(); }

  // Calls visit(key, opMode) for every key, in the order the keys first came,
  // with the op mode of its sums: one base rate per formulation with a market
  // share of 1.
  template <typename Visit>
  void ForEach(Visit&& visit) const {
    for (std::size_t entry = 0; entry < sums_.size(); ++entry) visit(rests_[entry].key, opModeOf(entry));
  }

  // The op mode of `key`'s sums, as ForEach gives it; none when the key never came.
  std::optional<zwo::ZWOOpMode> Find(const StreamedKey& key) const;

 private:
  friend class Accumulator;

  static constexpr std::uint32_t kFree = std::numeric_limits<std::uint32_t>::max();
  // Most keys have a few formulations; their sums live in the entry's Sums,
  // so a merge reads two cache lines of a key.
  static constexpr std::uint32_t kInlineSums = 4;

  // What a merge reads and writes of an entry.
  struct alignas(64) Sums {
    PackedKey key;
    std::uint32_t count = 0;  // formulations so far
    std::int64_t formulation[kInlineSums];
    double mean[kInlineSums];
    double emission[kInlineSums];
  };
  // The rest of an entry: read when a key or formulation comes first and when
  // the entry is released.
  struct Rest {
    StreamedKey key;
    std::int64_t opModeID = 0;
    double generalFraction = 0;
    double generalFractionRate = 0;
    std::int64_t subType[kInlineSums] = {};
    // Formulations past the first kInlineSums, with their sums.
    std::vector<RateShare> more;
  };
  // An index slot: the key's slot hash and the entry's number.
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t entry = kFree;
  };

  // Makes room in the index for `more` new keys, so that adding them moves no slot.
  void reserve(std::size_t more);
  // Asks for the index slot where the search for a key of slot hash `bits` starts.
  void prefetchSlot(std::uint32_t bits) const;
  // The entry of `block`'s key, started with the block's op mode data when
  // the key is new. Only after reserve made room for it.
  std::uint32_t findOrAdd(const StreamedFuelBlock& block);
  // Asks for the sums of the entry in the slot where the search for a key of
  // slot hash `bits` starts, if that slot holds one: the entry the search
  // finds in the common case. Reads the slot.
  void prefetchFirstSums(std::uint32_t bits) const;
  // Adds `share` to the sums of its formulation in `entry`, starting them
  // when the formulation is new.
  void add(std::uint32_t entry, const RateShare& share);
  // `add` for a formulation not among the entry's inline sums.
  void addElsewhere(Sums& sums, Rest& rest, const RateShare& share);
  zwo::ZWOOpMode opModeOf(std::size_t entry) const;

  std::vector<Slot> slots_;  // a power of two of them, at most half used
  std::vector<Sums> sums_;  // by entry
  // By entry; a deque, so that growing it copies nothing.
  std::deque<Rest> rests_;
};

// The map of accumulated fuel blocks and the lock over it. Batches are merged
// in the order they were streamed, whatever order the adjustment threads
// finish them in, so the sums, the op mode kept and the console's complaints
// never depend on timing. Thread-safe.
class Accumulator {
 public:
  // Merges `batch` as soon as every earlier batch since the last Release is
  // merged; until then the batch waits here. Merging reports the batch's
  // over-long lines, with their numbers in the file, and its complaints,
  // counts its records and adds its fuel blocks. One caller at a
  // time merges, outside the lock, every batch whose turn has come,
  // including those parked by others meanwhile; it appends them to `merged`.
  // Never waits, but for the lock's short holds.
  void Merge(std::unique_ptr<StreamedBatch> batch, std::vector<std::unique_ptr<StreamedBatch>>& merged);

  // The records of the batches merged since the last Release.
  std::int64_t RecordCount();

  // Hands over the accumulated fuel blocks and starts again empty, with the
  // next sequence 0 and no records. Only when every streamed batch has been
  // merged.
  AccumulatedFuelBlocks Release();

 private:
  // Merges the batch's fuel blocks, in order.
  void mergeBatch(const StreamedBatch& batch);

  std::mutex guard_;  // over the four members below
  std::uint64_t next_ = 0;
  std::int64_t recordCount_ = 0;
  std::map<std::uint64_t, std::unique_ptr<StreamedBatch>> waiting_;
  // Whether a caller of Merge is merging; only that one touches the members
  // below, lock or not, and Release only once merging has stopped.
  bool merging_ = false;
  AccumulatedFuelBlocks accumulated_;
  // The lines of the batches merged since the last Release.
  std::uint64_t linesMerged_ = 0;
};

}  // namespace baseratecalculator

#endif  // CALC_BASERATECALCULATOR_ACCUMULATOR_H_
