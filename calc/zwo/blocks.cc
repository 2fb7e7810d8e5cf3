/*
 * Creates, fills, scales and recycles the fuel blocks of emissions and activity, and derives the
 * computed fields of their keys. A new fuel block gets an empty value list and, in fuel subtype
 * mode, an empty totals map; from then on the presence of that map decides whether subtype totals
 * are kept. Clear moves value lists into a block's spares and Add draws on them again, so lists
 * circulate within one block. Totals run beside the lists, so code that changes a list directly
 * has to bring the totals along.
 */
#include "calc/zwo/blocks.h"

#include <utility>

#include "calc/parse/wrapping.h"
#include "calc/zwo/modules.h"
#include "common/find_or_null.h"
#include "common/prefetch.h"

namespace zwo {

namespace {

// The list that a new fuel block of a reused block takes over: the last spare
// kept by Clear, or a new one, with room for `capacity` values.
template <typename Value>
std::vector<Value> takeSpareList(std::vector<std::vector<Value>>& spares, std::size_t capacity) {
  std::vector<Value> list;
  if (!spares.empty()) {
    list = std::move(spares.back());
    spares.pop_back();
  }
  // Does nothing for a spare that is already large enough; it grows one when `other` had a longer
  // list or EmissionsPerFuelBlock was raised since the spare was kept.
  list.reserve(capacity);
  // The list is filled soon, after the line's key is read: fetch it meanwhile.
  common::Prefetch(list.data());
  return list;
}

// Keeps `list` as a spare unless the block keeps enough already. A list that
// grew past `capacity` is replaced by one of that size, so a block that once
// held a long list does not hold on to it.
template <typename Value>
void keepSpareList(std::vector<Value>& list, std::vector<std::vector<Value>>& spares, std::size_t capacity) {
  // A list turned away here stays in its fuel block and is freed with it.
  if (spares.size() >= ZWOBlock::kMaxSpareEmissionLists) return;
  if (list.capacity() > capacity) {
    // clear() would keep the memory, so the swap with a temporary releases it. With a capacity of
    // 20, a list that grew to 32 is replaced by a new one of 20, while one of 20 is only emptied.
    std::vector<Value>().swap(list);
    list.reserve(capacity);
  } else {
    list.clear();
  }
  spares.push_back(std::move(list));
}

std::size_t emissionCapacityFor(const FuelBlock* other, std::size_t emissionsPerFuelBlock) {
  return other != nullptr ? other->Emissions.capacity() : emissionsPerFuelBlock;
}

FuelBlock emptyFuelBlock(std::vector<ZWOEmission> emissions) {
  FuelBlock block;
  block.Emissions = std::move(emissions);
  if (FuelSubTypeMode()) block.TotalsByFuelSubType.emplace();
  return block;
}

ActivityFuelBlock emptyActivityFuelBlock(std::vector<ZWOActivity> activity) {
  ActivityFuelBlock block;
  block.Activity = std::move(activity);
  if (FuelSubTypeMode()) block.TotalsByFuelSubType.emplace();
  return block;
}

}  // namespace

std::int64_t AgeGroupOf(const AgeGroupTable& ageGroups, std::int64_t ageID) {
  const std::int64_t* group = common::FindOrNull(ageGroups, ageID);
  // A missing age and an age mapped to group 0 look the same to the caller.
  return group != nullptr ? *group : 0;
}

// Call again after changing a source field: the derived fields take part in operator==, so stale
// ones make equal keys differ. Pollutant 2 with process 1 gives PolProcessID 201, and hour 8 with
// day 5 gives HourDayID 85. AgeID has to be set before the group lookup that uses it.
void ZWOKey::CalcIDs(const AgeGroupTable& ageGroups) {
  PolProcessID = parse::WrapMulAdd(PollutantID, 100, ProcessID);
  HourDayID = parse::WrapMulAdd(HourID, 10, DayID);
  AgeID = parse::WrapSub(YearID, ModelYearID);
  AgeGroupID = AgeGroupOf(ageGroups, AgeID);
}

void FuelBlock::Add(std::int64_t fuelSubTypeID, std::int64_t fuelFormulationID, double quant,
                    double rate) {
  AddEmission(ZWOEmission{fuelSubTypeID, fuelFormulationID, quant, rate});
}

void FuelBlock::AddEmission(const ZWOEmission& emission) {
  Emissions.push_back(emission);
  // Reads the stored copy, not `emission`: if the caller passed an element of this same list,
  // push_back may have moved the list and left that reference dangling.
  AddToTotals(Emissions.back());
}

void FuelBlock::AddToTotals(const ZWOEmission& emission) {
  TotalEmissionQuant += emission.EmissionQuant;
  TotalEmissionRate += emission.EmissionRate;
  if (TotalsByFuelSubType) {
    // operator[] creates a zeroed entry the first time a subtype appears.
    FuelSubTypeBlock& totals = (*TotalsByFuelSubType)[emission.FuelSubTypeID];
    totals.TotalEmissionQuant += emission.EmissionQuant;
    totals.TotalEmissionRate += emission.EmissionRate;
  }
}

// Scales the totals in place instead of summing again: quantities 2 and 3 with total 5 and factor
// 0.5 become 1, 1.5 and 2.5. Values in OpMode are not touched.
void FuelBlock::ScaleEmissions(double quantFactor, double rateFactor) {
  TotalEmissionQuant *= quantFactor;
  TotalEmissionRate *= rateFactor;
  for (ZWOEmission& emission : Emissions) {
    emission.EmissionQuant *= quantFactor;
    emission.EmissionRate *= rateFactor;
  }
  if (TotalsByFuelSubType) {
    for (auto& [subType, totals] : *TotalsByFuelSubType) {
      totals.TotalEmissionQuant *= quantFactor;
      totals.TotalEmissionRate *= rateFactor;
    }
  }
}

void FuelBlock::SetAsInput() {
  // EmissionFormatter then leaves out the output line unless subtype totals are present.
  HasBeenWritten = true;
  NeedsGFRE = false;
}

void FuelBlock::SetupForBaseRates(std::size_t rates) {
  // Replaces and destroys an earlier working area, so pointers into it end here.
  OpMode = std::make_unique<ZWOOpMode>();
  OpMode->BaseRates.reserve(rates);
}

FuelBlock ZWOBlock::NewFuelBlock(const FuelBlock* other) {
  FuelBlock block =
      emptyFuelBlock(takeSpareList(spareEmissionLists_, emissionCapacityFor(other, EmissionsPerFuelBlock)));
  // Only the key is copied; emissions, totals and flags start afresh. Nothing is appended to
  // FuelBlocks here, which keeps `other` valid even when it points into that list.
  if (other != nullptr) block.Key = other->Key;
  return block;
}

FuelBlock& ZWOBlock::Add() {
  FuelBlocks.push_back(NewFuelBlock(nullptr));
  return FuelBlocks.back();
}

void ZWOBlock::AddFuelBlock(FuelBlock fuelBlock) { FuelBlocks.push_back(std::move(fuelBlock)); }

void ZWOBlock::Clear() {
  for (FuelBlock& fuelBlock : FuelBlocks) {
    // Has to run before FuelBlocks.clear(), which destroys the lists still held by the fuel
    // blocks. The size limit is the value of EmissionsPerFuelBlock at this moment.
    keepSpareList(fuelBlock.Emissions, spareEmissionLists_, EmissionsPerFuelBlock);
  }
  FuelBlocks.clear();
}

FuelBlock NewFuelBlock(const FuelBlock* other, std::size_t emissionsPerFuelBlock) {
  std::vector<ZWOEmission> emissions;
  emissions.reserve(emissionCapacityFor(other, emissionsPerFuelBlock));
  FuelBlock block = emptyFuelBlock(std::move(emissions));
  if (other != nullptr) block.Key = other->Key;
  return block;
}

ZWOEmission NewEmission() { return ZWOEmission{}; }

ZWOEmission NewEmissionScaled(const ZWOEmission& other, double factor) {
  return ZWOEmission{other.FuelSubTypeID, other.FuelFormulationID, other.EmissionQuant * factor,
                     other.EmissionRate * factor};
}

std::optional<ZWOEmission> NewEmissionSum(const ZWOEmission* a, const ZWOEmission* b) {
  if (a == nullptr && b == nullptr) return std::nullopt;
  if (a == nullptr) return *b;
  if (b == nullptr) return *a;
  // Identifiers of b are dropped without comparison, so the caller makes sure that the two belong
  // together.
  return ZWOEmission{a->FuelSubTypeID, a->FuelFormulationID, a->EmissionQuant + b->EmissionQuant,
                     a->EmissionRate + b->EmissionRate};
}

void ZWOActivityKey::CalcIDs(const AgeGroupTable& ageGroups) {
  HourDayID = parse::WrapMulAdd(HourID, 10, DayID);
  AgeID = parse::WrapSub(YearID, ModelYearID);
  AgeGroupID = AgeGroupOf(ageGroups, AgeID);
}

void ActivityFuelBlock::Add(std::int64_t fuelSubTypeID, std::int64_t fuelFormulationID,
                            double activity) {
  TotalActivity += activity;
  Activity.push_back(ZWOActivity{fuelSubTypeID, fuelFormulationID, activity});
  // As in FuelBlock, a subtype's first value creates its entry from zero.
  if (TotalsByFuelSubType) (*TotalsByFuelSubType)[fuelSubTypeID].TotalActivity += activity;
}

void ActivityFuelBlock::SetAsInput() {
  HasBeenWritten = true;
  NeedsGFRE = false;
}

ActivityFuelBlock& ZWOActivityBlock::Add() {
  ActivityFuelBlocks.push_back(
      emptyActivityFuelBlock(takeSpareList(spareActivityLists_, EmissionsPerFuelBlock)));
  return ActivityFuelBlocks.back();
}

void ZWOActivityBlock::Clear() {
  for (ActivityFuelBlock& fuelBlock : ActivityFuelBlocks) {
    // The cap on spares is the constant of ZWOBlock, shared through keepSpareList.
    keepSpareList(fuelBlock.Activity, spareActivityLists_, EmissionsPerFuelBlock);
  }
  ActivityFuelBlocks.clear();
}

ActivityFuelBlock NewActivityFuelBlock(const ActivityFuelBlock* other, std::size_t emissionsPerFuelBlock) {
  std::vector<ZWOActivity> activity;
  // Takes the capacity of other's list, not its length, and allocates anew, since no block's
  // spares are at hand here.
  activity.reserve(other != nullptr ? other->Activity.capacity() : emissionsPerFuelBlock);
  ActivityFuelBlock block = emptyActivityFuelBlock(std::move(activity));
  if (other != nullptr) block.Key = other->Key;
  return block;
}

}  // namespace zwo
