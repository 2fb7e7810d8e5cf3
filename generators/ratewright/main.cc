// ratewright: builds rate inputs inside ZUMEK's execution database. Runs the
// module named by -class, waits until its threads and every queued statement
// are done, then runs the final SQL.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "common/arguments.h"
#include "common/duration.h"
#include "common/heap_size.h"
#include "common/interrupt_watch.h"
#include "common/uncaught.h"
#include "common/version.h"
#include "generators/configuration/configuration.h"
#include "generators/configuration/run_lock.h"
#include "generators/globalevents/globalevents.h"
#include "generators/ratewright/module_dispatch.h"
#include "generators/ratewright/processor_count.h"
#include "generators/ratewright/run_sink.h"
#include "generators/ratewright/start_checks.h"
#include "generators/sqlutility/writeoutput/writeoutput.h"

namespace {

constexpr int kSqlWriterThreads = 16;

using configuration::PrintLine;

}  // namespace

int main(int argc, char** argv) {
  // A thread that cannot start, memory exhausted, or any other exception that
  // nobody handled ends the run through the panic path like a database failure.
  common::ReportUncaughtExceptions(&configuration::CheckErr);
  // Before any other thread starts. Ending the process alone would leave the
  // server executing the run's statements, a bulk load for minutes.
  common::WatchInterrupts(&configuration::StopOnInterrupt);
  const auto start = std::chrono::steady_clock::now();
  globalevents::EventBoard& board = globalevents::Board();
  PrintLine("ZUMEK external generator starting...");
  PrintLine(std::string("Version: ") + common::VersionText());
  PrintLine("Usable processors: " + std::to_string(ratewright::UsableProcessorCount()));
  PrintLine("Logical processors: " + std::to_string(ratewright::LogicalProcessorCount()));
  std::uint64_t max_heap_bytes = common::HeapBytesInUse();
  PrintLine("Memory: current=" + std::to_string(max_heap_bytes));

  const std::vector<std::string> command_line = common::Utf8Arguments(argc, argv);
  const std::vector<std::string> args(command_line.begin() + (argc > 0 ? 1 : 0),
                                      command_line.end());
  switch (configuration::Setup(args)) {
    case configuration::SetupResult::kReady:
      break;
    case configuration::SetupResult::kHelpShown:
      return 0;
    case configuration::SetupResult::kBadCommandLine:
      return 2;
  }
  configuration::TestExecutionDatabase();
  // Held to the end of the run; the process's end releases it in every case.
  const configuration::RunLock run_lock = configuration::LockExecutionDatabase();
  const std::vector<std::string> tables =
      ratewright::TablesLoadedBy(configuration::Singleton.class_name);
  if (!tables.empty()) ratewright::CheckLoadsCanRun(tables);

  ratewright::RunSink sink;
  sqlutility::SqlWriters writers(sink);
  writers.Start(kSqlWriterThreads);
  std::vector<std::thread> module_threads =
      ratewright::StartModule(configuration::Singleton.class_name, writers);

  std::int64_t events = 0;
  while (!board.IsDone()) {
    board.WaitForEvent();
    max_heap_bytes = std::max(max_heap_bytes, common::HeapBytesInUse());
    ++events;
  }
  for (std::thread& thread : module_threads) thread.join();

  writers.Finish();
  PrintLine("ZUMEK external generator done with " + std::to_string(events) + " events.");
  globalevents::PrintCounts();
  PrintLine("ZUMEK external generator took this amount of time: " +
            common::DurationText(std::chrono::steady_clock::now() - start));
  PrintLine("Memory: max=" + std::to_string(max_heap_bytes));
  writers.Stop();
  return 0;
}
