/*
 * Runs Speciator on blocks built from small tables and compares the fuel blocks it derives with
 * worked results, then checks ReadTables and FinishSetup on files in a temporary folder. A Case
 * holds the sources, the needed ids and the expected blocks; MakeBlock builds a block from the
 * sources, Speciator changes it in place, and DerivedOf picks out the new part for ExpectDerived.
 * The cases share one set of ratios and formulations, so a changed value there shifts the results
 * of several cases.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "calc/hcspeciation/calculator.h"
#include "calc/hcspeciation/tables.h"
#include "calc/tests/step_fixture.h"
#include "calc/zwo/zworeader/tables.h"

namespace hcspeciation {
namespace {

using step_testing::Derived;
using step_testing::Source;
using zwo::ZWOEmission;

// Formulation 1001 carries no oxygenate; 1002 carries ((2 + 4) + 2) + 8 = 16
// with VolToWtPercentOxy 0.5; 5101 (fuel subtype 51) carries 8 with 0.5.
std::shared_ptr<const zwo::Tables> MakeZwoTables(const std::set<std::int64_t>& needed) {
  auto z = std::make_shared<zwo::Tables>();
  step_testing::AddFormulation(*z, {.id = 1001, .fuelSubTypeID = 10});
  step_testing::AddFormulation(
      *z, {.id = 1002, .fuelSubTypeID = 10, .etoh = 8, .mtbe = 4, .etbe = 2, .tame = 2, .volToWtPercentOxy = 0.5});
  step_testing::AddFormulation(*z, {.id = 5101, .fuelSubTypeID = 51, .etoh = 8, .volToWtPercentOxy = 0.5});
  z->NeededPolProcessIDs.insert(needed.begin(), needed.end());
  return z;
}

std::shared_ptr<Tables> MakeTables() {
  auto t = std::make_shared<Tables>();
  // The key is process, fuel subtype, reg class and model year. The HCSpeciation keys below start
  // with the combined pollutant and process id instead, and their values are the constant followed
  // by the oxygenate factor.
  t->methaneTHCRatio[{1, 10, 30, 2015}] = {0.25};
  t->methaneTHCRatio[{1, 10, 30, 2016}] = {0.25};  // no speciation entries for 2016
  t->methaneTHCRatio[{1, 12, 30, 2010}] = {0.5};   // the companion's ratio
  // Differs from the companion's 0.5 so that a mix-up shows: of an amount of 8, pollutant 1 keeps
  // 8 * 0.25 = 2 as non-methane, while pollutant 10001 keeps 8 * 0.5 = 4.
  t->methaneTHCRatio[{1, 51, 30, 2010}] = {0.75};
  t->HCSpeciation[{8001, 10, 30, 2015}] = {0.75, 0.25};
  t->HCSpeciation[{8701, 10, 30, 2015}] = {0.5, 0};
  t->HCSpeciation[{8001, 12, 30, 2010}] = {0.5, 0.25};
  return t;
}

// Pollutant 1, process 1, fuel type 1, model year 2015, reg class 30.
Source Gasoline(std::int64_t modelYear = 2015) {
  // An emission lists fuel subtype, formulation and two amounts, and both amounts are scaled by
  // the same factors.
  return Source{.modelYearID = modelYear, .emissions = {{10, 1001, 8, 4}, {10, 1002, 4, 2}}};
}

// Fuel subtype 51 on fuel type 5 from model year 2010.
Source HighEthanol(std::int64_t pollutantID, std::int64_t modelYear = 2010, std::int64_t processID = 1) {
  // The pollutant has no default, because 10001 and 1 lead to different results for the same fuel.
  return Source{.pollutantID = pollutantID, .processID = processID, .fuelTypeID = 5, .modelYearID = modelYear,
                .emissions = {{51, 5101, 8, 4}}};
}

struct Case {
  // Becomes part of the test's name, so it must be unique among the cases and hold only letters,
  // digits and underscores.
  std::string name;
  std::vector<Source> sources;
  // An id is the pollutant times 100 plus the process: 501 is pollutant 5 on process 1, and
  // 1007901 is pollutant 10079 on process 1.
  std::set<std::int64_t> needed;
  // Empty when the case must derive nothing.
  std::vector<Derived> expected;
};

// Ratio 0.25 splits (8, 4) into methane (2, 1) and the rest (6, 3), and (4, 2)
// into (1, 0.5) and (3, 1.5). Factors of 80: 0.75 without oxygenate,
// (0.5 * 0.25) * 16 + 0.75 = 2.75 for 1002; of 87: 0.5 for both.
const std::vector<Case> kCases = {
    {"MethaneAndNonMethane", {Gasoline()}, {501, 7901},
     {{5, 1, 501, {{10, 1001, 2, 1}, {10, 1002, 1, 0.5}}}, {79, 1, 7901, {{10, 1001, 6, 3}, {10, 1002, 3, 1.5}}}}},
    {"Pollutant80ByOxygenateWithout79", {Gasoline()}, {8001},
     {{80, 1, 8001, {{10, 1001, 4.5, 2.25}, {10, 1002, 8.25, 4.125}}}}},
    {"Pollutant87ByConstant", {Gasoline()}, {8701}, {{87, 1, 8701, {{10, 1001, 3, 1.5}, {10, 1002, 1.5, 0.75}}}}},
    {"Pollutant86Is80PlusMethane", {Gasoline()}, {501, 8001, 8601},
     {{5, 1, 501, {{10, 1001, 2, 1}, {10, 1002, 1, 0.5}}},
      {80, 1, 8001, {{10, 1001, 4.5, 2.25}, {10, 1002, 8.25, 4.125}}},
      {86, 1, 8601, {{10, 1001, 6.5, 3.25}, {10, 1002, 9.25, 4.625}}}}},
    {"Pollutant86AloneHasNothingToAdd", {Gasoline()}, {8601}, {}},
    {"MissingSpeciationGivesZero", {Gasoline(2016)}, {8001}, {{80, 1, 8001, {{10, 1001, 0, 0}, {10, 1002, 0, 0}}}}},
    {"MissingRatioGivesNothing", {Gasoline(2017)}, {501, 7901, 8001}, {}},
    {"OnlyNeededProcesses", {Gasoline()}, {502, 7902}, {}},
    {"OtherPollutantsPassUnchanged", {Source{.pollutantID = 87, .emissions = {{10, 1001, 8, 4}}}}, {501, 7901}, {}},
    // Companion: ratio 0.5 of fuel subtype 12 leaves (4, 2); factor of 80
    // (0.5 * 0.25) * 8 + 0.5 = 1.5; no 87 entry for subtype 12 gives zero;
    // 86 without methane is a copy of 80.
    {"CompanionGives10079And80And87", {HighEthanol(10001)}, {501, 7901, 8001, 8601, 8701},
     {{80, 1, 8001, {{51, 5101, 6, 3}}},
      {86, 1, 8601, {{51, 5101, 6, 3}}},
      {87, 1, 8701, {{51, 5101, 0, 0}}},
      {10079, 1, 1007901, {{51, 5101, 4, 2}}}}},
    // Pollutant 1 of the same key: methane 0.75 of (8, 4), no 80 or 87, and
    // 86 a copy of methane.
    {"TotalUnderCompanionGivesNo80Or87", {HighEthanol(1)}, {501, 7901, 8001, 8601, 8701},
     {{5, 1, 501, {{51, 5101, 6, 3}}}, {79, 1, 7901, {{51, 5101, 2, 1}}}, {86, 1, 8601, {{51, 5101, 6, 3}}}}},
    {"CompanionBefore2001GivesNothing", {HighEthanol(10001, 2000)}, {7901, 8001, 8701}, {}},
    {"CompanionOnlyOnProcesses1And2", {HighEthanol(10001, 2010, 15)}, {7915, 8015, 8715}, {}},
};

class SpeciatorTest : public ::testing::TestWithParam<Case> {};

TEST_P(SpeciatorTest, DerivesTheNeededPollutants) {
  const std::shared_ptr<Tables> tables = MakeTables();
  const Case& c = GetParam();
  zwo::ZWOBlock block = step_testing::MakeBlock(c.sources);
  // Built a second time from the same sources, since Speciator works on the first block in place
  // and the originals are needed for comparison.
  const zwo::ZWOBlock before = step_testing::MakeBlock(c.sources);
  ::testing::internal::CaptureStdout();
  Speciator{tables, MakeZwoTables(c.needed)}(block);
  // Holds for the cases with a missing ratio or speciation entry too: those give nothing or zero
  // without a message.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  step_testing::ExpectDerived(step_testing::DerivedOf(block, c.sources.size()), c.expected);
  // The source blocks keep their places at the front. Their keys, emission counts and totals must
  // be unchanged, while the single emission amounts are not compared.
  for (std::size_t i = 0; i < c.sources.size(); ++i) {
    EXPECT_EQ(block.FuelBlocks[i].Key, before.FuelBlocks[i].Key);
    EXPECT_EQ(block.FuelBlocks[i].Emissions.size(), before.FuelBlocks[i].Emissions.size());
    EXPECT_EQ(block.FuelBlocks[i].TotalEmissionQuant, before.FuelBlocks[i].TotalEmissionQuant);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SpeciatorTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(SpeciatorMessagesTest, AnUnknownFormulationIsReportedPerEmissionAndSkipped) {
  const std::shared_ptr<Tables> tables = MakeTables();
  Source source = Gasoline();
  // The unknown 9999 stands before and after 1001, so skipping it must not end the work on the
  // block: 1001 still gives 8 * 0.25 = 2 and 4 * 0.25 = 1.
  source.emissions = {{10, 9999, 1, 1}, {10, 1001, 8, 4}, {10, 9999, 2, 2}};
  zwo::ZWOBlock block = step_testing::MakeBlock({source});
  ::testing::internal::CaptureStdout();
  Speciator{tables, MakeZwoTables({501})}(block);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Unable to find fuel formulation  9999\nUnable to find fuel formulation  9999\n");
  step_testing::ExpectDerived(step_testing::DerivedOf(block, 1), {{5, 1, 501, {{10, 1001, 2, 1}}}});
}

TEST(HCSpeciationSetupTest, RangesExpandAndLaterLinesReplace) {
  const step_testing::TempDir dir(step_testing::TestName());
  Tables tables;
  // The fourth and fifth fields are the first and last model year, and the line is stored once for
  // each year between them, so the first line fills 2010, 2011 and 2012. The last line shows the
  // cap on that range: a span of more than 10000 years is reported and dropped instead of being
  // expanded.
  dir.Write("methanethcratio",
            "1\t10\t30\t2010\t2012\t0.25\tx\n"
            "1\t10\t30\t2012\t2011\t0.5\tx\n"     // last year before the first: nothing
            "1\t10\t30\t2011\t2011\t0.375\tx\r\n"  // replaces 2011 silently
            "1\t10\t30\t2013\t2013\t0.5\n"        // 6 fields: ignored
            "1\t10\t30\t0\t99999999999\t0.1\tx\n");
  // The ranges overlap on purpose: the first two lines share 2011 and the third covers all three
  // years. This file needs 8 fields where the other needs 7.
  dir.Write("hcspeciation",
            "8001\t10\t30\t2010\t2011\t0.5\t0.25\tx\n"
            "8001\t10\t30\t2011\t2012\t0.75\t0\tx\n"
            "8001\t10\t30\t2010\t2012\t1.5\t0.125\tx\n"
            "8701\t10\t30\t2010\t2010\t1\t1\n");  // 7 fields: ignored
  ::testing::internal::CaptureStdout();
  ReadTables(dir.path(), tables);
  // The closing "finished reading" line comes from this call; ReadTables alone, as in the test
  // below, does not print it.
  FinishSetup();
  const std::string console = ::testing::internal::GetCapturedStdout();

  EXPECT_EQ(tables.methaneTHCRatio.size(), 3u);
  EXPECT_EQ((tables.methaneTHCRatio.at({1, 10, 30, 2010}).CH4THCRatio), 0.25);
  EXPECT_EQ((tables.methaneTHCRatio.at({1, 10, 30, 2011}).CH4THCRatio), 0.375);
  // Still 0.25 from the first line, which shows that the reversed range 2012 to 2011 stored
  // nothing; otherwise this would be 0.5.
  EXPECT_EQ((tables.methaneTHCRatio.at({1, 10, 30, 2012}).CH4THCRatio), 0.25);
  EXPECT_EQ(tables.methaneTHCRatio.count({1, 10, 30, 2013}), 0u);
  EXPECT_EQ(tables.HCSpeciation.size(), 3u);
  // The later line wins: all three years hold the third line's 1.5 and 0.125, the pair that the
  // messages print after "instead of".
  for (std::int64_t year : {2010, 2011, 2012}) {
    EXPECT_EQ((tables.HCSpeciation.at({8001, 10, 30, year}).speciationConstant), 1.5);
    EXPECT_EQ((tables.HCSpeciation.at({8001, 10, 30, year}).oxySpeciation), 0.125);
  }
  // One line per replaced key: 2011 by the second line, 2010 to 2012 by the third.
  EXPECT_EQ(console,
            "methanethcratio: model years 0 to 99999999999 span more than 10000 years; line ignored\n"
            "HCSpeciation[ 8001 10 30 2011 ] already populated with  5e-01 2.5e-01  instead of  7.5e-01 0e+00\n"
            "HCSpeciation[ 8001 10 30 2010 ] already populated with  5e-01 2.5e-01  instead of  1.5e+00 1.25e-01\n"
            "HCSpeciation[ 8001 10 30 2011 ] already populated with  7.5e-01 0e+00  instead of  1.5e+00 1.25e-01\n"
            "HCSpeciation[ 8001 10 30 2012 ] already populated with  7.5e-01 0e+00  instead of  1.5e+00 1.25e-01\n"
            "HCSpeciation finished reading setup files.\n");
}

TEST(HCSpeciationSetupTest, MissingFilesAreReportedAndLeaveEmptyTables) {
  const step_testing::TempDir dir(step_testing::TestName());
  Tables tables;
  ::testing::internal::CaptureStdout();
  ReadTables(dir.path(), tables);
  // A file that cannot be opened does not stop the reading, so the second one is still tried and
  // reported.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "An error occurred on opening the file methanethcratio\n"
            "An error occurred on opening the file hcspeciation\n");
  EXPECT_TRUE(tables.methaneTHCRatio.empty());
  EXPECT_TRUE(tables.HCSpeciation.empty());
}

}  // namespace
}  // namespace hcspeciation
