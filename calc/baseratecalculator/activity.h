#ifndef CALC_BASERATECALCULATOR_ACTIVITY_H_
#define CALC_BASERATECALCULATOR_ACTIVITY_H_

#include <filesystem>
#include <utility>
#include <vector>

#include "calc/baseratecalculator/accumulator.h"
#include "calc/baseratecalculator/tables.h"
#include "calc/zwo/blocks.h"
#include "common/bounded_queue.h"

// The last stage of the base rate calculator: activity weights from the
// source-bin summary, the collapse of each accumulated fuel block into one
// emission per fuel formulation, and the scaling by weights and activity.
namespace baseratecalculator {

// Carries the one "weights are ready" token that every activity thread takes
// and puts back.
using ActivityReadyQueue = common::BoundedQueue<int>;

// Released entries of the accumulation, several to a hand-over. Whoever puts
// entries here has already counted the block that each will become.
using ReleasedEntries = std::vector<std::pair<zwo::ZWOKey, zwo::ZWOOpMode>>;
using ReleasedQueue = common::BoundedQueue<ReleasedEntries>;

// The module switches of the activity stage; absent names are off.
struct ActivitySwitches {
  bool aggregateSMFR = false;                     // BRC_AggregateSMFR
  bool adjustExtendedIdleEmissionRate = false;    // BRC_AdjustExtendedIdleEmissionRate
  bool adjustAPUEmissionRate = false;             // BRC_AdjustAPUEmissionRate
  bool discardSourceTypeID = false;               // BRC_DiscardSourceTypeID
  bool discardModelYearID = false;                // BRC_DiscardModelYearID
  bool discardFuelTypeID = false;                 // BRC_DiscardFuelTypeID
  bool discardRegClassID = false;                 // BRC_DiscardRegClassID
  bool adjustEmissionRateOnly = false;            // BRC_AdjustEmissionRateOnly
  bool adjustMeanBaseRateAndEmissionRate = false;  // BRC_AdjustMeanBaseRateAndEmissionRate
  bool applyActivity = false;                     // BRC_ApplyActivity

  static ActivitySwitches FromModules();
};

// Fills the activityWeight of `tables` from "smfrsbdsummary" of the folder
// `dir` (when it exists) and the universal activity, divides the rate fractions by the idle and auxiliary
// power fractions as switched on, and normalises every weight by its total
// over the discarded key fields. Prints the table sizes. Does nothing but
// print when aggregateSMFR is off. Totals are summed in key order, so the
// weights are the same bits on every run.
void ComputeActivityWeights(const std::filesystem::path& dir, Tables& tables, const ActivitySwitches& switches);

// The weighting thread: ComputeActivityWeights, then one token into `ready`
// and the end of its read count. Runs once.
void calculateActivityWeight(const std::filesystem::path& dir, Tables& tables, ActivityReadyQueue& ready,
                             ActivitySwitches switches);

// Replaces the fuel block's op mode by its emissions: one per fuel
// formulation, in order of first appearance, with the quantity the sum of
// MeanBaseRate times MarketShare and the rate the sum of MarketShare times
// EmissionRate, added to the totals. The emission list keeps its capacity.
void aggregateOpModes(zwo::FuelBlock& fuelBlock);

// Scales an aggregated fuel block's quantities and rates by its activity
// weight and universal activity in `tables` as the switches say.
void ApplyActivity(const Tables& tables, zwo::FuelBlock& fuelBlock, const ActivitySwitches& switches);

// An activity thread: once the weights are ready, makes a block of one fuel
// block from each entry taken from `released`, aggregates and scales it and
// passes the block to `output`, until `released` is closed and drained.
void aggregateAndApplyActivity(const Tables& tables, ActivityReadyQueue& ready, ReleasedQueue& released,
                               zwo::BlockQueue& output, ActivitySwitches switches);

}  // namespace baseratecalculator

#endif  // CALC_BASERATECALCULATOR_ACTIVITY_H_
