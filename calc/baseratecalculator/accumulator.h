#ifndef CALC_BASERATECALCULATOR_ACCUMULATOR_H_
#define CALC_BASERATECALCULATOR_ACCUMULATOR_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "calc/zwo/blocks.h"

// Accumulation of adjusted base rates by key. The collapse into emissions
// only needs, per key and fuel formulation, the sums of MeanBaseRate times
// MarketShare and of MarketShare times EmissionRate, so those sums are what an
// accumulated fuel block keeps: one base rate per formulation, in order of
// first appearance, holding the two sums with a market share of 1. Collapsing
// that list gives the same bits as collapsing every base rate one by one in
// file order, and memory grows with the number of distinct keys only.
namespace baseratecalculator {

// Accumulated op modes by key: the op mode data of the key's first fuel
// block in file order and the combined base rates.
using AccumulatedFuelBlocks = std::unordered_map<zwo::ZWOKey, zwo::ZWOOpMode, zwo::ZWOKeyHash>;

// Adds the base rates of `fuelBlock` to its key's entry in `accumulated`,
// creating the entry with the fuel block's op mode data when it is new.
void MergeFuelBlock(AccumulatedFuelBlocks& accumulated, const zwo::FuelBlock& fuelBlock);

// The map of accumulated fuel blocks and the lock over it. Blocks are merged
// in the order they were streamed, whatever order the adjustment threads
// finish them in, so the sums and the op mode kept never depend on timing.
// Thread-safe.
class Accumulator {
 public:
  // Merges the fuel blocks of `blocks`, in order, the `sequence`th batch
  // streamed since the last Release (counting from 0), as soon as every
  // earlier batch is merged; until then the batch waits here. Appends to
  // `merged` every block whose fuel blocks are now merged: the caller
  // recycles them. Never waits.
  void Merge(std::uint64_t sequence, std::vector<std::unique_ptr<zwo::ZWOBlock>> blocks,
             std::vector<std::unique_ptr<zwo::ZWOBlock>>& merged);

  // Hands over the accumulated fuel blocks and starts again empty, with the
  // next sequence 0. Only when every streamed block has been merged.
  AccumulatedFuelBlocks Release();

 private:
  std::mutex guard_;
  std::uint64_t next_ = 0;
  std::map<std::uint64_t, std::vector<std::unique_ptr<zwo::ZWOBlock>>> waiting_;
  AccumulatedFuelBlocks accumulated_;
};

// A count of outstanding work that a thread can wait to reach zero.
// Thread-safe.
class CountLatch {
 public:
  void Add(std::int64_t count);
  void Done(std::int64_t count);
  // Waits until the count is zero.
  void Wait();

 private:
  std::mutex mu_;
  std::condition_variable zero_;
  std::int64_t count_ = 0;
};

}  // namespace baseratecalculator

#endif  // CALC_BASERATECALCULATOR_ACCUMULATOR_H_
