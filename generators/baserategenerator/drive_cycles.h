#ifndef GENERATORS_BASERATEGENERATOR_DRIVE_CYCLES_H_
#define GENERATORS_BASERATEGENERATOR_DRIVE_CYCLES_H_

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "generators/baserategenerator/inputs.h"
#include "generators/baserategenerator/romd.h"
#include "generators/sqlutility/writeoutput/writeoutput.h"

namespace baserategenerator {

// One speed bin of one mapping row (an index into the rows of
// Inputs::physics_mapping, so equal rows stay apart) on one road type.
struct BracketedBinKey {
  std::size_t mapping = 0;
  std::int64_t road_type_id = 0;
  std::int64_t avg_speed_bin_id = 0;
  auto operator<=>(const BracketedBinKey&) const = default;
};

struct BracketedBinDetail {
  std::map<std::int64_t, double> schedule_fractions;  // driveScheduleID -> bracketing weight
  std::map<std::int64_t, double> op_mode_fractions;   // the blended distribution
};

using BracketedBins = std::map<BracketedBinKey, BracketedBinDetail>;
// (mapping row, driveScheduleID) -> opModeID -> time share of the simulated cycle.
using CycleDistributions =
    std::map<std::pair<std::size_t, std::int64_t>, std::map<std::int64_t, double>>;

// For every speed bin of every source type and road type with driving cycles,
// the nearest cycles below and above the bin's speed and their weights, for
// every mapping row of the source type. Prints "findDriveCycles...", a warning
// for each bin outside the cycles' speeds, and "findDriveCycles Done.".
void findDriveCycles(const Inputs& inputs, BracketedBins& bins, CycleDistributions& cycles);

// One row of driveScheduleSecond.
struct SecondSpeed {
  std::int64_t second = 0;
  double speed = 0;  // miles per hour
};

// Classifies every second of a driving cycle into an operating mode (braking,
// idling, then VSP and speed bins with `physics`): second -> opModeID, for the
// seconds that fit a mode. Throws std::invalid_argument when the cycle has no
// second right after its first one. Pure.
std::map<std::int64_t, std::int64_t> classifyDriveCycleSeconds(
    const std::vector<SecondSpeed>& seconds, const PhysicsMappingDetail& physics,
    const std::map<std::int64_t, OperatingMode>& operating_modes, bool is_project);

// Each operating mode's share of the classified seconds numbered above 0.
// Throws as classifyDriveCycleSeconds. Pure.
std::map<std::int64_t, double> calculateDriveCycleOpModeDistribution(
    const std::vector<SecondSpeed>& seconds, const PhysicsMappingDetail& physics,
    const std::map<std::int64_t, OperatingMode>& operating_modes, bool is_project);

// Adds every simulated cycle's shares into the bins that bracket with it,
// weighted by the bracketing weight.
void blendDriveCycles(BracketedBins& bins, const CycleDistributions& cycles);

// The producer of the drive-cycle path, run on its own module thread: simulates
// the cycles, writes and loads the driving idle fractions (and, when SaveROMD
// is set, the record detail), puts every record on both queues and closes
// them. Ends with GeneratorDone. Failures go to CheckErr.
void processDriveCycles(const Inputs& inputs, RomdQueue& romd_for_base_rate,
                        RomdQueue& romd_for_base_rate_by_age, sqlutility::SqlWriters& writers);

}  // namespace baserategenerator

#endif  // GENERATORS_BASERATEGENERATOR_DRIVE_CYCLES_H_
