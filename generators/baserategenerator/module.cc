/*
 * Loads the inputs on the calling thread, then starts four threads and returns them for the caller
 * to join. One producer fills two record queues, one consumer drains each, and the fourth thread
 * works from the inputs alone. With too few parameters the returned vector is empty and no start
 * is announced.
 */
#include "generators/baserategenerator/module.h"

#include <memory>

#include "generators/baserategenerator/base_rates.h"
#include "generators/baserategenerator/drive_cycles.h"
#include "generators/baserategenerator/inputs.h"
#include "generators/configuration/configuration.h"
#include "generators/globalevents/globalevents.h"

namespace baserategenerator {

namespace {

// What the four threads share: the read-only inputs, the places held and the
// two record queues.
struct Shared {
  Inputs inputs;
  HeldPlaces held;
  RomdQueue romd_for_base_rate{kRomdQueueCapacity};
  RomdQueue romd_for_base_rate_by_age{kRomdQueueCapacity};
};

}  // namespace

std::vector<std::thread> BaseRateGeneratorFromRatesOpModeDistribution(
    sqlutility::SqlWriters& writers) {
  std::vector<std::thread> threads;
  // Each thread holds its own reference, so the data outlives this function. The writers are
  // captured by reference and must outlive the threads.
  auto shared = std::make_shared<Shared>();
  if (!readExternalFlags(shared->inputs)) return threads;
  setupTables(shared->inputs);

  const std::int64_t process = shared->inputs.flags.process_id;
  // Outside project mode, processes 1 and 9 take the drive-cycle producer; process 2, for example,
  // takes the other.
  const bool database_path = configuration::Singleton.is_project || (process != 1 && process != 9);
  // Must be filled before a thread starts, as the threads read it without a lock.
  if (database_path) shared->held = HeldPlaces(shared->inputs);
  globalevents::EventBoard& board = globalevents::Board();
  // Announced before the thread exists, so even one that finishes at once cannot report its end
  // ahead of its start. The other three follow the same order.
  board.GeneratorStarting();
  if (database_path) {
    threads.emplace_back([shared] {
      coreBaseRateGeneratorFromRatesOpModeDistribution(shared->inputs, shared->held,
                                                       shared->romd_for_base_rate,
                                                       shared->romd_for_base_rate_by_age);
    });
  } else {
    threads.emplace_back([shared, &writers] {
      processDriveCycles(shared->inputs, shared->romd_for_base_rate,
                         shared->romd_for_base_rate_by_age, writers);
    });
  }
  board.GeneratorStarting();
  threads.emplace_back([shared, &writers] {
    makeBaseRateFromSourceBinRates(shared->inputs, shared->romd_for_base_rate, shared->held,
                                   writers);
  });
  board.GeneratorStarting();
  threads.emplace_back([shared, &writers] {
    makeBaseRateByAgeFromSourceBinRates(shared->inputs, shared->romd_for_base_rate_by_age,
                                        shared->held, writers);
  });
  board.GeneratorStarting();
  threads.emplace_back(
      [shared, &writers] { makeBaseRateFromDistanceRates(shared->inputs, writers); });
  return threads;
}

}  // namespace baserategenerator
