#ifndef CALC_BASERATECALCULATOR_ACCUMULATOR_H_
#define CALC_BASERATECALCULATOR_ACCUMULATOR_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "calc/parse/converters.h"
#include "calc/zwo/blocks.h"
#include "calc/zwo/zworeader/line_set.h"
#include "common/hash_table.h"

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
// fields, the op mode data kept from a key's first fuel block, and its rate
// shares.
struct StreamedFuelBlock {
  std::size_t hash = 0;  // common::FieldHash of `key`
  StreamedKey key;
  std::uint32_t firstShare = 0;  // in StreamedBatch::shares
  std::uint32_t shareCount = 0;
  std::int64_t opModeID = 0;
  double generalFraction = 0;
  double generalFractionRate = 0;
};

// Consecutive lines of one base rate file, the `sequence`th such batch of the
// file (counting from 0), and what an adjustment thread made of them. The
// buffers stay with the batch when it is reused, so a steady run allocates
// almost nothing per line.
struct StreamedBatch {
  explicit StreamedBatch(std::size_t lines) : lines(lines) {}

  // Appends the fuel blocks of an adjusted block, each with one share per
  // base rate; the block stays as it is.
  void AddFuelBlocks(const zwo::ZWOBlock& block);
  // Forgets the lines and what was made of them, keeping the buffers.
  void Clear();

  bool byAge = false;  // from "baseratebyage" rather than "baserate"
  std::uint64_t sequence = 0;
  zwo::LineSet lines;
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

// The accumulation of one key: the op mode data of its first fuel block in
// file order and the sums of its formulations.
class AccumulatedEntry {
 public:
  // Starts the entry with the op mode data of its first fuel block.
  void Start(const StreamedFuelBlock& first);
  // Adds `share` to the sums of its formulation, a new one at the end when
  // the formulation is new.
  void Add(const RateShare& share);

  // The op mode of the sums: one base rate per formulation, in order of first
  // appearance, with a market share of 1.
  zwo::ZWOOpMode OpMode() const;

 private:
  // Most keys have a few formulations; those live in the entry, so a merge
  // reads no other memory.
  static constexpr std::size_t kInlineSums = 4;

  // The sums of a formulation, or null when it has none yet.
  RateShare* sumsOf(std::int64_t fuelFormulationID);

  std::uint32_t count_ = 0;
  std::array<RateShare, kInlineSums> first_;
  std::int64_t opModeID_ = 0;
  double generalFraction_ = 0;
  double generalFractionRate_ = 0;
  std::vector<RateShare> more_;
};

// Accumulated entries by key, in the order the keys first came; FullKey makes
// a whole key of each.
using AccumulatedFuelBlocks = common::HashTable<StreamedKey, AccumulatedEntry>;

// The map of accumulated fuel blocks and the lock over it. Batches are merged
// in the order they were streamed, whatever order the adjustment threads
// finish them in, so the sums, the op mode kept and the console's complaints
// never depend on timing. Thread-safe.
class Accumulator {
 public:
  // Merges `batch` as soon as every earlier batch since the last Release is
  // merged; until then the batch waits here. Merging reports the batch's
  // complaints, counts its records and adds its fuel blocks. One caller at a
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
  // Room for one batch: the entry of each fuel block.
  std::vector<AccumulatedEntry*> found_;
};

}  // namespace baseratecalculator

#endif  // CALC_BASERATECALCULATOR_ACCUMULATOR_H_
