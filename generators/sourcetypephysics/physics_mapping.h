#ifndef GENERATORS_SOURCETYPEPHYSICS_PHYSICS_MAPPING_H_
#define GENERATORS_SOURCETYPEPHYSICS_PHYSICS_MAPPING_H_

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "common/sqlclient/rows.h"

namespace sourcetypephysics {

// One row of sourceUseTypePhysicsMapping.
struct SourceUseTypePhysicsMappingDetail {
  std::int64_t real_source_type_id = 0;  // source type as ZUMEK reports it
  std::int64_t temp_source_type_id = 0;  // temporary type standing for the real one
  std::int64_t op_mode_id_offset = 0;    // added to operating modes below 100 of process 1
};

// The mapping rows in query order, and the same rows by temporary and by real
// source type (when several rows share a key, the one added last wins). Filled
// once on the main thread, then read-only and safe to share.
struct SourceUseTypePhysicsMapping {
  std::vector<SourceUseTypePhysicsMappingDetail> details;
  std::unordered_map<std::int64_t, SourceUseTypePhysicsMappingDetail> by_temp_source_type;
  std::unordered_map<std::int64_t, SourceUseTypePhysicsMappingDetail> by_real_source_type;

  void Add(const SourceUseTypePhysicsMappingDetail& detail);
};

// One row of RatesOpModeDistribution (a NULL opModeFractionCV reads as 0).
struct RatesOpModeDistributionRow {
  std::int64_t source_type_id = 0;
  std::int64_t road_type_id = 0;
  std::int64_t avg_speed_bin_id = 0;
  std::int64_t hour_day_id = 0;
  std::int64_t pol_process_id = 0;
  std::int64_t op_mode_id = 0;
  double op_mode_fraction = 0;
  double op_mode_fraction_cv = 0;
  double avg_bin_speed = 0;
  double avg_speed_fraction = 0;
};

// The current row of a query that selects the ten columns in the field order
// above. Throws sqlclient::Error when a column is NULL.
RatesOpModeDistributionRow ReadDistributionRow(const sqlclient::Rows& rows);

// Moves `row` from a temporary source type to its real one, applying the first
// rule that matches; returns false when the row is to be dropped instead.
// Pure; thread-safe on a shared mapping.
bool RemapRow(const SourceUseTypePhysicsMapping& mapping, RatesOpModeDistributionRow& row);

}  // namespace sourcetypephysics

#endif  // GENERATORS_SOURCETYPEPHYSICS_PHYSICS_MAPPING_H_
