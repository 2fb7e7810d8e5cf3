/*
 * Runs the two calculators on small blocks of equipment emissions and checks the fuel blocks they
 * add, then checks how the ratio tables are read from files. A case lists its sources, the needed
 * pollutant-process ids and the expected results; the test body builds a block, lets the
 * calculator change it and compares what was derived. The tables for these cases are filled in
 * memory. Their ratios are powers of two, so the expected products are exact and easy to follow,
 * apart from the gallons factor. The setup test goes through a temporary directory instead and
 * compares the printed sizes as well as the stored entries.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "calc/nrairtoxics/calculator.h"
#include "calc/nrairtoxics/tables.h"
#include "calc/tests/step_fixture.h"
#include "calc/zwo/zworeader/tables.h"

namespace nrairtoxics {
namespace {

using step_testing::Derived;
using step_testing::Source;

// The gallons factor of fuel types 2, 23 and 24.
constexpr double kGallons2 = 0.00031051048171602504;

// Category 'S' for (HPID 11, engine technology 1); formulation 2001 is of
// fuel subtype 20, 3001 of 30. Every table holds process 1 only.
std::shared_ptr<const zwo::Tables> MakeZwoTables(const std::set<std::int64_t>& needed) {
  auto z = std::make_shared<zwo::Tables>();
  z->NRHPCategory[{11, 1}] = 'S';
  step_testing::AddFormulation(*z, {.id = 2001, .fuelSubTypeID = 20});
  step_testing::AddFormulation(*z, {.id = 3001, .fuelSubTypeID = 30});
  z->NeededPolProcessIDs.insert(needed.begin(), needed.end());
  return z;
}

std::shared_ptr<Tables> MakeTables() {
  auto t = std::make_shared<Tables>();
  // The key is process, engine technology, fuel subtype and category; the four tables below have
  // process, fuel type, engine technology and category. A detail holds a pollutant, its id with
  // the process and the ratio. The id is pollutant * 100 + process, so 185 and 1 give 18501.
  t->NRATRatio[{1, 1, 20, 'S'}] = {{185, 18501, 0.5}, {186, 18601, 0.25}, {185, 18501, 0.125}};
  t->NRPAHGasRatio[{1, 2, 1, 'S'}] = {{170, 17001, 2}};
  t->NRPAHParticleRatio[{1, 2, 1, 'S'}] = {{171, 17101, 4}};
  t->NRDioxinEmissionRate[{1, 2, 1, 'S'}] = {{130, 13001, 0.5}};
  // Of the tables here, this one alone has a row for fuel type 23, so the case with that fuel
  // expects a dioxin but no metal.
  t->NRDioxinEmissionRate[{1, 23, 1, 'S'}] = {{130, 13001, 1}};
  t->NRMetalEmissionRate[{1, 2, 1, 'S'}] = {{66, 6601, 2}};
  // ReadTables fills these sets together with the tables. Here the tables are filled by hand, so
  // the sets must be too.
  for (ProcessSet* processes : {&t->NRATRatioProcesses, &t->NRPAHGasRatioProcesses, &t->NRPAHParticleRatioProcesses,
                                &t->NRDioxinEmissionRateProcesses, &t->NRMetalEmissionRateProcesses}) {
    processes->insert(1);
  }
  return t;
}

// Fuel type 2, engine technology 1, HPID 11; (8, 4) of formulation 2001 and
// (16, 8) of formulation 3001.
Source Equipment(std::int64_t pollutantID, std::int64_t processID = 1, std::int64_t fuelTypeID = 2) {
  // The second emission carries subtype 22 while its formulation 3001 has subtype 30. NRATRatio
  // has neither, so that emission gets no toxics, though it does get the PAH, dioxins and metals
  // that go by fuel type.
  return Source{.pollutantID = pollutantID, .processID = processID, .fuelTypeID = fuelTypeID, .engTechID = 1,
                .hpID = 11, .emissions = {{20, 2001, 8, 4}, {22, 3001, 16, 8}}};
}

// The ids of all details in MakeTables. With these as the needed set, what a case yields depends
// on its source and the tables alone.
const std::set<std::int64_t> kAllOutputs = {18501, 18601, 17001, 17101, 13001, 6601};

struct Case {
  std::string name;
  std::vector<Source> sources;
  std::set<std::int64_t> needed;
  std::vector<Derived> expected;
};

// The source pollutant selects the tables: 87 leads to toxics and gaseous PAH, 110 to particle
// PAH, 99 to dioxins and metals. A ratio scales both quantities of an emission, so 2 for pollutant
// 170 turns (8, 4) into (16, 8). The cases for processes 2 and 15 list ids of those very processes
// as needed, so their empty results come from the tables, which hold process 1 only.
const std::vector<Case> kCases = {
    // Toxics go by the formulation's subtype (20 only); the third detail of
    // pollutant 185 replaces the first: 8 * 0.125. Gaseous PAH by fuel type.
    {"ToxicsAndGaseousPAHFrom87", {Equipment(87)}, kAllOutputs,
     {{170, 1, 17001, {{20, 2001, 16, 8}, {22, 3001, 32, 16}}},
      {185, 1, 18501, {{20, 2001, 1, 0.5}}},
      {186, 1, 18601, {{20, 2001, 2, 1}}}}},
    {"OnlyNeededOutputs", {Equipment(87)}, {17001}, {{170, 1, 17001, {{20, 2001, 16, 8}, {22, 3001, 32, 16}}}}},
    {"ParticlePAHFrom110", {Equipment(110)}, kAllOutputs, {{171, 1, 17101, {{20, 2001, 32, 16}, {22, 3001, 64, 32}}}}},
    // Dioxins 0.5 and metals 2 per gallon: 8 * (0.5 * g) = 4g, and so on.
    {"DioxinsAndMetalsWithTheGallonsFactor", {Equipment(99)}, kAllOutputs,
     {{66, 1, 6601, {{20, 2001, 16 * kGallons2, 8 * kGallons2}, {22, 3001, 32 * kGallons2, 16 * kGallons2}}},
      {130, 1, 13001, {{20, 2001, 4 * kGallons2, 2 * kGallons2}, {22, 3001, 8 * kGallons2, 4 * kGallons2}}}}},
    {"FuelType23UsesTheFactorOfFuelType2", {Equipment(99, 1, 23)}, kAllOutputs,
     {{130, 1, 13001, {{20, 2001, 8 * kGallons2, 4 * kGallons2}, {22, 3001, 16 * kGallons2, 8 * kGallons2}}}}},
    {"DioxinsOnlyFromProcess1", {Equipment(99, 2)}, {13002, 6602}, {}},
    {"ProcessOutsideTheTablesPassesUnchanged", {Equipment(87, 15), Equipment(110, 15)}, {18515, 17015, 17115}, {}},
};

class NRAirToxicsTest : public ::testing::TestWithParam<Case> {};

TEST_P(NRAirToxicsTest, DerivesTheNeededToxics) {
  const std::shared_ptr<Tables> tables = MakeTables();
  const Case& c = GetParam();
  zwo::ZWOBlock block = step_testing::MakeBlock(c.sources);
  Calculator{tables, MakeZwoTables(c.needed)}(block);
  // The number of sources tells DerivedOf how many blocks went in, to set them apart from the
  // results.
  step_testing::ExpectDerived(step_testing::DerivedOf(block, c.sources.size()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, NRAirToxicsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(NRAirToxicsTest, GallonsFactorByFuelType) {
  const struct {
    std::int64_t fuelTypeID;
    double factor;
  } cases[] = {{1, 0.000357313520289105}, {2, kGallons2}, {23, kGallons2}, {24, kGallons2},
               {3, 0.36141383937438976}, {4, 0.0004891556290622981}, {5, 1}, {0, 1}};
  // The comparison is exact, with no tolerance, so a factor must match to the last bit. Fuel types
  // without a factor of their own, such as 5 and 0, give 1, which leaves a product unchanged.
  for (const auto& c : cases) EXPECT_EQ(GallonsFactor(c.fuelTypeID), c.factor) << "fuel type " << c.fuelTypeID;
}

TEST(NRAirToxicsTest, AnUnknownFormulationIsReportedAndContributesNothing) {
  const std::shared_ptr<Tables> tables = MakeTables();
  Source source = Equipment(110);
  // The unknown formulation comes first, to show that it does not stop the emission after it: 2001
  // still gives 8 * 4 = 32 and 4 * 4 = 16.
  source.emissions = {{20, 9999, 1, 1}, {20, 2001, 8, 4}};
  zwo::ZWOBlock block = step_testing::MakeBlock({source});
  ::testing::internal::CaptureStdout();
  Calculator{tables, MakeZwoTables(kAllOutputs)}(block);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Unable to find fuel formulation  9999\n");
  step_testing::ExpectDerived(step_testing::DerivedOf(block, 1), {{171, 1, 17101, {{20, 2001, 32, 16}}}});
}

struct NonHAPTOGCase {
  std::string name;
  std::vector<Source> sources;
  std::set<std::int64_t> needed;
  std::vector<Derived> expected;
};

// Pollutant 80 counts with a plus and an integrated species with a minus. In the case with 80 and
// 185 the two blocks stay separate, and (8, 4) and (-8, -4) cancel only when summed. The sources
// of processes 1 and 3 yield nothing when 88 is needed just for processes 2 and 15.
const std::vector<NonHAPTOGCase> kNonHAPTOGCases = {
    {"Pollutant80AsItIs", {Equipment(80)}, {8801}, {{88, 1, 8801, {{20, 2001, 8, 4}, {22, 3001, 16, 8}}}}},
    {"IntegratedSpeciesNegated", {Equipment(20)}, {8801}, {{88, 1, 8801, {{20, 2001, -8, -4}, {22, 3001, -16, -8}}}}},
    // 80 and a species of one key: two pollutant 88 fuel blocks that add up
    // to 80 less the species.
    {"EachQualifyingFuelBlockGetsItsOwn", {Equipment(80), Equipment(185)}, {8801},
     {{88, 1, 8801, {{20, 2001, 8, 4}, {22, 3001, 16, 8}}},
      {88, 1, 8801, {{20, 2001, -8, -4}, {22, 3001, -16, -8}}}}},
    {"OnlyWhere88OfTheProcessIsNeeded", {Equipment(80), Equipment(20, 3)}, {8802, 8815}, {}},
    {"OtherPollutantsPassUnchanged", {Equipment(87), Equipment(1)}, {8801}, {}},
};

class NonHAPTOGTest : public ::testing::TestWithParam<NonHAPTOGCase> {};

TEST_P(NonHAPTOGTest, Makes88From80LessTheIntegratedSpecies) {
  const std::shared_ptr<Tables> tables = MakeTables();
  // MakeTables leaves this list empty, so without this line no species would be subtracted.
  tables->NRIntegratedSpecies = {20, 185};
  const NonHAPTOGCase& c = GetParam();
  zwo::ZWOBlock block = step_testing::MakeBlock(c.sources);
  NonHAPTOGCalculator{tables, MakeZwoTables(c.needed)}(block);
  step_testing::ExpectDerived(step_testing::DerivedOf(block, c.sources.size()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, NonHAPTOGTest, ::testing::ValuesIn(kNonHAPTOGCases),
                         [](const ::testing::TestParamInfo<NonHAPTOGCase>& info) { return info.param.name; });

TEST(NRAirToxicsSetupTest, ReadsRatiosWithTheirProcessesAndPrintsSizes) {
  const step_testing::TempDir dir(step_testing::TestName());
  // "Small" and "S" share the category 'S', so the first two lines become two details under one
  // key. With the 'L' line that makes two keys, the size printed below.
  dir.Write("nratratio",
            "185\t1\t1\t20\tSmall\t0.5\n"
            "186\t1\t1\t20\tS\t0.25\n"
            "185\t2\t1\t20\tL\t0.5\n"
            "187\t3\t1\t20\t\t0.5\n"     // empty category: skipped
            "187\t4\t1\t20\t\\N\t0.5\n"  // NULL category: skipped
            "187\t5\t1\t20\tS\n");       // 5 fields: ignored
  // The carriage returns must not end up in the last field. Fuel types 2 and 23 make two keys but
  // one process.
  dir.Write("nrdioxinemissionrate", "130\t1\t2\t1\tS\t0.5\r\n130\t1\t23\t1\tS\t1\r\n");
  // The repeated 20 counts once, hence a size of 2.
  dir.Write("nrintegratedspecies", "20\n185\n20\n");
  ::testing::internal::CaptureStdout();
  Tables tables;
  // The two PAH files and the metal file were not written. Their tables stay empty and print
  // zeros, with no error line.
  ReadTables(dir.path(), tables);
  FinishSetup();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Sizes: NRATRatio: 2, NRATRatioProcesses: 2\n"
            "Sizes: NRPAHGasRatio: 0, NRPAHGasRatioProcesses: 0\n"
            "Sizes: NRPAHParticleRatio: 0, NRPAHParticleRatioProcesses: 0\n"
            "Sizes: NRDioxinEmissionRate: 2, NRDioxinEmissionRateProcesses: 1\n"
            "Sizes: NRMetalEmissionRate: 0, NRMetalEmissionRateProcesses: 0\n"
            "Sizes: NRIntegratedSpecies: 2\n"
            "NRAirToxics finished reading setup files.\n");
  // Details keep the order of the file, so the line for 186 is at index 1.
  const std::vector<NRATRatioDetail>& details = tables.NRATRatio.at({1, 1, 20, 'S'});
  ASSERT_EQ(details.size(), 2u);
  EXPECT_EQ(details[1].pollutantID, 186);
  EXPECT_EQ(details[1].polProcessID, 18601);
  EXPECT_EQ(details[1].atRatio, 0.25);
  EXPECT_EQ((tables.NRATRatio.at({2, 1, 20, 'L'})[0].polProcessID), 18502);
  EXPECT_EQ((tables.NRDioxinEmissionRate.at({1, 23, 1, 'S'})[0].atRatio), 1);
  // Processes 3, 4 and 5 occur only on lines that were dropped, so they must not show up here.
  EXPECT_EQ(tables.NRATRatioProcesses, (ProcessSet{1, 2}));
}

}  // namespace
}  // namespace nrairtoxics
