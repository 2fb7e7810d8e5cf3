/*
 * Turns accumulated base rates into finished emissions, using two kinds of thread that share the
 * tables. One thread reads the source-bin summary, builds and normalises activityWeight, and only
 * then puts a token into the ready queue. The activity threads wait for that token before they
 * read the weights. Each released entry then becomes a block of its own: its op mode is collapsed
 * into emissions per fuel formulation, these are scaled, and the block goes to the output queue.
 * The collapse has to come first, because the scaling works on the aggregated quantities and
 * rates.
 */
#include "calc/baseratecalculator/activity.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>

#include "calc/baseratecalculator/tables.h"
#include "calc/globalevents/globalevents.h"
#include "calc/parse/converters.h"
#include "calc/parse/read_file.h"
#include "calc/zwo/modules.h"
#include "calc/zwo/permits.h"
#include "common/find_or_null.h"

namespace baseratecalculator {

namespace {

using parse::GetFloat;
using parse::GetInt;

const char* const kSummaryFile = "smfrsbdsummary";

void readSourceBinSummary(const std::filesystem::path& dir, Tables& t) {
  // Without the file no weights are added, and ApplyActivity leaves its scales at 1 wherever it
  // finds no weight.
  if (!parse::FileExists(dir, kSummaryFile)) return;
  parse::ReadAndParseFile(dir, kSummaryFile, [&t](const std::vector<std::string>& f) {
    if (f.size() < 5) return;
    const std::int64_t sourceTypeID = GetInt(f[0]);
    const std::int64_t modelYearID = GetInt(f[1]);
    const std::int64_t fuelTypeID = GetInt(f[2]);
    const std::int64_t regClassID = GetInt(f[3]);
    const double sbdTotal = GetFloat(f[4]);
    // The summary has no hour or day, so each row is spread over every hourDayID that has
    // universal activity for its model year and source type.
    for (std::int64_t hourDayID : t.universalActivityHourDayIDs) {
      const double* activity =
          common::FindOrNull(t.universalActivity, universalActivityKey{hourDayID, modelYearID, sourceTypeID});
      // Missing activity makes no entry at all, which differs from an entry of weight 0: a missing
      // weight leaves emissions unscaled, a zero weight can wipe them out.
      if (activity == nullptr) continue;
      const double weight = *activity * sbdTotal;
      activityWeightDetail& entry =
          t.activityWeight[activityWeightKey{hourDayID, modelYearID, sourceTypeID, fuelTypeID, regClassID}];
      // Rows that repeat a key add up. Both fractions start equal and part only when
      // ComputeActivityWeights divides the rate fraction.
      entry.smfrFraction += weight;
      entry.smfrRatesFraction += weight;
    }
  });
}

// A missing key reads as 0, which the callers take to mean that there is nothing to divide by.
double fractionOr0(const Table<ExtendedIdleFractionKey, double>& table, const ExtendedIdleFractionKey& key) {
  const auto found = table.find(key);
  return found == table.end() ? 0.0 : found->second;
}

// Works on its own copy of the key. Entries that differ only in discarded fields end up with equal
// keys: with just the source type discarded, source types 21 and 31 of one model year both become
// 0 and share a total. The hourDayID is always kept.
activityWeightKey totalsKeyOf(activityWeightKey key, const ActivitySwitches& s) {
  if (s.discardSourceTypeID) key.sourceTypeID = 0;
  if (s.discardModelYearID) key.modelYearID = 0;
  if (s.discardFuelTypeID) key.fuelTypeID = 0;
  if (s.discardRegClassID) key.regClassID = 0;
  return key;
}

}  // namespace

ActivitySwitches ActivitySwitches::FromModules() {
  using zwo::NeedsModule;
  ActivitySwitches s;
  s.aggregateSMFR = NeedsModule("BRC_AggregateSMFR");
  s.adjustExtendedIdleEmissionRate = NeedsModule("BRC_AdjustExtendedIdleEmissionRate");
  s.adjustAPUEmissionRate = NeedsModule("BRC_AdjustAPUEmissionRate");
  s.discardSourceTypeID = NeedsModule("BRC_DiscardSourceTypeID");
  s.discardModelYearID = NeedsModule("BRC_DiscardModelYearID");
  s.discardFuelTypeID = NeedsModule("BRC_DiscardFuelTypeID");
  s.discardRegClassID = NeedsModule("BRC_DiscardRegClassID");
  s.adjustEmissionRateOnly = NeedsModule("BRC_AdjustEmissionRateOnly");
  s.adjustMeanBaseRateAndEmissionRate = NeedsModule("BRC_AdjustMeanBaseRateAndEmissionRate");
  s.applyActivity = NeedsModule("BRC_ApplyActivity");
  return s;
}

void ComputeActivityWeights(const std::filesystem::path& dir, Tables& t, const ActivitySwitches& switches) {
  std::printf("baseratecalculator calculateActivityWeight starting...\n");
  if (!switches.aggregateSMFR) {
    std::printf("baseratecalculator calculateActivityWeight done because it is not needed\n");
    return;
  }
  readSourceBinSummary(dir, t);
  std::printf("baseratecalculator calculateActivityWeight len(activityWeight)= %zu\n", t.activityWeight.size());

  // The entries of a total are added up in key order, not table order, so the
  // totals are the same bits everywhere. Without discarded fields each total
  // has one entry and the order does not matter.
  const bool discarding = switches.discardSourceTypeID || switches.discardModelYearID ||
                          switches.discardFuelTypeID || switches.discardRegClassID;
  const auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };
  std::vector<std::pair<activityWeightKey, activityWeightDetail*>> entries;
  entries.reserve(t.activityWeight.size());
  // The pointers lead into the table itself, so no entry may be added or removed until the last
  // loop has written through them.
  for (auto& [key, detail] : t.activityWeight) entries.emplace_back(key, &detail);
  if (discarding) std::sort(entries.begin(), entries.end(), byKey);

