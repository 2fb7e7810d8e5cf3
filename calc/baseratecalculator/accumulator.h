#ifndef CALC_BASERATECALCULATOR_ACCUMULATOR_H_
#define CALC_BASERATECALCULATOR_ACCUMULATOR_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "calc/parse/converters.h"
#include "calc/zwo/blocks.h"
#include "calc/zwo/zworeader/line_set.h"
#include "common/hash.h"
#include "common/hash_table.h"

// Accumulation of adjusted base rates by key. The collapse into emissions
// only needs, per key and fuel formulation, the sums of MeanBaseRate times
// MarketShare and of MarketShare times EmissionRate, so those sums are what an
// accumulated fuel block keeps: one base rate per formulation, in order of
// first appearance, holding the two sums with a market share of 1. Collapsing
// that list gives the same bits as collapsing every base rate one by one in
// file order, and memory grows with the number of distinct keys only.
namespace baseratecalculator {

// The hash of a streamed fuel block's key. Only the fields that come from the
// line (and those derived from them) vary within a run, so only those are
// mixed in.
using StreamedKeyHash =
    common::MemberHash<&zwo::ZWOKey::SourceTypeID, &zwo::ZWOKey::RoadTypeID, &zwo::ZWOKey::AvgSpeedBinID,
                       &zwo::ZWOKey::HourDayID, &zwo::ZWOKey::PollutantID, &zwo::ZWOKey::ProcessID,
                       &zwo::ZWOKey::ModelYearID, &zwo::ZWOKey::FuelTypeID, &zwo::ZWOKey::RegClassID>;

// Accumulated op modes by key, in the order the keys first came: the op mode
// data of the key's first fuel block in file order and the combined base
// rates.
using AccumulatedFuelBlocks = common::HashTable<zwo::ZWOKey, zwo::ZWOOpMode, StreamedKeyHash>;

// Consecutive lines of one base rate file, the `sequence`th such batch of the
// file (counting from 0), and what an adjustment thread made of them. The
// blocks and buffers stay with the batch when it is reused, so a steady run
// allocates almost nothing per line.
struct StreamedBatch {
  explicit StreamedBatch(std::size_t lines) : lines(lines) {}

  bool byAge = false;  // from "baseratebyage" rather than "baserate"
  std::uint64_t sequence = 0;
  zwo::LineSet lines;
  // Lines with enough fields.
  std::int64_t recordCount = 0;
  // The first `blockCount` blocks hold one adjusted line each (its fuel
  // block, maybe with an alternative one), in file order; the rest are spares.
  std::vector<zwo::ZWOBlock> blocks;
  std::size_t blockCount = 0;
  // Failed conversions of the lines, reported when the batch is merged.
  parse::ComplaintLog complaints;
};

// The map of accumulated fuel blocks and the lock over it. Batches are merged
// in the order they were streamed, whatever order the adjustment threads
// finish them in, so the sums, the op mode kept and the console's complaints
// never depend on timing. Thread-safe.
class Accumulator {
 public:
  // Merges `batch` as soon as every earlier batch since the last Release is
  // merged; until then the batch waits here. Merging reports the batch's
  // complaints, counts its records and adds its blocks' fuel blocks. One
  // caller at a time merges, outside the lock, every batch whose turn has
  // come, including those parked by others meanwhile; it appends them to
  // `merged`. Never waits, but for the lock's short holds.
  void Merge(std::unique_ptr<StreamedBatch> batch, std::vector<std::unique_ptr<StreamedBatch>>& merged);

  // The records of the batches merged since the last Release.
  std::int64_t RecordCount();

  // Hands over the accumulated fuel blocks and starts again empty, with the
  // next sequence 0 and no records. Only when every streamed batch has been
  // merged.
  AccumulatedFuelBlocks Release();

 private:
  // A fuel block's entry, and whether the fuel block made it.
  struct Found {
    zwo::ZWOOpMode* opMode;
    bool added;
  };

  // Merges the fuel blocks of the batch's blocks, in order.
  void mergeBatch(const StreamedBatch& batch);

  std::mutex guard_;  // over the four members below
  std::uint64_t next_ = 0;
  std::int64_t recordCount_ = 0;
  std::map<std::uint64_t, std::unique_ptr<StreamedBatch>> waiting_;
  // Whether a caller of Merge is merging; only that one touches the members
  // below, lock or not, and Release only once merging has stopped.
  bool merging_ = false;
  AccumulatedFuelBlocks accumulated_;
  // Room for one batch: its keys' hashes and entries.
  std::vector<std::size_t> hashes_;
  std::vector<Found> found_;
};

}  // namespace baseratecalculator

#endif  // CALC_BASERATECALCULATOR_ACCUMULATOR_H_
