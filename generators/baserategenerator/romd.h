#ifndef GENERATORS_BASERATEGENERATOR_ROMD_H_
#define GENERATORS_BASERATEGENERATOR_ROMD_H_

#include <cstddef>
#include <cstdint>

#include "common/bounded_queue.h"

namespace baserategenerator {

// Identity of one operating-mode distribution record.
struct RomdKey {
  std::int64_t source_type_id = 0;
  std::int64_t pol_process_id = 0;
  std::int64_t road_type_id = 0;
  std::int64_t hour_day_id = 0;
  std::int64_t op_mode_id = 0;
  std::int64_t avg_speed_bin_id = 0;
  std::int64_t begin_model_year_id = 0;
  std::int64_t end_model_year_id = 0;
  std::int64_t reg_class_id = 0;
  auto operator<=>(const RomdKey&) const = default;
};

// One operating-mode distribution record; every record goes to both consumers
// as a copy of its own.
struct RomdBlock {
  RomdKey key;
  double op_mode_fraction = 0;
  double avg_bin_speed = 0;
  double avg_speed_fraction = 0;
};

// The producer puts every record on the queue without age first, then on the
// queue with age, and closes both after its last record.
using RomdQueue = common::BoundedQueue<RomdBlock>;
constexpr std::size_t kRomdQueueCapacity = 200000;

}  // namespace baserategenerator

#endif  // GENERATORS_BASERATEGENERATOR_ROMD_H_