  for (auto& [key, detail] : entries) {
    // Needs the real model year and fuel type, so this loop must run before the keys are replaced
    // by totals keys, which may hold 0 there.
    const ExtendedIdleFractionKey fractionKey{key.modelYearID, key.fuelTypeID};
    if (switches.adjustExtendedIdleEmissionRate) {
      const double idle = fractionOr0(t.ExtendedIdleEmissionRateFraction, fractionKey);
      if (idle != 0) detail->smfrRatesFraction /= idle;
    }
    if (switches.adjustAPUEmissionRate) {
      // The two fractions are summed before dividing, so one missing row still leaves the other in
      // effect.
      const double power = fractionOr0(t.apuEmissionRateFraction, fractionKey) +
                           fractionOr0(t.ShorepowerEmissionRateFraction, fractionKey);
      if (power != 0) detail->smfrRatesFraction /= power;
    }
  }

  // The entries of one total lie together once sorted by their totals key;
  // the stable sort keeps them in key order within it.
  if (discarding) {
    // Only the copied key changes; the pointer still leads to the entry under its full key, which
    // is the key ApplyActivity looks up.
    for (auto& entry : entries) entry.first = totalsKeyOf(entry.first, switches);
    std::stable_sort(entries.begin(), entries.end(), byKey);
  }
  std::size_t totals = 0;
  // Each group is summed completely before any of it is divided, since the division overwrites the
  // summands. Weights 30 and 10 in one group become 0.75 and 0.25, while a positive weight alone
  // in its group becomes 1.
  for (auto group = entries.begin(); group != entries.end();) {
    auto end = group;
    activityWeightDetail total;
    for (; end != entries.end() && end->first == group->first; ++end) {
      total.smfrFraction += end->second->smfrFraction;
      total.smfrRatesFraction += end->second->smfrRatesFraction;
    }
    for (; group != end; ++group) {
      activityWeightDetail& detail = *group->second;
      // A total that is not positive gives weight 0 instead of a division by zero.
      detail.smfrFraction = total.smfrFraction > 0 ? detail.smfrFraction / total.smfrFraction : 0.0;
      detail.smfrRatesFraction = total.smfrRatesFraction > 0 ? detail.smfrRatesFraction / total.smfrRatesFraction : 0.0;
    }
    ++totals;
  }
  std::printf("baseratecalculator calculateActivityWeight len(activityTotal)= %zu\n", totals);
  std::printf("baseratecalculator calculateActivityWeight done.\n");
}

void calculateActivityWeight(const std::filesystem::path& dir, Tables& tables, ActivityReadyQueue& ready,
                             const ActivitySwitches switches) {
  ComputeActivityWeights(dir, tables, switches);
  // Must follow the computation, because the token is what lets the activity threads start reading
  // the weights.
  ready.Put(1);
  globalevents::ZWOReadDone();
}

