/*
 * Checks the step that splits an emission into methane and the rest and derives more pollutants
 * from the two, then the reading of its two tables. The cases run the Speciator on sources and
 * tables made in memory, compare the derived blocks and require that nothing is printed. Another
 * test uses sources whose lookups fail and compares the messages. The setup tests read from a
 * temporary directory and capture standard output, since repeated keys and files that cannot be
 * opened are reported there.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "calc/nrhcspeciation/calculator.h"
#include "calc/nrhcspeciation/tables.h"
#include "calc/tests/step_fixture.h"
#include "calc/zwo/zworeader/tables.h"

namespace nrhcspeciation {
namespace {

using step_testing::Derived;
using step_testing::Source;

// (HPID 11, engine technology 1) is category 'S'; other pairs have none.
std::shared_ptr<const zwo::Tables> MakeZwoTables(const std::set<std::int64_t>& needed) {
  auto z = std::make_shared<zwo::Tables>();
  z->NRHPCategory[{11, 1}] = 'S';
  step_testing::AddFormulation(*z, {.id = 2001, .fuelSubTypeID = 20});
  z->NeededPolProcessIDs.insert(needed.begin(), needed.end());
  return z;
}

std::shared_ptr<Tables> MakeTables() {
  auto t = std::make_shared<Tables>();
  // The key is process, engine technology, fuel subtype and category.
  t->methaneTHCRatio[{1, 1, 20, 'S'}] = {0.25};
  t->methaneTHCRatio[{1, 0, 20, 0}] = {0.5};
  // This key starts with the pollutant and has the subtype fourth. Subtype 22 has a constant but
  // no methane ratio, so looking up the ratio by the emission's own subtype would fail for the
  // second emission of Nonroad.
  t->HCSpeciation[{80, 1, 1, 20, 'S'}] = {1.5};
  t->HCSpeciation[{80, 1, 1, 22, 'S'}] = {0.5};
  return t;
}

// Two emissions of formulation 2001 (fuel subtype 20): one carries subtype 20
// and one subtype 22, as supply entries may.
Source Nonroad(std::int64_t engTech = 1, std::int64_t hp = 11, std::int64_t process = 1) {
  return Source{.processID = process, .fuelTypeID = 2, .engTechID = engTech, .hpID = hp,
                .emissions = {{20, 2001, 8, 4}, {22, 2001, 4, 2}}};
}

// The expected numbers build on each other. For the first emission, methane is 8 * 0.25 = 2 and
// the rest 6; pollutant 80 is 6 * 1.5 = 9, and 86 is 9 + 2 = 11. The second gives 1, 3, 3 * 0.5 =
// 1.5 and 2.5.
struct Case {
  std::string name;
  std::vector<Source> sources;
  std::set<std::int64_t> needed;
  std::vector<Derived> expected;
};

// Ratio 0.25 by the formulation's subtype 20 for both emissions: methane (2,
// 1) and (1, 0.5), the rest (6, 3) and (3, 1.5). The constant of 80 goes by
// the emission's subtype: 1.5 for 20, 0.5 for 22.
const std::vector<Case> kCases = {
    {"MethaneAndNonMethane", {Nonroad()}, {501, 7901},
     {{5, 1, 501, {{20, 2001, 2, 1}, {22, 2001, 1, 0.5}}}, {79, 1, 7901, {{20, 2001, 6, 3}, {22, 2001, 3, 1.5}}}}},
    {"Pollutant80ByConstantOfTheEmissionsSubtype", {Nonroad()}, {8001},
     {{80, 1, 8001, {{20, 2001, 9, 4.5}, {22, 2001, 1.5, 0.75}}}}},
    {"MissingConstantGivesZero", {Nonroad()}, {8701}, {{87, 1, 8701, {{20, 2001, 0, 0}, {22, 2001, 0, 0}}}}},
    {"Pollutant86Is80PlusMethane", {Nonroad()}, {501, 8001, 8601},
     {{5, 1, 501, {{20, 2001, 2, 1}, {22, 2001, 1, 0.5}}},
      {80, 1, 8001, {{20, 2001, 9, 4.5}, {22, 2001, 1.5, 0.75}}},
      {86, 1, 8601, {{20, 2001, 11, 5.5}, {22, 2001, 2.5, 1.25}}}}},
    // No category for (HPID 75, engine technology 0): the zero byte, ratio 0.5.
    {"NoCategoryUsesTheZeroByte", {Nonroad(0, 75)}, {501}, {{5, 1, 501, {{20, 2001, 4, 2}, {22, 2001, 2, 1}}}}},
    {"OtherPollutantsPassUnchanged", {Source{.pollutantID = 87, .engTechID = 1, .hpID = 11,
                                            .emissions = {{20, 2001, 8, 4}}}},
     {501, 7901}, {}},
};

class NRSpeciatorTest : public ::testing::TestWithParam<Case> {};

TEST_P(NRSpeciatorTest, DerivesTheNeededPollutants) {
  const std::shared_ptr<Tables> tables = MakeTables();
  const Case& c = GetParam();
  zwo::ZWOBlock block = step_testing::MakeBlock(c.sources);
  ::testing::internal::CaptureStdout();
  Speciator{tables, MakeZwoTables(c.needed)}(block);
  // This covers the missing constant of pollutant 87 too: it gives zeros without a message, unlike
  // a missing ratio.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  step_testing::ExpectDerived(step_testing::DerivedOf(block, c.sources.size()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, NRSpeciatorTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(NRSpeciatorMessagesTest, EachMissingRatioOrFormulationIsReportedPerEmission) {
  const std::shared_ptr<Tables> tables = MakeTables();
  Source unknownFormulation = Nonroad();
  // One emission in place of two, so this source accounts for a single message while the others
  // print two each.
  unknownFormulation.emissions = {{20, 9999, 1, 1}};
  // (HPID 11, engine technology 2) has no category; process 2 has no ratio.
  zwo::ZWOBlock block = step_testing::MakeBlock({Nonroad(2, 11), Nonroad(1, 11, 2), unknownFormulation});
  ::testing::internal::CaptureStdout();
  // Both processes of the sources have methane needed. A message shows process, engine technology,
  // subtype and category as a number: 0 for none, 83 for 'S'. The subtype is 20 on both lines of a
  // source, although its second emission carries 22.
  Speciator{tables, MakeZwoTables({501, 502})}(block);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Unable to find nrMethaneTHCRatio entry for  1 2 20 0  HP  11\n"
            "Unable to find nrMethaneTHCRatio entry for  1 2 20 0  HP  11\n"
            "Unable to find nrMethaneTHCRatio entry for  2 1 20 83  HP  11\n"
            "Unable to find nrMethaneTHCRatio entry for  2 1 20 83  HP  11\n"
            "Unable to find fuel formulation  9999\n");
  // Three sources went in and three blocks remain, so failed lookups add no block.
  EXPECT_EQ(block.FuelBlocks.size(), 3u);
}

TEST(NRHCSpeciationSetupTest, CategoryIsTheFirstByteAndDuplicatesAreReported) {
  const step_testing::TempDir dir(step_testing::TestName());
  Tables tables;
  dir.Write("nrmethanethcratio",
            "1\t1\t20\tSmall\t0.25\n"
            "1\t1\t20\t\t0.5\n"      // empty category: skipped
            "1\t1\t20\t\\N\t0.5\n"   // NULL category: skipped
            "1\t1\t20\tS\t0.375\n"   // replaces silently
            "1\t1\t21\tL\n");        // 4 fields: ignored
  // Three lines share one key once "Small" is cut to 'S'. Each repeat prints the value held so far
  // and the new one, and the new one is stored: 1.5, then 2, then 2.5. The last line has an empty
  // category and leaves neither an entry nor a message.
  dir.Write("nrhcspeciation",
            "80\t1\t1\t20\tS\t1.5\n"
            "80\t1\t1\t20\tSmall\t2\n"
            "87\t1\t1\t20\tL\t0.5\n"
            "80\t1\t1\t20\tS\t2.5\n"
            "87\t1\t1\t20\t\t0.5\n");
  ::testing::internal::CaptureStdout();
  ReadTables(dir.path(), tables);
  FinishSetup();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "HCSpeciation[ 80 1 1 20 83 ] already populated with  1.5e+00  instead of  2e+00\n"
            "HCSpeciation[ 80 1 1 20 83 ] already populated with  2e+00  instead of  2.5e+00\n"
            "NRHCSpeciation finished reading setup files.\n");
  ASSERT_EQ(tables.methaneTHCRatio.size(), 1u);
  // The value of the last line with this key, which replaced 0.25 without a message.
  EXPECT_EQ((tables.methaneTHCRatio.at({1, 1, 20, 'S'}).CH4THCRatio), 0.375);
  ASSERT_EQ(tables.HCSpeciation.size(), 2u);
  EXPECT_EQ((tables.HCSpeciation.at({80, 1, 1, 20, 'S'}).speciationConstant), 2.5);
  EXPECT_EQ((tables.HCSpeciation.at({87, 1, 1, 20, 'L'}).speciationConstant), 0.5);
}

TEST(NRHCSpeciationSetupTest, MissingFilesAreReported) {
  const step_testing::TempDir dir(step_testing::TestName());
  Tables tables;
  ::testing::internal::CaptureStdout();
  // The directory is empty. Failing to open the first file must not keep the second from being
  // tried, so both are named.
  ReadTables(dir.path(), tables);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "An error occurred on opening the file nrmethanethcratio\n"
            "An error occurred on opening the file nrhcspeciation\n");
}

}  // namespace
}  // namespace nrhcspeciation
