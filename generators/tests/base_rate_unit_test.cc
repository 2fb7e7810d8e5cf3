// The base rate module's pieces that need no server: parameters, the
// second-by-second simulation, bracketing, blending and the database path's
// remapping rules.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "generators/baserategenerator/base_rates.h"
#include "generators/baserategenerator/drive_cycles.h"
#include "generators/baserategenerator/inputs.h"

namespace baserategenerator {
namespace {

// The braces fill ExternalFlags by position, so this argument order has to follow the order of its
// fields. Five neighbouring arguments are plain bools, and swapping two of them would still
// compile and quietly change what a case expects.
ExternalFlags Flags(bool keep, bool bin, bool fraction, bool sbd, bool raw, std::int64_t process,
                    std::int64_t year, std::int64_t road) {
  return {keep, bin, fraction, sbd, raw, process, year, road};
}

// The last three parameters are the process, year and road type, and whatever comes before them is
// read as switches. That is why eight parameters hold five switches and nine hold six: in the
// nine-parameter case the sixth, nASB, undoes the earlier yASB, so the bin flag ends up false.
// Unknown or wrongly cased switches are passed over, but a number must be a whole signed integer
// that fits 64 bits.
TEST(ParseExternalFlags, SwitchesAndNumbers) {
  const struct {
    const char* what;
    std::vector<std::string> parameters;
    FlagsResult result;
    ExternalFlags flags;  // when kOk
  } cases[] = {
      {"later switch wins, unknown ignored", {"yOp", "nOp", "yASB", "x", "ySBD", "1", "2020", "0"},
       FlagsResult::kOk, Flags(false, true, false, true, false, 1, 2020, 0)},
      {"nine parameters: six switches",
       {"yOp", "yASB", "yASF", "ySBD", "yRaw", "nASB", "9", "2031", "5"}, FlagsResult::kOk,
       Flags(true, false, true, true, true, 9, 2031, 5)},
      {"letter case matters", {"YOP", "yop", "yasb", "Yasf", "ysbd", "2", "2020", "-1"},
       FlagsResult::kOk, Flags(false, false, false, false, false, 2, 2020, -1)},
      {"signs", {"a", "b", "c", "d", "e", "+1", "-2020", "+0"}, FlagsResult::kOk,
       Flags(false, false, false, false, false, 1, -2020, 0)},
      {"seven parameters", {"yOp", "yASB", "yASF", "ySBD", "1", "2020", "0"},
       FlagsResult::kTooFewParameters, {}},
      {"empty pieces", {"", "", "", "", "", "", "", ""}, FlagsResult::kBadNumber, {}},
      {"semicolon", {"a", "b", "c", "d", "e", "1; drop table x", "2020", "0"},
       FlagsResult::kBadNumber, {}},
      {"quote", {"a", "b", "c", "d", "e", "1", "2020'", "0"}, FlagsResult::kBadNumber, {}},
      {"back-quote", {"a", "b", "c", "d", "e", "1", "2020", "`0`"}, FlagsResult::kBadNumber, {}},
      {"decimal", {"a", "b", "c", "d", "e", "1.5", "2020", "0"}, FlagsResult::kBadNumber, {}},
      {"two signs", {"a", "b", "c", "d", "e", "+-1", "2020", "0"}, FlagsResult::kBadNumber, {}},
      {"out of range", {"a", "b", "c", "d", "e", "1", "99999999999999999999", "0"},
       FlagsResult::kBadNumber, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh flags for each case keep a switch set by one row from leaking into the next, where an
    // ignored switch is expected to read false.
    ExternalFlags flags;
    std::string error;
    ASSERT_EQ(ParseExternalFlags(c.parameters, flags, error), c.result);
    // The message is checked for bad numbers only; the too-few-parameters case is pinned by its
    // result code alone.
    if (c.result == FlagsResult::kBadNumber) {
      EXPECT_NE(error.find("is not an integer"), std::string::npos) << error;
    }
    // Flags are compared only after a successful parse, so the rows that fail can leave their
    // expected flags as {}.
    if (c.result != FlagsResult::kOk) continue;
    EXPECT_EQ(flags.keep_op_mode_id, c.flags.keep_op_mode_id);
    EXPECT_EQ(flags.use_avg_speed_bin, c.flags.use_avg_speed_bin);
    EXPECT_EQ(flags.use_avg_speed_fraction, c.flags.use_avg_speed_fraction);
    EXPECT_EQ(flags.use_sum_sbd, c.flags.use_sum_sbd);
    EXPECT_EQ(flags.use_sum_sbd_raw, c.flags.use_sum_sbd_raw);
    EXPECT_EQ(flags.process_id, c.flags.process_id);
    EXPECT_EQ(flags.year_id, c.flags.year_id);
    EXPECT_EQ(flags.road_type_id, c.flags.road_type_id);
  }
}

// An empty optional stores 0 and raises the matching null flag, which keeps an open bound apart
// from a real bound of 0. Mode(11, {}, 0, 1, 25) has no lower VSP bound but an upper one of
// exactly 0.
OperatingMode Mode(std::int64_t id, std::optional<double> vsp_lower, std::optional<double> vsp_upper,
                   std::optional<double> speed_lower, std::optional<double> speed_upper) {
  OperatingMode mode;
  mode.op_mode_id = id;
  mode.vsp_lower = vsp_lower.value_or(0);
  mode.vsp_upper = vsp_upper.value_or(0);
  mode.speed_lower = speed_lower.value_or(0);
  mode.speed_upper = speed_upper.value_or(0);
  mode.is_null_vsp_lower = !vsp_lower;
  mode.is_null_vsp_upper = !vsp_upper;
  mode.is_null_speed_lower = !speed_lower;
  mode.is_null_speed_upper = !speed_upper;
  return mode;
}

// Coasting, cruising and accelerating below 25 mph; coasting and cruising from
// 25 to 50 mph; everything from 50 mph.
std::map<std::int64_t, OperatingMode> OperatingModes() {
  std::map<std::int64_t, OperatingMode> modes;
  for (const OperatingMode& mode :
       {Mode(11, {}, 0, 1, 25), Mode(12, 0, 3, 1, 25), Mode(13, 3, {}, 1, 25),
        Mode(21, {}, 0, 25, 50), Mode(22, 0, {}, 25, 50), Mode(33, {}, {}, 50, {})}) {
    // The map key repeats the mode's own op_mode_id; tests that look up or narrow the map rely on
    // the two agreeing.
    modes[mode.op_mode_id] = mode;
  }
  return modes;
}

// With these terms VSP is speed times acceleration, both in metres per second.
PhysicsMappingDetail Physics(double source_mass = 1) {
  PhysicsMappingDetail physics;
  physics.real_source_type_id = 21;
  physics.temp_source_type_id = 21;
  physics.source_mass = source_mass;
  physics.fixed_mass_factor = 1;
  return physics;
}

// Each row gives a whole cycle but checks one second of it. The rows fix the order of the rules:
// idling comes before braking, since a fall from 10 to -3 still gives mode 1, and braking comes
// before the VSP and speed bands. A single drop of 2 mph brakes at once, while smaller drops brake
// only when this second and the two before it each slow by more than 1. Bands include their lower
// bound and exclude their upper one, so VSP 0 lands in mode 12, not 11.
TEST(ClassifyDriveCycleSeconds, GivesEachSecondItsOperatingMode) {
  const struct {
    const char* what;
    std::vector<SecondSpeed> seconds;
    std::int64_t second;
    std::optional<std::int64_t> mode;  // nullopt: the second fits no mode
    // Project mode changes the answer for a speed of 0, which becomes 501 instead of 1; a speed of
    // 0.5 stays in mode 1 either way.
    bool is_project = false;
    double source_mass = 1;
    // Leaves mode 12 as the sole band. Going from 10 to 20 mph gives a VSP of about 8.94 * 4.47 =
    // 40, far above that band's upper bound of 3, so the second matches nothing.
    bool only_mode_12 = false;
  } cases[] = {
      {"speed 0 idles", {{1, 0}, {2, 0}}, 2, 1},
      {"speed 0 in project mode", {{1, 0}, {2, 0}}, 2, 501, true},
      {"speed below 1 idles in project mode too", {{1, 0.5}, {2, 0.5}}, 2, 1, true},
      {"negative speed idles", {{1, 10}, {2, -3}}, 2, 1},
      {"slowing by 2 brakes at any speed", {{1, 60}, {2, 58}}, 2, 0},
      {"first second takes the next one's acceleration", {{1, 60}, {2, 57}}, 1, 0},
      {"third second slowing by more than 1 brakes", {{1, 30}, {2, 28.5}, {3, 27}}, 3, 0},
      {"two seconds slowing are not enough", {{1, 30}, {2, 28.5}, {3, 27}}, 2, 21},
      {"slowing by exactly 1 does not brake", {{1, 30}, {2, 29}, {3, 28}, {4, 27}}, 4, 21},
      {"a missing second breaks the run of slowing",
       {{1, 40}, {2, 38.5}, {4, 37}, {5, 35.5}}, 5, 21},
      {"VSP exactly 0 falls in the band from 0", {{1, 20}, {2, 20}}, 2, 12},
      {"speed exactly 25 falls in the band from 25", {{1, 25}, {2, 25}}, 2, 22},
      {"VSP 3 and above", {{1, 10}, {2, 20}}, 2, 13},
      {"VSP below 0", {{1, 20}, {2, 19}}, 2, 11},
      {"speed 50 and above", {{1, 50}, {2, 70}}, 2, 33},
      {"source mass 0 leaves VSP at 0", {{1, 10}, {2, 20}}, 2, 12, false, 0},
      {"a second outside every bin has none", {{1, 10}, {2, 20}}, 2, std::nullopt, false, 1, true},
      {"a repeated second replaces the earlier row", {{1, 20}, {2, 0}, {2, 20}}, 2, 12},
      {"far-apart seconds", {{1, 10}, {2, 10}, {1000000000000, 30}}, 1000000000000, 22},
      {"seconds above 999999", {{2000000, 50}, {2000001, 48}}, 2000000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case because the next line may cut the map down to one entry.
    std::map<std::int64_t, OperatingMode> modes = OperatingModes();
    // The right-hand side copies mode 12 out before the assignment replaces the map's contents.
    if (c.only_mode_12) modes = {{12, modes.at(12)}};
    const std::map<std::int64_t, std::int64_t> result =
        classifyDriveCycleSeconds(c.seconds, Physics(c.source_mass), modes, c.is_project);
    const auto found = result.find(c.second);
    // A second that fits no band is absent from the result rather than present with a special
    // value, so both outcomes are read from the same lookup.
    if (c.mode) {
      // This has to be an ASSERT, because the next line dereferences the iterator.
      ASSERT_NE(found, result.end());
      EXPECT_EQ(found->second, *c.mode);
    } else {
      EXPECT_EQ(found, result.end());
    }
  }
}

// The first second borrows its acceleration from the one that follows, so a cycle lacking that
// neighbour cannot be classified. The third cycle shows that having enough rows is not sufficient:
// it holds seconds 1, 3 and 4, but second 2 is missing.
TEST(ClassifyDriveCycleSeconds, RefusesCyclesWithoutASecondAfterTheFirst) {
  const std::vector<SecondSpeed> cycles[] = {{}, {{1, 10}}, {{1, 10}, {3, 10}, {4, 10}}};
  for (const auto& cycle : cycles) {
    EXPECT_THROW(classifyDriveCycleSeconds(cycle, Physics(), OperatingModes(), false),
                 std::invalid_argument);
  }
}

TEST(CalculateDriveCycleOpModeDistribution, SharesOfTheSecondsAboveZero) {
  // Second by second: 0 and 1 idle (0 is not counted), 2 and 3 accelerate
  // (VSP 4.4704^2 and 8.9408 * 4.4704), 4 cruises, 5 slows by 2 (braking), 6
  // and 7 coast below 25 mph, 8 cruises at 30 mph.
  const std::vector<SecondSpeed> cycle = {{0, 0},  {1, 0},    {2, 10}, {3, 20}, {4, 20},
                                          {5, 18}, {6, 17.5}, {7, 16}, {8, 30}};
  // Eight seconds count, so each adds 1/8: modes 11 and 13 get two seconds each and thus 0.25, and
  // the shares add up to 1. Second 7 slows by 1.5 but does not brake, because second 6 slowed by
  // only 0.5.
  const std::map<std::int64_t, double> expected = {{0, 0.125}, {1, 0.125}, {11, 0.25},
                                                   {12, 0.125}, {13, 0.25}, {22, 0.125}};
  // Exact comparison of doubles works here because eighths and their sums have exact binary forms.
  EXPECT_EQ(calculateDriveCycleOpModeDistribution(cycle, Physics(), OperatingModes(), false),
            expected);
}

// For each physics mapping, road type and speed bin, the search picks the cycles just below and
// above the bin's speed and weights them by nearness. It also leaves an empty distribution for
// each cycle picked, to be filled by simulation later.
TEST(FindDriveCycles, BracketsEachSpeedBinWithTheNearestCycles) {
  Inputs inputs;
  PhysicsMappingDetail heavy = Physics();
  heavy.reg_class_id = 30;
  // Two mappings share source type 21 and differ in regulatory class, so each needs its own set of
  // bins. The third becomes type 31 below, which has no cycles listed and must yield no bins.
  inputs.physics_mapping.details = {Physics(), heavy, Physics()};
  inputs.physics_mapping.details[2].real_source_type_id = 31;
  // Cycles 102 and 104 share the speed 30 so that road type 6 can test a tie.
  inputs.drive_schedule = {{101, 10}, {102, 30}, {103, 60}, {104, 30}};
  // The cycles are deliberately not listed in order of speed, so the search cannot rely on the
  // list being sorted.
  inputs.drive_schedule_assoc[{21, 5}] = {102, 101, 103};
  // With equal speeds the listing order decides, so 104 wins here although its id is higher.
  inputs.drive_schedule_assoc[{21, 6}] = {104, 102};
  inputs.drive_schedule_assoc[{21, 7}] = {101};  // not a road type of the run
  inputs.avg_speed_bin = {{1, 5}, {2, 15}, {3, 30}, {4, 70}};
  inputs.run_spec_road_type = {5, 6};

  BracketedBins bins;
  CycleDistributions cycles;
  // Capturing must begin before the call, since the warnings are written to standard output while
  // it runs.
  testing::internal::CaptureStdout();
  findDriveCycles(inputs, bins, cycles);
  const std::string out = testing::internal::GetCapturedStdout();

  // Keys are road type and speed bin, values the weight of each cycle. For a bin speed of 15
  // between 10 and 30, cycle 101 gets (30 - 15) / (30 - 10) = 0.75 and cycle 102 the remaining
  // 0.25.
  const std::map<std::pair<std::int64_t, std::int64_t>, std::map<std::int64_t, double>> expected = {
      {{5, 1}, {{101, 1}}},               // slower than every cycle: the slowest
      {{5, 2}, {{101, 0.75}, {102, 0.25}}},  // 15 between 10 and 30
      {{5, 3}, {{102, 1}}},               // exactly a cycle's speed
      {{5, 4}, {{103, 1}}},               // faster than every cycle: the fastest
      {{6, 1}, {{104, 1}}},               // equal speeds: the cycle listed first
      {{6, 2}, {{104, 1}}},
      {{6, 3}, {{104, 1}}},
      {{6, 4}, {{104, 1}}},
  };
  // Eight road and bin pairs for each of two mappings make 16. The exact count also proves that
  // the third mapping and road type 7 added nothing.
  ASSERT_EQ(bins.size(), 2 * expected.size());
  for (std::size_t mapping : {0u, 1u}) {
    for (const auto& [road_and_bin, fractions] : expected) {
      // The first part of the key is the mapping's index in physics_mapping.details, not a source
      // type id.
      const BracketedBinKey key{mapping, road_and_bin.first, road_and_bin.second};
      ASSERT_EQ(bins.count(key), 1u) << mapping << " " << road_and_bin.first << " " << road_and_bin.second;
      EXPECT_EQ(bins.at(key).schedule_fractions, fractions);
      // Operating mode fractions stay empty at this stage; blendDriveCycles fills them once the
      // cycles have been simulated.
      EXPECT_TRUE(bins.at(key).op_mode_fractions.empty());
    }
  }
  // Keyed by mapping index and cycle. A cycle appears once per mapping however many bins use it,
  // but is kept apart between mappings because their physics may differ.
  const CycleDistributions expected_cycles = {{{0, 101}, {}}, {{0, 102}, {}}, {{0, 103}, {}},
                                              {{0, 104}, {}}, {{1, 101}, {}}, {{1, 102}, {}},
                                              {{1, 103}, {}}, {{1, 104}, {}}};
  EXPECT_EQ(cycles, expected_cycles);
  const std::string tail =
      " ZUMEK results for this speed were extrapolated from the closest available driving cycles.\n";
  // The last two entries are wrapped in std::string so that the whole braced list has one element
  // type; with bare literals next to concatenated strings the loop would not compile. Lines are
  // looked for in any order, and further output is allowed.
  for (const std::string& line :
       {"WARNING: All driving cycles for avgSpeedBinID 1 for sourcetype 21 on roadtype 5 were too fast." + tail,
        "WARNING: All driving cycles for avgSpeedBinID 4 for sourcetype 21 on roadtype 5 were too slow." + tail,
        "WARNING: All driving cycles for avgSpeedBinID 1 for sourcetype 21 on roadtype 6 were too fast." + tail,
        "WARNING: All driving cycles for avgSpeedBinID 4 for sourcetype 21 on roadtype 6 were too slow." + tail,
        std::string("findDriveCycles...\n"), std::string("findDriveCycles Done.\n")}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << "\nin:\n" << out;
  }
  // Road type 7 has a cycle listed but is not in run_spec_road_type, so it must not cause even a
  // warning.
  EXPECT_EQ(out.find("roadtype 7"), std::string::npos) << out;
}

TEST(BlendDriveCycles, AddsEachCyclesSharesTimesItsWeight) {
  BracketedBins bins;
  bins[{0, 5, 2}].schedule_fractions = {{101, 0.75}, {102, 0.25}};
  // Cycle 101 does have a distribution, but under mapping 0. Mapping 1 must not borrow it.
  bins[{1, 5, 2}].schedule_fractions = {{101, 1}};  // its cycle was not simulated
  const CycleDistributions cycles = {{{0, 101}, {{1, 0.5}, {11, 0.5}}}, {{0, 102}, {{11, 1}}}};
  blendDriveCycles(bins, cycles);
  // Mode 11: 0.5 * 0.75, then 1 * 0.25 added.
  EXPECT_EQ(bins.at({0, 5, 2}).op_mode_fractions,
            (std::map<std::int64_t, double>{{1, 0.375}, {11, 0.625}}));
  // A bin whose cycles have no distribution keeps its entry with no fractions, and blending goes
  // on without an error.
  EXPECT_TRUE(bins.at({1, 5, 2}).op_mode_fractions.empty());
}

// The process is the last two digits of the pollutant-process id, so 101 is process 1 and 109 and
// 11609 are process 9. For those two, a row of a temporary source type goes to its real type, with
// the offset added unless the mode already includes it: 11 becomes 1011, but 1011 stays. A row
// already under the real type with a mode below 100 is dropped, while one with mode 300 is kept.
TEST(RemapDistributionRow, MovesTemporarySourceTypesOfProcessesOneAndNine) {
  Inputs inputs;
  PhysicsMappingDetail truck;
  truck.real_source_type_id = 21;
  truck.temp_source_type_id = 2110;
  truck.op_mode_id_offset = 1000;
  inputs.physics_mapping.Add(truck);
  const struct {
    const char* what;
    std::int64_t source_type, pol_process, op_mode;
    bool kept;
    std::int64_t new_source_type, new_op_mode;
  } cases[] = {
      {"negative pollutant-process", 11, -101, 11, false, 0, 0},
      {"temporary type, mode inside its window", 2110, 101, 1011, true, 21, 1011},
      {"temporary type, start process", 2110, 109, 1099, true, 21, 1099},
      {"temporary type, base mode moves by the offset", 2110, 101, 11, true, 21, 1011},
      {"temporary type, 11609 is process 9", 2110, 11609, 11, true, 21, 1011},
      {"temporary type, other process", 2110, 102, 11, true, 2110, 11},
      {"real type with offset, base mode", 21, 101, 11, false, 0, 0},
      {"real type with offset, other process", 21, 102, 11, true, 21, 11},
      {"real type, mode from 100", 21, 101, 300, true, 21, 300},
      {"unmapped source type", 11, 101, 11, true, 11, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The function rewrites both values in place, so it works on copies and the table row stays as
    // written.
    std::int64_t source_type = c.source_type, op_mode = c.op_mode;
    ASSERT_EQ(remapDistributionRow(inputs, source_type, c.pol_process, op_mode), c.kept);
    // What a dropped row's values hold afterwards is not part of the contract, so the zeros in
    // those cases are never compared.
    if (!c.kept) continue;
    EXPECT_EQ(source_type, c.new_source_type);
    EXPECT_EQ(op_mode, c.new_op_mode);
  }
}

// Mode 1501 is filed under itself and under 1501 % 100 = 1, while mode 11 is filed once.
TEST(AddRateWithoutAge, ModesFrom1000AreAlsoFiledUnderTheirLastTwoDigits) {
  Inputs inputs;
  RateDetail rate;
  rate.source_type_id = 21;
  rate.pol_process_id = 101;
  rate.op_mode_id = 1501;
  AddRateWithoutAge(inputs, rate);
  rate.op_mode_id = 11;
  AddRateWithoutAge(inputs, rate);
  // Two keys from mode 1501 and one from mode 11.
  EXPECT_EQ(inputs.sb_weighted_emission_rate.size(), 3u);
  EXPECT_EQ(inputs.sb_weighted_emission_rate.at({21, 101, 1501}).size(), 1u);
  // The copy under mode 1 still carries its full mode 1501, even though the caller's rate has
  // since been changed to 11, so the stored entries are independent of it.
  EXPECT_EQ(inputs.sb_weighted_emission_rate.at({21, 101, 1}).at(0).op_mode_id, 1501);
  EXPECT_EQ(inputs.sb_weighted_emission_rate.at({21, 101, 11}).size(), 1u);
}

// Grouping zeroes the mode or the bin when its flag is off and drops the record's last three
// values in all four combinations. Records that differ only in those parts therefore fall into one
// group.
TEST(GroupKey, KeepsModeAndBinAsTheFlagsSay) {
  const RomdKey record{21, 101, 5, 85, 11, 3, 1960, 2060, 20};
  const struct {
    bool keep, bin;
    RomdKey group;
  } cases[] = {
      {false, false, {21, 101, 5, 85, 0, 0}},
      {true, false, {21, 101, 5, 85, 11, 0}},
      {true, true, {21, 101, 5, 85, 11, 3}},
      {false, true, {21, 101, 5, 85, 0, 3}},
  };
  for (const auto& c : cases) {
    ExternalFlags flags;
    flags.keep_op_mode_id = c.keep;
    flags.use_avg_speed_bin = c.bin;
    EXPECT_EQ(GroupKey(flags, record), c.group) << c.keep << c.bin;
  }
}

// A place is held when remapping could still move a row into or out of it: the source type must
// belong to a mapping that changes the type or the mode, and the process must be 1 or 9. Both ends
// count, so 21 and 2110 are held alike. Ids 9190 and 11610 end in 90 and 10, so they are not held.
TEST(HeldPlaces, OnlyThoseThatRemappingCanBringBack) {
  Inputs inputs;
  const auto map = [&inputs](std::int64_t real, std::int64_t temp, std::int64_t offset) {
    PhysicsMappingDetail detail;
    detail.real_source_type_id = real;
    detail.temp_source_type_id = temp;
    detail.op_mode_id_offset = offset;
    inputs.physics_mapping.Add(detail);
  };
  // Changes both the source type and the mode.
  map(21, 2110, 1000);
  map(11, 11, 0);     // moves nothing
  map(31, 31, 1000);  // renumbers the modes of 31 in place
  // An offset of 0 still counts, because rows move from type 4110 to 41.
  map(41, 4110, 0);
  // Constructed after the mappings are filed, since it takes the places to hold from them.
  const HeldPlaces database_path(inputs);
  const struct {
    std::int64_t source_type, pol_process;
    bool held;
  } cases[] = {
      {21, 101, true},     {2110, 101, true},   {21, 11609, true},  {2110, 109, true},
      {31, 101, true},     {41, 101, true},     {4110, 9101, true}, {11, 101, false},
      {62, 101, false},    {21, 102, false},    {2110, 202, false}, {31, 9190, false},
      {41, 11610, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(database_path.Holds(c.source_type, c.pol_process), c.held)
        << c.source_type << " " << c.pol_process;
    // The drive-cycle path holds nothing.
    EXPECT_FALSE(HeldPlaces().Holds(c.source_type, c.pol_process));
  }
}

}  // namespace
}  // namespace baserategenerator
