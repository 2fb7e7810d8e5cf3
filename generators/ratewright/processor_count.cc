/*
 * Asks the system how many processors there are, on Linux preferring the process's own affinity
 * mask, and never answers 0.
 */
#include "generators/ratewright/processor_count.h"

#include <thread>

// The affinity mask is the one platform-specific query here.
#if defined(__linux__)
#include <sched.h>
#endif

namespace ratewright {

unsigned LogicalProcessorCount() {
  const unsigned count = std::thread::hardware_concurrency();
  // The standard lets hardware_concurrency return 0 when the count is unknown.
  return count == 0 ? 1 : count;
}

unsigned UsableProcessorCount() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
#endif
  return LogicalProcessorCount();
}

}  // namespace ratewright
