#include "calc/baseratecalculator/calculator.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "calc/baseratecalculator/accumulator.h"
#include "calc/baseratecalculator/activity.h"
#include "calc/baseratecalculator/adjust.h"
#include "calc/globalevents/globalevents.h"
#include "calc/parse/converters.h"
#include "calc/parse/read_file.h"
#include "calc/zwo/permits.h"
#include "calc/zwo/zworeader/line_set.h"
#include "calc/zwo/zworeader/tables.h"
#include "common/bounded_queue.h"
#include "common/line_reader.h"

namespace baseratecalculator {

namespace {

using parse::GetFloat;
using parse::GetInt;

constexpr std::size_t kInternalQueueCapacity = 1000;
// Streamed blocks travel to the adjustment threads in batches of this many,
// which spares a queue hand-over and a lock for the merge per line.
constexpr std::size_t kStreamBatch = 32;

// Consecutive streamed blocks and the batch's place in the file's sequence of
// batches.
struct StreamedBatch {
  std::uint64_t sequence = 0;
  std::vector<std::unique_ptr<zwo::ZWOBlock>> blocks;
};

using StreamedQueue = common::BoundedQueue<StreamedBatch>;

// The columns that differ between the two base rate files.
struct FileLayout {
  const char* fileName;
  const char* countName;  // the name in the record count line
  std::size_t minFields;
  std::size_t regClass;
  std::size_t opMode;
  std::size_t firstRate;  // the eight rates follow in file order
  std::size_t generalFraction;
  std::size_t generalFractionRate;
};

constexpr FileLayout kByAgeLayout{"baseratebyage", "streamBaseRateByAge", 22, 10, 11, 12, 20, 21};
constexpr FileLayout kLayout{"baserate", "streamBaseRate", 21, 9, 10, 11, 19, 20};

// The calculator's shared state; never destroyed, because its threads wait
// on the queues until the process ends.
struct Calculator {
  StreamedQueue beforeAccumulator{kInternalQueueCapacity};
  zwo::BlockQueue afterAccumulator{kInternalQueueCapacity};
  ActivityReadyQueue activityReady;
  Accumulator accumulator;
  CountLatch fuelBlockWaitGroup;

  explicit Calculator(int howManyThreads) : activityReady(static_cast<std::size_t>(howManyThreads) + 1) {}
};

// The fuel supply list of the run's county, year and month for a fuel type,
// remembering the last one: consecutive lines mostly share the fuel type.
class SupplyLookup {
 public:
  const std::vector<zwo::FuelSupplyDetail>* Find(std::int64_t fuelTypeID) {
    if (!valid_ || fuelTypeID != fuelTypeID_) {
      const zwo::ZWOConstants& c = zwo::Constants;
      const auto found = zwo::FuelSupply.find(zwo::FuelSupplyKey{c.CountyID, c.YearID, c.MonthID, fuelTypeID});
      list_ = found == zwo::FuelSupply.end() ? nullptr : &found->second;
      fuelTypeID_ = fuelTypeID;
      valid_ = true;
    }
    return list_;
  }

