/*
 * Turns rows of sourceUseTypePhysicsMapping into a lookup by source type and uses it to rewrite
 * operating mode rows from temporary source types to real ones. The queries and the row readers
 * agree on columns by position alone, so both must change together. A mapping is filled through
 * Add, reduced by RemappingRows to the rows that move something, and then consulted by RemapRow,
 * which does no I/O and changes only the row it is given.
 */
#include "generators/sourcetypephysics/physics_mapping.h"

#include <set>
#include <tuple>

#include "common/find_or_null.h"

namespace sourcetypephysics {

namespace {

constexpr std::int64_t kRunningProcess = 1;
// Rows of this pollutant-process survive only when a temporary source type carries them.
constexpr std::int64_t kTemporaryOnlyPolProcessID = 11609;
// Width of one block of operating modes: offset 1000 covers modes 1000 to 1099.
constexpr std::int64_t kOpModeWindow = 100;

// The result points into `details`, so a later Add may leave it dangling.
const PhysicsMappingDetail* Find(const std::vector<PhysicsMappingDetail>& details,
                                 const std::unordered_map<std::int64_t, std::size_t>& index,
                                 std::int64_t source_type_id) {
  const std::size_t* found = common::FindOrNull(index, source_type_id);
  return found != nullptr ? &details[*found] : nullptr;
}

}  // namespace

std::string PhysicsMappingQuery(MappingColumns columns) {
  std::string sql =
      "select distinct realSourceTypeID, tempSourceTypeID, opModeIDOffset, regClassID,"
      " beginModelYearID, endModelYearID";
  // Appended last, so the key columns keep positions 0 to 5 in both forms.
  if (columns == MappingColumns::kKeysAndPhysics) {
    sql += ", rollingTermA, rotatingTermB, dragTermC, sourceMass, fixedMassFactor";
  }
  sql += " from sourceUseTypePhysicsMapping order by realSourceTypeID, beginModelYearID";
  return sql;
}

void PhysicsMapping::Add(const PhysicsMappingDetail& detail) {
  // The indexes hold positions, not pointers, and so stay right when the vector grows.
  const std::size_t index = details.size();
  details.push_back(detail);
  by_temp_source_type[detail.temp_source_type_id] = index;
  by_real_source_type[detail.real_source_type_id] = index;
}

const PhysicsMappingDetail* PhysicsMapping::FindByTemp(std::int64_t source_type_id) const {
  return Find(details, by_temp_source_type, source_type_id);
}

const PhysicsMappingDetail* PhysicsMapping::FindByReal(std::int64_t source_type_id) const {
  return Find(details, by_real_source_type, source_type_id);
}

PhysicsMappingDetail ReadPhysicsMappingRow(const sqlclient::Rows& rows, MappingColumns columns) {
  PhysicsMappingDetail detail;
  detail.real_source_type_id = rows.Int(0);
  detail.temp_source_type_id = rows.Int(1);
  detail.op_mode_id_offset = rows.Int(2);
  detail.reg_class_id = rows.Int(3);
  detail.begin_model_year_id = rows.Int(4);
  detail.end_model_year_id = rows.Int(5);
  if (columns == MappingColumns::kKeys) return detail;
  detail.rolling_term_a = rows.Double(6);
  detail.rotating_term_b = rows.Double(7);
  detail.drag_term_c = rows.Double(8);
  detail.source_mass = rows.Double(9);
  detail.fixed_mass_factor = rows.Double(10);
  return detail;
}

PhysicsMapping RemappingRows(const PhysicsMapping& mapping) {
  PhysicsMapping remapping;
  std::set<std::tuple<std::int64_t, std::int64_t, std::int64_t>> seen;
  for (const PhysicsMappingDetail& detail : mapping.details) {
    // A type mapped to itself has nothing to move. Rows that differ only in reg_class_id or model
    // years collapse into the first one, so those fields of the result do not speak for the whole
    // group.
    if (detail.real_source_type_id == detail.temp_source_type_id) continue;
    if (seen.emplace(detail.real_source_type_id, detail.temp_source_type_id,
                     detail.op_mode_id_offset)
            .second) {
      remapping.Add(detail);
    }
  }
  return remapping;
}

// Example with real type 21, temporary type 61, offset 1000 and pol_process 101, which is process
// 1 (101 % 100): type 61 in mode 1005 becomes type 21 in mode 1005; type 61 in mode 5 becomes type
// 21 in mode 1005; type 21 in mode 5 is dropped.
bool RemapRow(const PhysicsMapping& mapping, RatesOpModeDistributionRow& row) {
  const std::int64_t pol_process = row.pol_process_id;
  const std::int64_t op_mode = row.op_mode_id;
  if (pol_process < 0) return false;
  const bool is_running = pol_process % 100 == kRunningProcess;
  const PhysicsMappingDetail* temp = mapping.FindByTemp(row.source_type_id);

  // Tested before the base-mode rule, so a mode that already carries the offset only changes its
  // source type and is not shifted again.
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
    const PhysicsMappingDetail* real = mapping.FindByReal(row.source_type_id);
    // Such a real type's base operating modes come from its temporary type instead.
    if (real != nullptr && real->op_mode_id_offset > 0) return false;
  }
  // A row that no rule covers is kept unchanged.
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
