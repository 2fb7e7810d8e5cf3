#include "calc/tallier/driver.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "calc/baseratecalculator/calculator.h"
#include "calc/baseratecalculator/tables.h"
#include "calc/configuration/configuration.h"
#include "calc/globalevents/globalevents.h"
#include "calc/tallier/block_budget.h"
#include "calc/tallier/chain.h"
#include "calc/tallier/module_switches.h"
#include "calc/zwo/blocks.h"
#include "calc/zwo/modules.h"
#include "calc/zwo/permits.h"
#include "calc/zwo/writer.h"
#include "calc/zwo/zworeader/tables.h"
#include "calc/zwo/zworeader/zworeader.h"
#include "common/duration.h"
#include "common/file_lock.h"
#include "common/heap_size.h"
#include "common/version.h"

namespace tallier {

namespace {

constexpr char kRunLockFile[] = "tallier.lock";
constexpr std::size_t kInputQueueCapacity = 2000;
constexpr int kBaseRateThreads = 4;

// The pipeline's queues. Never closed and never destroyed: the pipeline
// threads wait on them until the process ends.
struct Queues {
  zwo::BlockQueue input{kInputQueueCapacity};
  zwo::ActivityBlockQueue activityInput{kInputQueueCapacity};
};

Queues* queues = nullptr;

std::uint64_t printCurrentMemory() {
  const std::uint64_t current = common::HeapBytesInUse();
  std::printf("Memory: current=%" PRIu64 "\n", current);
  return current;
}

}  // namespace

int Run(common::FileSystem& files) {
  const auto start = std::chrono::steady_clock::now();
  std::printf("Tallier starting...\n");
  std::printf("Version: %s\n", common::VersionText());
  // Two runs in one directory would write the same output files at once.
  // Held until the process ends.
  common::FileLock runLock;
  std::string lockError;
  switch (runLock.TryLock(kRunLockFile, &lockError)) {
    case common::FileLock::Result::kLocked:
      break;
    case common::FileLock::Result::kHeldElsewhere:
      std::printf("Another tallier run is working in this directory (it holds %s); stopping "
                  "without touching any file.\n",
                  kRunLockFile);
      return 1;
    case common::FileLock::Result::kFailed:
      std::printf("Unable to create the file %s\n", lockError.c_str());
      return 1;
  }
  configuration::Setup();
  const std::filesystem::path here = ".";
  zwo::ReadModules(here);
  globalevents::SetReadingStarted();

  const ModuleSwitches switches = NeededSwitches();
  PrintSwitches(switches);
  const std::int64_t howManyBlocksAllowed = HowManyBlocksAllowed(switches);
  std::printf("howManyBlocksAllowed %" PRId64 "\n", howManyBlocksAllowed);
  zwo::AddBlockPermissions(howManyBlocksAllowed);
  zwo::AddActivityBlockPermissions(howManyBlocksAllowed);

  queues = new Queues();
  // Shared by every thread that reads it, which keeps it alive: the threads
  // are never joined.
  const std::shared_ptr<const zwo::Tables> zwoTables = zwo::ReadTables(here);
  zwo::StartReading("zumekworkeroutput", zwoTables, queues->input);
  zwo::StartReadingActivity("zumekworkeractivityoutput", zwoTables, queues->activityInput);

  // The base rate calculator is a second producer into the input queue.
  if (switches.baseRateCalculator) {
    auto baseRateTables = std::make_shared<baseratecalculator::Tables>();
    baseRateTables->ReaderTables = zwoTables;
    baseratecalculator::ReadTables(here, *baseRateTables);
    baseratecalculator::FinishSetup(*baseRateTables);
    baseratecalculator::StartCalculating(here, std::move(baseRateTables), kBaseRateThreads, queues->input);
  }

  // The chain's calculators: setup first, their steps below.
  const CalculatorTables calculatorTables = SetUpCalculators(switches, here);
  std::vector<ChainStep> chainSteps;
  for (CalculatorStep step : NeededSteps(switches)) chainSteps.push_back(StepOf(step, calculatorTables, zwoTables));

  std::vector<std::uint64_t> memorySamples;
  memorySamples.push_back(printCurrentMemory());

  zwo::BlockQueue& chainEnd = BuildChain(chainSteps, queues->input);
  zwo::StartWriting(files, "newzumekworkeroutput", chainEnd, switches.detailOutput);
  zwo::StartActivityWriting(files, "newzumekworkeractivityoutput", queues->activityInput);
  memorySamples.push_back(printCurrentMemory());

  // Every event is only a wake-up: the counters decide. The run ends on an
  // event sent by a *Done call, which the last decrement of the run always
  // sends, so a run that is over before the first event is taken still counts
  // that event too.
  globalevents::WaitForEvent();
  std::int64_t events = 1;
  do {
    globalevents::WaitForEvent();
    ++events;
  } while (!globalevents::IsDone());

  std::printf("End conditions detected.\n");
  memorySamples.push_back(common::HeapBytesInUse());
  zwo::FinishWriting();
  zwo::FinishActivityWriting();
  zwo::PublishOutputs();
  zwo::PrintShortLineCounts();

  std::printf("Tallier done with %" PRId64 " events.\n", events);
  globalevents::PrintCounts();
  const std::uint64_t current = common::HeapBytesInUse();
  memorySamples.push_back(current);
  std::printf("Memory: max=%" PRIu64 ", current=%" PRIu64 "\n",
              *std::max_element(memorySamples.begin(), memorySamples.end()), current);
  const std::string took = common::DurationText(std::chrono::steady_clock::now() - start);
  std::printf("tallier took this amount of time: %s\n", took.c_str());
  return 0;
}

}  // namespace tallier