 private:
  bool valid_ = false;
  std::int64_t fuelTypeID_ = 0;
  const std::vector<zwo::FuelSupplyDetail>* list_ = nullptr;
};

// Fills the streamed fuel block of one line: its key from the run's constants
// and the line, its op mode and one base rate per fuel supply entry.
void fillFuelBlock(zwo::FuelBlock& fuelBlock, const std::string_view* f, const FileLayout& layout,
                   const std::vector<zwo::FuelSupplyDetail>& supply) {
  const zwo::ZWOConstants& c = zwo::Constants;
  zwo::ZWOKey& key = fuelBlock.Key;
  key.StateID = c.StateID;
  key.CountyID = c.CountyID;
  key.ZoneID = c.ZoneID;
  key.LinkID = c.LinkID;
  key.YearID = c.YearID;
  key.MonthID = c.MonthID;
  key.SourceTypeID = GetInt(f[0]);
  key.RoadTypeID = GetInt(f[1]);
  key.AvgSpeedBinID = GetInt(f[2]);
  key.HourDayID = GetInt(f[3]);
  key.PolProcessID = GetInt(f[4]);
  key.PollutantID = GetInt(f[5]);
  key.ProcessID = GetInt(f[6]);
  key.ModelYearID = GetInt(f[7]);
  key.FuelTypeID = GetInt(f[8]);
  key.RegClassID = GetInt(f[layout.regClass]);
  key.DayID = key.HourDayID % 10;
  key.HourID = key.HourDayID / 10;

  fuelBlock.SetupForBaseRates();
  zwo::ZWOOpMode& opMode = *fuelBlock.OpMode;
  opMode.OpModeID = GetInt(f[layout.opMode]);
  opMode.GeneralFraction = GetFloat(f[layout.generalFraction]);
  opMode.GeneralFractionRate = GetFloat(f[layout.generalFractionRate]);
  double rates[8];
  for (std::size_t i = 0; i < 8; ++i) rates[i] = GetFloat(f[layout.firstRate + i]);
  for (const zwo::FuelSupplyDetail& detail : supply) {
    opMode.BaseRates.push_back(zwo::ZWOBaseRate{detail.FuelSubTypeID, detail.FuelFormulationID, detail.MarketShare,
                                                rates[0], rates[1], rates[2], rates[3], rates[4], rates[5], rates[6],
                                                rates[7]});
  }
  key.CalcIDs();
}

void sendBatch(Calculator& calc, StreamedBatch& batch) {
  const std::uint64_t next = batch.sequence + 1;
  calc.beforeAccumulator.Put(std::exchange(batch, StreamedBatch{next, {}}));
  batch.blocks.reserve(kStreamBatch);
}

// Streams one base rate file into the adjustment threads, one block per line
// with a fuel supply. Ends the phase's read count on every way out.
void streamBaseRates(Calculator& calc, const FileLayout& layout) {
  std::int64_t recordCount = 0;
  common::LineReader reader(layout.fileName);
  if (!reader.IsOpen()) {
    parse::ReportOpenFailure(layout.fileName);
  } else {
    SupplyLookup supplyLookup;
    StreamedBatch batch;
    batch.blocks.reserve(kStreamBatch);
    std::string_view fields[22];
    std::string_view line;
    while (reader.Next(&line)) {
      if (line.empty() || zwo::SplitLeadingFields(line, fields, 22) < layout.minFields) continue;
      ++recordCount;
      const std::vector<zwo::FuelSupplyDetail>* supply = supplyLookup.Find(GetInt(fields[8]));
      // A fuel type without supply in the run's county, year and month makes no emissions.
      if (supply == nullptr) continue;
      std::unique_ptr<zwo::ZWOBlock> block = zwo::New();
      calc.fuelBlockWaitGroup.Add(1);
      fillFuelBlock(block->Add(), fields, layout, *supply);
      globalevents::ZWOBlockCreated();
      batch.blocks.push_back(std::move(block));
      if (batch.blocks.size() == kStreamBatch) sendBatch(calc, batch);
    }
    if (!batch.blocks.empty()) sendBatch(calc, batch);
    if (reader.Failed()) parse::ReportReadFailure(layout.fileName, reader.ErrorText());
  }
  std::printf("baseratecalculator.%s recordCount= %" PRId64 "\n", layout.countName, recordCount);
  globalevents::ZWOReadDone();
}

void disburseAccumulatedBlocks(Calculator& calc, AccumulatedFuelBlocks accumulated) {
  std::printf("baseratecalculator disburseAccumulatedBlocks starting...\n");
  std::printf("baseratecalculator len(uniqueFuelBlocks)= %zu\n", accumulated.size());
  while (!accumulated.empty()) {
    auto node = accumulated.extract(accumulated.begin());
    std::unique_ptr<zwo::ZWOBlock> block = zwo::New();
    globalevents::ZWOBlockCreated();
    zwo::FuelBlock& fuelBlock = block->Add();
    fuelBlock.Key = std::move(node.key());
    fuelBlock.OpMode = std::make_unique<zwo::ZWOOpMode>(std::move(node.mapped()));
    calc.afterAccumulator.Put(std::move(block));
  }
  std::printf("baseratecalculator disburseAccumulatedBlocks done.\n");
}

// Streams, waits until every streamed block is merged, then releases.
void runPhase(Calculator& calc, const FileLayout& layout, const char* disburseMessage) {
  globalevents::SetReadingStartedJustRates();
  streamBaseRates(calc, layout);
  calc.fuelBlockWaitGroup.Wait();
  AccumulatedFuelBlocks accumulated = calc.accumulator.Release();
  std::printf("%s\nbaseratecalculator len(uniqueFuelBlocks)= %zu\n", disburseMessage, accumulated.size());
  disburseAccumulatedBlocks(calc, std::move(accumulated));
}

void doCalculationPipeline(Calculator& calc) {
  std::printf("baseratecalculator Reading age-based rates...\n");
  runPhase(calc, kByAgeLayout, "baseratecalculator Disbursing accumulated age-based blocks...");
  std::printf("baseratecalculator Reading non-age-based rates...\n");
  runPhase(calc, kLayout, "baseratecalculator Disbursing accumulated non-age-based blocks...");
  std::printf("baseratecalculator done reading and disbursing blocks\n");
  calc.beforeAccumulator.Close();
  calc.afterAccumulator.Close();
  globalevents::ZWOReadDone();
}

void calculateAndAccumulate(Calculator& calc, const AdjustmentSwitches switches) {
  std::printf("baseratecalculator.calculateAndAccumulate starting...\n");
  std::int64_t recordCount = 0;
  std::vector<std::unique_ptr<zwo::ZWOBlock>> merged;
  while (std::optional<StreamedBatch> streamed = calc.beforeAccumulator.Take()) {
    for (std::unique_ptr<zwo::ZWOBlock>& block : streamed->blocks) AdjustBlock(*block, switches);
    recordCount += static_cast<std::int64_t>(streamed->blocks.size());
    calc.accumulator.Merge(streamed->sequence, std::move(streamed->blocks), merged);
    const auto count = static_cast<std::int64_t>(merged.size());
    for (std::unique_ptr<zwo::ZWOBlock>& block : merged) block->Clear();
    zwo::Recycle(merged);
    for (std::int64_t i = 0; i < count; ++i) globalevents::ZWOBlockDone();
    calc.fuelBlockWaitGroup.Done(count);
  }
  std::printf("baseratecalculator.calculateAndAccumulate done, recordCount= %" PRId64 "\n", recordCount);
}

}  // namespace

void StartCalculating(int howManyThreads, zwo::BlockQueue& outputBlocks) {
  // Held here for the rest of the process: the threads keep using it.
  static Calculator* const calc = new Calculator(howManyThreads);
  // Three read counts: one given back below, one by the weighting thread and
  // one by the pipeline thread when they end.
  globalevents::SetReadingStartedJustRates();
  globalevents::SetReadingStartedJustRates();
  // The switches are read here, on the driver's thread: a worker thread may
  // start only after the run is over.
  const ActivitySwitches activitySwitches = ActivitySwitches::FromModules();
  const AdjustmentSwitches adjustmentSwitches = AdjustmentSwitches::FromModules();
  std::thread(calculateActivityWeight, std::ref(calc->activityReady), activitySwitches).detach();
  for (int i = 0; i < howManyThreads; ++i) {
    std::thread(calculateAndAccumulate, std::ref(*calc), adjustmentSwitches).detach();
    std::thread(aggregateAndApplyActivity, std::ref(calc->activityReady), std::ref(calc->afterAccumulator),
                std::ref(outputBlocks), activitySwitches)
        .detach();
  }
  globalevents::SetReadingStartedJustRates();
  std::thread(doCalculationPipeline, std::ref(*calc)).detach();
  globalevents::ZWOReadDone();
}

}  // namespace baseratecalculator
