#ifndef CALC_ZWO_BLOCKS_H_
#define CALC_ZWO_BLOCKS_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/bounded_queue.h"

// The records that flow through the calculator's pipeline. A block and
// everything inside it belongs to one thread at a time: the thread that created
// it or last took it from a queue. Putting a block into a queue hands it over.
// No lock protects these records.
namespace zwo {

// Age -> age group, as read from the run's tables.
using AgeGroupTable = std::unordered_map<std::int64_t, std::int64_t>;

// The age group of `ageID` in `ageGroups`, 0 when it has none.
std::int64_t AgeGroupOf(const AgeGroupTable& ageGroups, std::int64_t ageID);

// Room reserved in each new emission list when the run's longest fuel supply
// list is not known.
constexpr std::size_t kDefaultEmissionsPerFuelBlock = 20;

// The key of a FuelBlock. PolProcessID, HourDayID, AgeID and AgeGroupID are
// derived by CalcIDs.
struct ZWOKey {
  std::int64_t YearID = 0;
  std::int64_t MonthID = 0;
  std::int64_t DayID = 0;
  std::int64_t HourID = 0;
  std::int64_t StateID = 0;
  std::int64_t CountyID = 0;
  std::int64_t ZoneID = 0;
  std::int64_t LinkID = 0;
  std::int64_t RoadTypeID = 0;
  std::int64_t SourceTypeID = 0;
  std::int64_t RegClassID = 0;
  std::int64_t FuelTypeID = 0;
  std::int64_t ModelYearID = 0;
  std::string SCC;  // empty when the source gives NULL
  std::int64_t EngTechID = 0;
  std::int64_t SectorID = 0;
  std::int64_t HPID = 0;
  std::int64_t PollutantID = 0;
  std::int64_t ProcessID = 0;
  std::int64_t AvgSpeedBinID = 0;
  std::int64_t PolProcessID = 0;
  std::int64_t HourDayID = 0;
  std::int64_t AgeID = 0;
  std::int64_t AgeGroupID = 0;

  // PolProcessID = pollutant * 100 + process, HourDayID = hour * 10 + day,
  // AgeID = year - model year, each wrapping around in 64 bits (parse/wrapping.h);
  // AgeGroupID from `ageGroups` (0 when missing).
  void CalcIDs(const AgeGroupTable& ageGroups);

  bool operator==(const ZWOKey&) const = default;
};

// The share of a key's emission that belongs to one fuel formulation.
struct ZWOEmission {
  std::int64_t FuelSubTypeID = 0;
  std::int64_t FuelFormulationID = 0;
  double EmissionQuant = 0;
  double EmissionRate = 0;
};

// Running totals of one fuel subtype within a fuel block.
struct FuelSubTypeBlock {
  double TotalEmissionQuant = 0;
  double TotalEmissionRate = 0;
};

// Working values of the base rate calculator.
struct ZWOBaseRate {
  std::int64_t FuelSubTypeID = 0;
  std::int64_t FuelFormulationID = 0;
  double MarketShare = 0;
  double MeanBaseRate = 0;
  double MeanBaseRateIM = 0;
  double EmissionRate = 0;
  double EmissionRateIM = 0;
  double MeanBaseRateACAdj = 0;
  double MeanBaseRateIMACAdj = 0;
  double EmissionRateACAdj = 0;
  double EmissionRateIMACAdj = 0;
};

// Working area of the base rate calculator attached to a fuel block.
struct ZWOOpMode {
  std::int64_t OpModeID = 0;
  double GeneralFraction = 0;
  double GeneralFractionRate = 0;
  std::vector<ZWOBaseRate> BaseRates;
};

// The emissions of one key, split by fuel subtype and formulation. Create
// with NewFuelBlock (or ZWOBlock::Add), which sizes the lists and decides
// whether per-subtype totals are kept.
struct FuelBlock {
  double TotalEmissionQuant = 0;
  double TotalEmissionRate = 0;
  ZWOKey Key;
  // True when the values already stand in the worker output.
  bool HasBeenWritten = false;
  bool NeedsGFRE = true;
  std::vector<ZWOEmission> Emissions;
  // Present only in fuel subtype mode (module "FuelSubType").
  std::optional<std::map<std::int64_t, FuelSubTypeBlock>> TotalsByFuelSubType;
  std::unique_ptr<ZWOOpMode> OpMode;

  // Appends an emission of these values (see AddEmission).
  void Add(std::int64_t fuelSubTypeID, std::int64_t fuelFormulationID, double quant, double rate);
  // Adds the emission's quantity and rate to the totals (and to its subtype's
  // entry when subtype totals are kept), then appends it.
  void AddEmission(const ZWOEmission& emission);
  // As AddEmission, for an emission already in the list.
  void AddToTotals(const ZWOEmission& emission);
  // Multiplies every quantity by `quantFactor` and every rate by `rateFactor`,
  // totals and subtype entries included.
  void ScaleEmissions(double quantFactor, double rateFactor);
  // Marks a fuel block read from the worker output.
  void SetAsInput();
  // Attaches an empty ZWOOpMode with room for `rates` base rates.
  void SetupForBaseRates(std::size_t rates);
};

// A batch of fuel blocks with unrelated keys; the unit that travels the
// pipeline. Create with New (permits.h). Add and AddFuelBlock may move the
// existing fuel blocks: keep indices, not references, across them.
//
// A block is reused after it is written (permits.h). Clear keeps the emission
// lists of its fuel blocks as spares, at most kMaxSpareEmissionLists of them,
// each emptied and with room for EmissionsPerFuelBlock emissions, and
// every fuel block the block makes afterwards (Add, NewFuelBlock) takes a spare
// before allocating. So a reused block allocates almost nothing, and what it
// keeps is bounded however many fuel blocks the calculators derive.
struct ZWOBlock {
  static constexpr std::size_t kInitialFuelBlocks = 5;
  // Spare emission lists kept per block: enough for the reader's lines and the
  // fuel blocks all chain steps derive from them.
  static constexpr std::size_t kMaxSpareEmissionLists = 256;