void aggregateOpModes(zwo::FuelBlock& fuelBlock) {
  // Summed in the emission list itself, then added to the totals in list
  // order, as AddEmission would add them.
  std::vector<zwo::ZWOEmission>& emissions = fuelBlock.Emissions;
  emissions.clear();
  for (const zwo::ZWOBaseRate& rate : fuelBlock.OpMode->BaseRates) {
    // Matches on the formulation alone, so the emission keeps the fuel subtype of the first rate
    // seen for it.
    auto emission = std::find_if(emissions.begin(), emissions.end(), [&rate](const zwo::ZWOEmission& e) {
      return e.FuelFormulationID == rate.FuelFormulationID;
    });
    if (emission == emissions.end()) {
      // The insertion may move the list, so the iterator it returns replaces the old one.
      emission = emissions.insert(emissions.end(), zwo::ZWOEmission{rate.FuelSubTypeID, rate.FuelFormulationID, 0, 0});
    }
    // Rates 2 and 4 with market shares 0.25 and 0.75 add up to 0.5 + 3 = 3.5.
    emission->EmissionQuant += rate.MeanBaseRate * rate.MarketShare;
    emission->EmissionRate += rate.MarketShare * rate.EmissionRate;
  }
  for (const zwo::ZWOEmission& emission : emissions) fuelBlock.AddToTotals(emission);
  // From here on the fuel block has no base rates, so any adjustment of them must already be done.
  fuelBlock.OpMode.reset();
}

void ApplyActivity(const Tables& t, zwo::FuelBlock& fuelBlock, const ActivitySwitches& switches) {
  if (!switches.aggregateSMFR && !switches.applyActivity) return;
  const zwo::ZWOKey& key = fuelBlock.Key;
  double meanScale = 1;
  double emissionScale = 1;
  if (switches.aggregateSMFR) {
    const activityWeightDetail* weight = common::FindOrNull(
        t.activityWeight,
        activityWeightKey{key.HourDayID, key.ModelYearID, key.SourceTypeID, key.FuelTypeID, key.RegClassID});
    if (weight != nullptr) {
      // Takes precedence when both adjust switches are on, leaving the quantity without a weight.
      if (switches.adjustEmissionRateOnly) {
        emissionScale = weight->smfrRatesFraction;
      } else if (switches.adjustMeanBaseRateAndEmissionRate) {
        meanScale = weight->smfrFraction;
        emissionScale = weight->smfrRatesFraction;
      }
    }
  }
  if (switches.applyActivity) {
    const double* activity =
        common::FindOrNull(t.universalActivity, universalActivityKey{key.HourDayID, key.ModelYearID, key.SourceTypeID});
    // Activity scales the quantity only, never the rate: a mean weight of 0.25 with activity 8
    // gives a quantity scale of 2.
    if (activity != nullptr) meanScale = *activity * meanScale;
  }
  fuelBlock.ScaleEmissions(meanScale, emissionScale);
}

void aggregateAndApplyActivity(const Tables& tables, ActivityReadyQueue& ready, ReleasedQueue& released,
                               zwo::BlockQueue& output, const ActivitySwitches switches) {
  std::printf("baseratecalculator aggregateAndApplyActivity starting...\n");
  // Waits for the weights, then returns the token at once so that the next waiting thread gets
  // through as well.
  ready.Put(*ready.Take());
  std::printf("baseratecalculator aggregateAndApplyActivity activity is ready\n");
  std::int64_t count = 0;
  while (std::optional<ReleasedEntries> entries = released.Take()) {
    for (auto& [key, opMode] : *entries) {
      std::unique_ptr<zwo::ZWOBlock> block =
          zwo::New(zwo::ZWOBlock::kInitialFuelBlocks, tables.ReaderTables->EmissionsPerFuelBlock);
      zwo::FuelBlock& fuelBlock = block->Add();
      fuelBlock.Key = std::move(key);
      fuelBlock.OpMode = std::make_unique<zwo::ZWOOpMode>(std::move(opMode));
      aggregateOpModes(fuelBlock);
      ApplyActivity(tables, fuelBlock, switches);
      ++count;
      // Hands over ownership, so the fuelBlock reference must not be used after this.
      output.Put(std::move(block));
    }
  }
  std::printf("baseratecalculator aggregateAndApplyActivity done, recordCount= %" PRId64 "\n", count);
  globalevents::PrintCounts();
}

}  // namespace baseratecalculator
