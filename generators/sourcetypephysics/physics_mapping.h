#ifndef GENERATORS_SOURCETYPEPHYSICS_PHYSICS_MAPPING_H_
#define GENERATORS_SOURCETYPEPHYSICS_PHYSICS_MAPPING_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/sqlclient/rows.h"

namespace sourcetypephysics {

// One row of sourceUseTypePhysicsMapping: a real source type and model-year
// range modelled by a temporary source type with its own vehicle physics.
struct PhysicsMappingDetail {
  std::int64_t real_source_type_id = 0;  // source type as ZUMEK reports it
  std::int64_t temp_source_type_id = 0;  // temporary type standing for the real one
  std::int64_t op_mode_id_offset = 0;    // added to operating modes below 100 of process 1
  std::int64_t reg_class_id = 0;
  std::int64_t begin_model_year_id = 0;
  std::int64_t end_model_year_id = 0;
  double rolling_term_a = 0;
  double rotating_term_b = 0;
  double drag_term_c = 0;
  double source_mass = 0;
  double fixed_mass_factor = 0;
};

// The mapping rows in the order added, and indexes into them by temporary and
// by real source type (when several rows share a key, the one added last
// wins). Filled once on the main thread, then read-only and safe to share.
struct PhysicsMapping {
  std::vector<PhysicsMappingDetail> details;
  std::unordered_map<std::int64_t, std::size_t> by_temp_source_type;
  std::unordered_map<std::int64_t, std::size_t> by_real_source_type;

  void Add(const PhysicsMappingDetail& detail);
  // The row last added for `source_type_id` as temporary (real) type, or null.
  const PhysicsMappingDetail* FindByTemp(std::int64_t source_type_id) const;
  const PhysicsMappingDetail* FindByReal(std::int64_t source_type_id) const;
};

// Which columns of sourceUseTypePhysicsMapping a read needs: the remapping
// needs none of the physics terms, which its tables need not have.
enum class MappingColumns { kKeys, kKeysAndPhysics };

// Selects the distinct rows of sourceUseTypePhysicsMapping with `columns`, in
// the field order of PhysicsMappingDetail, by real source type, then first
// model year.
std::string PhysicsMappingQuery(MappingColumns columns);

// The current row of PhysicsMappingQuery(columns); the physics terms stay 0
// for kKeys. Throws sqlclient::Error when a column is NULL.
PhysicsMappingDetail ReadPhysicsMappingRow(const sqlclient::Rows& rows, MappingColumns columns);

// The rows the remapping moves by: one per distinct (real type, temporary
// type, offset) of `mapping`'s rows whose two types differ, in first-seen
// order. Pure.
PhysicsMapping RemappingRows(const PhysicsMapping& mapping);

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
// `mapping` holds RemappingRows. Pure; thread-safe on a shared mapping.
bool RemapRow(const PhysicsMapping& mapping, RatesOpModeDistributionRow& row);

}  // namespace sourcetypephysics

#endif  // GENERATORS_SOURCETYPEPHYSICS_PHYSICS_MAPPING_H_