  std::vector<FuelBlock> FuelBlocks;
  // Room reserved in each new emission list of this block; whoever makes or
  // reuses the block sets it from the run's tables (permits.h New).
  std::size_t EmissionsPerFuelBlock = kDefaultEmissionsPerFuelBlock;

  // As zwo::NewFuelBlock(other, EmissionsPerFuelBlock), but the emission
  // list is a spare of this block when it keeps one. The fuel block is not
  // appended: the caller appends it with AddFuelBlock (or drops it). `other`
  // may be a fuel block of this block.
  FuelBlock NewFuelBlock(const FuelBlock* other);
  // Appends NewFuelBlock(nullptr) and returns it.
  FuelBlock& Add();
  void AddFuelBlock(FuelBlock fuelBlock);
  // Drops every fuel block, keeping their emission lists as spares (see above).
  void Clear();
  // The number of spare emission lists kept now.
  std::size_t SpareEmissionLists() const { return spareEmissionLists_.size(); }

 private:
  std::vector<std::vector<ZWOEmission>> spareEmissionLists_;
};

// A fuel block with zero totals, HasBeenWritten false, NeedsGFRE true, no
// OpMode and subtype totals only in fuel subtype mode. With `other`, the key
// is a copy of other's key and the emission list gets other's capacity;
// without it, the key is zero and the capacity `emissionsPerFuelBlock`.
FuelBlock NewFuelBlock(const FuelBlock* other, std::size_t emissionsPerFuelBlock = kDefaultEmissionsPerFuelBlock);

ZWOEmission NewEmission();
ZWOEmission NewEmissionScaled(const ZWOEmission& other, double factor);
// Nothing when both are missing, a copy of the one given, or a's identifiers
// with the summed quantities and rates.
std::optional<ZWOEmission> NewEmissionSum(const ZWOEmission* a, const ZWOEmission* b);

// Activity twins.

struct ZWOActivityKey {
  std::int64_t YearID = 0;
  std::int64_t MonthID = 0;
  std::int64_t DayID = 0;
  std::int64_t HourID = 0;
  std::int64_t StateID = 0;
  std::int64_t CountyID = 0;
  std::int64_t ZoneID = 0;
  std::int64_t LinkID = 0;
  std::int64_t RoadTypeID = 0;
  std::int64_t SourceTypeID = 0;
  std::int64_t RegClassID = 0;
  std::int64_t FuelTypeID = 0;
  std::int64_t ModelYearID = 0;
  std::string SCC;
  std::int64_t EngTechID = 0;
  std::int64_t SectorID = 0;
  std::int64_t HPID = 0;
  std::int64_t ActivityTypeID = 0;
  std::int64_t HourDayID = 0;
  std::int64_t AgeID = 0;
  std::int64_t AgeGroupID = 0;

  // HourDayID, AgeID and AgeGroupID as for ZWOKey.
  void CalcIDs(const AgeGroupTable& ageGroups);

  bool operator==(const ZWOActivityKey&) const = default;
};

struct ZWOActivity {
  std::int64_t FuelSubTypeID = 0;
  std::int64_t FuelFormulationID = 0;
  double Activity = 0;
};

struct ActivityFuelSubTypeBlock {
  double TotalActivity = 0;
};

struct ActivityFuelBlock {
  double TotalActivity = 0;
  ZWOActivityKey Key;
  bool HasBeenWritten = false;
  bool NeedsGFRE = true;
  std::vector<ZWOActivity> Activity;
  // Present only in fuel subtype mode.
  std::optional<std::map<std::int64_t, ActivityFuelSubTypeBlock>> TotalsByFuelSubType;

  // Adds `activity` to the totals (and its subtype's entry), then appends it.
  void Add(std::int64_t fuelSubTypeID, std::int64_t fuelFormulationID, double activity);
  void SetAsInput();
};

struct ZWOActivityBlock {
  std::vector<ActivityFuelBlock> ActivityFuelBlocks;
  // As ZWOBlock::EmissionsPerFuelBlock, for activity lists.
  std::size_t EmissionsPerFuelBlock = kDefaultEmissionsPerFuelBlock;

  // As ZWOBlock::Add and ZWOBlock::Clear, for activity lists, with the same
  // bound on the spares kept.
  ActivityFuelBlock& Add();
  void Clear();
  std::size_t SpareActivityLists() const { return spareActivityLists_.size(); }

 private:
  std::vector<std::vector<ZWOActivity>> spareActivityLists_;
};

// As NewFuelBlock, for activity.
ActivityFuelBlock NewActivityFuelBlock(const ActivityFuelBlock* other,
                                       std::size_t emissionsPerFuelBlock = kDefaultEmissionsPerFuelBlock);

// The pipeline's queues carry blocks by ownership.
using BlockQueue = common::BoundedQueue<std::unique_ptr<ZWOBlock>>;
using ActivityBlockQueue = common::BoundedQueue<std::unique_ptr<ZWOActivityBlock>>;

}  // namespace zwo

#endif  // CALC_ZWO_BLOCKS_H_
