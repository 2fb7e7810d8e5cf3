/*
 * Checks how the air toxics calculator derives new pollutants from the emissions of a block, and
 * how its tables are read. The parameterized cases and the rule tests build small tables in
 * memory, pass them through Calculator::InEffect, run the calculator on a block and compare the
 * fuel blocks it appended. The setup test instead writes files to a temporary folder and checks
 * both the printed counts and the loaded entries. Ratios are mostly powers of two, so the expected
 * products are exact.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "calc/airtoxics/calculator.h"
#include "calc/airtoxics/tables.h"
#include "calc/tests/step_fixture.h"

namespace airtoxics {
namespace {

using step_testing::Derived;
using step_testing::Source;
using Rules = Calculator::Rules;

// Every rule has entries for process 1, model year 2015, source type 21, month
// 7; minor HAP of fuel subtype 12 shares output 170 with gaseous PAH.
std::shared_ptr<Tables> MakeTables() {
  // Minor HAP entries are keyed by fuel subtype (10, 12) in the middle position, the PAH entries
  // by fuel type (1). A swapped key would find nothing, or the wrong ratio.
  auto t = std::make_shared<Tables>();
  t->minorHAPRatio[{1, 10, 2015}] = {{185, 0.5}, {186, 0.25}};
  t->minorHAPRatio[{1, 12, 2015}] = {{170, 1}};
  t->PAHGasRatio[{1, 1, 2015}] = {{170, 0.125}};
  t->PAHParticleRatio[{1, 1, 2015}] = {{171, 2}};
  // Chained rules take two lookups: the parent's combined identifier, 87 * 100 + 1 = 8701, lists
  // the outputs, and each output's own identifier, here 2001, is then part of the key of the
  // ratio.
  t->ATRatioGas1ChainedTo[8701] = {{2001, 20, 1}};
  t->ATRatio[{1001, 7, 2015, 2001}] = 0.5;
  t->ATRatioGas2ChainedTo[8701] = {{4002, 40, 2}};
  t->ATRatioGas2[{4002, 21, 10}] = 0.25;
  t->ATRatioNonGasChainedTo[11101] = {{11801, 118, 1}};
  t->ATRatioNonGas[{11801, 21, 10, 2015}] = 2;
  return t;
}

// Fuel subtype 10 / formulation 1001 with (8, 4), 12 / 1201 with (4, 2).
Source Parent(std::int64_t pollutantID, std::int64_t month = 7) {
  // Both numbers of an emission, quantity and rate, are scaled by a ratio, so each parent carries
  // a different pair per formulation to tell them apart.
  return Source{.pollutantID = pollutantID, .monthID = month, .emissions = {{10, 1001, 8, 4}, {12, 1201, 4, 2}}};
}

// An expected entry lists pollutant, process, combined identifier and emissions, so {185, 1,
// 18501, ...} is pollutant 185 of process 1.
struct Case {
  std::string name;
  Rules rules;
  std::vector<Source> sources;
  std::vector<Derived> expected;
};

// For example, minor HAP turns (8, 4) of subtype 10 into (4, 2) for output 185 by the ratio 0.5.
// When two rules feed output 170, their emissions are appended and not summed: formulation 1201
// then appears twice, as (4, 2) from minor HAP and (0.5, 0.25) from gaseous PAH.
const std::vector<Case> kCases = {
    {"MinorHAPByTheEmissionsFuelSubtype", {.minorHAP = true}, {Parent(87)},
     {{170, 1, 17001, {{12, 1201, 4, 2}}}, {185, 1, 18501, {{10, 1001, 4, 2}}}, {186, 1, 18601, {{10, 1001, 2, 1}}}}},
    {"GaseousPAHByFuelType", {.pahGas = true}, {Parent(87)},
     {{170, 1, 17001, {{10, 1001, 1, 0.5}, {12, 1201, 0.5, 0.25}}}}},
    // Minor HAP runs first, so its emission leads the shared fuel block.
    {"RulesNamingOneOutputShareItsFuelBlock", {.minorHAP = true, .pahGas = true}, {Parent(87)},
     {{170, 1, 17001, {{12, 1201, 4, 2}, {10, 1001, 1, 0.5}, {12, 1201, 0.5, 0.25}}},
      {185, 1, 18501, {{10, 1001, 4, 2}}},
      {186, 1, 18601, {{10, 1001, 2, 1}}}}},
    {"ParticlePAHFrom111Only", {.pahGas = true, .pahParticle = true}, {Parent(111)},
     {{171, 1, 17101, {{10, 1001, 16, 8}, {12, 1201, 8, 4}}}}},
    // Only formulation 1001 has a ratio for month 7.
    {"ChainedGas1ByFormulationMonthAndModelYear", {.gas1 = true}, {Parent(87)}, {{20, 1, 2001, {{10, 1001, 4, 2}}}}},
    {"ChainedRatioFoundForNoEmissionMakesNoFuelBlock", {.gas1 = true}, {Parent(87, 8)}, {}},
    {"ChainedGas2TakesTheChainedProcess", {.gas2 = true}, {Parent(87)}, {{40, 2, 4002, {{10, 1001, 2, 1}}}}},
    {"ChainedNonGasFrom111", {.nonGas = true}, {Parent(111)}, {{118, 1, 11801, {{10, 1001, 16, 8}}}}},
    {"NoRuleAskedNothingDerived", {}, {Parent(87), Parent(111)}, {}},
    {"OtherParentsPassUnchanged", {true, true, true, true, true, true}, {Parent(1), Parent(110)}, {}},
};

class AirToxicsTest : public ::testing::TestWithParam<Case> {};

// The number of sources tells DerivedOf where the incoming fuel blocks end, so only the appended
// ones are compared.
TEST_P(AirToxicsTest, DerivesByRatio) {
  const std::shared_ptr<Tables> tables = MakeTables();
  const Case& c = GetParam();
  zwo::ZWOBlock block = step_testing::MakeBlock(c.sources);
  Calculator calculator(tables, Calculator::InEffect(c.rules, *tables));
  calculator(block);
  step_testing::ExpectDerived(step_testing::DerivedOf(block, c.sources.size()), c.expected);
}

// The case names become test names, so they must be unique and made of characters GoogleTest
// accepts, without spaces.
INSTANTIATE_TEST_SUITE_P(Cases, AirToxicsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(AirToxicsRulesTest, AnEmptyTableSwitchesItsRuleOff) {
  const std::shared_ptr<Tables> tables = MakeTables();
  // The table is emptied before InEffect sees it. The rule is still asked for, yet the block keeps
  // just its one incoming fuel block.
  tables->PAHGasRatio.clear();
  zwo::ZWOBlock block = step_testing::MakeBlock({Parent(87)});
  Calculator calculator(tables, Calculator::InEffect(Rules{.pahGas = true}, *tables));
  calculator(block);
  EXPECT_EQ(block.FuelBlocks.size(), 1u);
}

TEST(AirToxicsRulesTest, DerivedFuelBlocksFollowAllIncomingOnes) {
  const std::shared_ptr<Tables> tables = MakeTables();
  // Pollutant 87, the only parent here that derives something, stands in the middle, so output
  // placed right after its parent would show up as a wrong order.
  zwo::ZWOBlock block = step_testing::MakeBlock({Parent(1), Parent(87), Parent(2)});
  // The table without the key {1, 12, 2015}; entries are not removed one by one.
  decltype(tables->minorHAPRatio) kept;
  for (const auto& [key, ratios] : tables->minorHAPRatio) {
    if (!(key == minorHAPRatioKey{1, 12, 2015})) kept[key] = ratios;
  }
  // Output 170 came only from the dropped key, so 185 and 186 remain: 3 incoming and 2 derived
  // fuel blocks make the 5 expected below.
  tables->minorHAPRatio = std::move(kept);
  Calculator calculator(tables, Calculator::InEffect(Rules{.minorHAP = true}, *tables));
  calculator(block);
  ASSERT_EQ(block.FuelBlocks.size(), 5u);
  EXPECT_EQ(block.FuelBlocks[0].Key.PollutantID, 1);
  EXPECT_EQ(block.FuelBlocks[1].Key.PollutantID, 87);
  EXPECT_EQ(block.FuelBlocks[2].Key.PollutantID, 2);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(block.FuelBlocks[i].HasBeenWritten);
  step_testing::ExpectDerived(step_testing::DerivedOf(block, 3),
                              {{185, 1, 18501, {{10, 1001, 4, 2}}}, {186, 1, 18601, {{10, 1001, 2, 1}}}});
}

TEST(AirToxicsSetupTest, ReadsThePresentFilesAndPrintsTheirSizes) {
  const step_testing::TempDir dir(step_testing::TestName());
  dir.Write("minorhapratiogo",
            "1\t185\t10\t2015\t0.5\n"
            "1\t186\t10\t2015\t0.25\n"
            "1\t170\t12\t2015\t1\n"
            "1\t170\t12\t2015\n");  // 4 fields: ignored
  // The carriage return must not spoil the last field, which is read back as 0.125 below.
  dir.Write("pahgasratio", "1\t170\t1\t2015\t0.125\r\n");
  // The third row has one field fewer than the others and is not counted, hence read= 2 for this
  // file.
  dir.Write("atratiogas1chainedto", "2001\t20\t1\t8701\tx\ty\n2002\t20\t2\t8701\tx\ty\n2003\t20\t3\t8701\tx\n");
  dir.Write("atratio",
            "0\t1001\t2001\t0\t0\t0\t7\t0.5\t2015\n"
            "0\t1001\t2001\t0\t0\t0\t7\t0.75\t2015\n"  // same key: the last one counts
            "0\t1001\t2001\t0\t0\t0\t8\t0.75\n");      // 8 fields: ignored
  dir.Write("atrationongas", "11801\t21\t10\t2015\t2\n");
  ::testing::internal::CaptureStdout();
  Tables tables;
  ReadTables(dir.path(), tables);
  FinishSetup();
  // "len" counts distinct keys and "read" the accepted rows: three minor HAP rows fall under two
  // keys, and two ATRatio rows under one. Tables whose files were not written print no line.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "airtoxics len(minorHAPRatio)= 2 read= 3\n"
            "airtoxics len(PAHGasRatio)= 1 read= 1\n"
            "airtoxics len( atratiogas1chainedto )= 1 read= 2\n"
            "airtoxics len(ATRatio)= 1 read= 2\n"
            "airtoxics len(ATRatioNonGas)= 1 read= 1\n"
            "AirToxics finished reading setup files.\n");
  // Rows with the same key keep their file order, so 186 is the second entry.
  ASSERT_EQ((tables.minorHAPRatio.at({1, 10, 2015}).size()), 2u);
  EXPECT_EQ((tables.minorHAPRatio.at({1, 10, 2015})[1].outputPollutantID), 186);
  EXPECT_EQ((tables.minorHAPRatio.at({1, 10, 2015})[1].atRatio), 0.25);
  EXPECT_EQ((tables.PAHGasRatio.at({1, 1, 2015})[0].atRatio), 0.125);
  ASSERT_EQ(tables.ATRatioGas1ChainedTo.at(8701).size(), 2u);
  EXPECT_EQ(tables.ATRatioGas1ChainedTo.at(8701)[1].outputPolProcessID, 2002);
  EXPECT_EQ(tables.ATRatioGas1ChainedTo.at(8701)[1].outputProcessID, 2);
  EXPECT_EQ((tables.ATRatio.at({1001, 7, 2015, 2001})), 0.75);
  EXPECT_EQ((tables.ATRatioNonGas.at({11801, 21, 10, 2015})), 2);
  // No file was written for this table, so it stays empty, which is what switches a rule off.
  EXPECT_TRUE(tables.PAHParticleRatio.empty());
}

}  // namespace
}  // namespace airtoxics
