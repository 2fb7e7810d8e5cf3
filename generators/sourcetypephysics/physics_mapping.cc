#include "generators/sourcetypephysics/physics_mapping.h"

namespace sourcetypephysics {

namespace {

constexpr std::int64_t kRunningProcess = 1;
// Rows of this pollutant-process survive only when a temporary source type carries them.
constexpr std::int64_t kTemporaryOnlyPolProcessID = 11609;
constexpr std::int64_t kOpModeWindow = 100;

const SourceUseTypePhysicsMappingDetail* Find(
    const std::unordered_map<std::int64_t, SourceUseTypePhysicsMappingDetail>& map,
    std::int64_t source_type_id) {
  const auto found = map.find(source_type_id);
  return found == map.end() ? nullptr : &found->second;
}

}  // namespace

void SourceUseTypePhysicsMapping::Add(const SourceUseTypePhysicsMappingDetail& detail) {
  details.push_back(detail);
  by_temp_source_type[detail.temp_source_type_id] = detail;
  by_real_source_type[detail.real_source_type_id] = detail;
}

bool RemapRow(const SourceUseTypePhysicsMapping& mapping, RatesOpModeDistributionRow& row) {
  const std::int64_t pol_process = row.pol_process_id;
  const std::int64_t op_mode = row.op_mode_id;
  if (pol_process < 0) return false;
  const bool is_running = pol_process % 100 == kRunningProcess;
  const SourceUseTypePhysicsMappingDetail* temp =
      Find(mapping.by_temp_source_type, row.source_type_id);

  if (temp != nullptr && is_running && temp->op_mode_id_offset <= op_mode &&
      op_mode < temp->op_mode_id_offset + kOpModeWindow) {
    row.source_type_id = temp->real_source_type_id;
    return true;
  }
  if (pol_process == kTemporaryOnlyPolProcessID) {
    if (temp == nullptr) return false;
    row.source_type_id = temp->real_source_type_id;
    return true;
  }
  const bool is_base_op_mode = 0 <= op_mode && op_mode < kOpModeWindow;
  if (temp != nullptr && is_base_op_mode && is_running) {
    row.source_type_id = temp->real_source_type_id;
    row.op_mode_id = op_mode + temp->op_mode_id_offset;
    return true;
  }
  if (temp == nullptr && is_base_op_mode && is_running) {
    const SourceUseTypePhysicsMappingDetail* real =
        Find(mapping.by_real_source_type, row.source_type_id);
    // Such a real type's base operating modes come from its temporary type instead.
    if (real != nullptr && real->op_mode_id_offset > 0) return false;
  }
  return true;
}

RatesOpModeDistributionRow ReadDistributionRow(const sqlclient::Rows& rows) {
  RatesOpModeDistributionRow row;
  row.source_type_id = rows.Int(0);
  row.road_type_id = rows.Int(1);
  row.avg_speed_bin_id = rows.Int(2);
  row.hour_day_id = rows.Int(3);
  row.pol_process_id = rows.Int(4);
  row.op_mode_id = rows.Int(5);
  row.op_mode_fraction = rows.Double(6);
  row.op_mode_fraction_cv = rows.Double(7);
  row.avg_bin_speed = rows.Double(8);
  row.avg_speed_fraction = rows.Double(9);
  return row;
}

}  // namespace sourcetypephysics
