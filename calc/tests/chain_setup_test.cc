/*
 * Runs SetUpCalculators on a temporary folder with chosen module switches, then checks the text it
 * prints and which table pointers it returns. Stdout is captured around that call alone, so the
 * expected text is the whole sequence of setup messages. The folder object must stay alive through
 * the call, since the setups read from its path.
 */
#include <gtest/gtest.h>

#include <string>

#include "calc/tallier/chain.h"
#include "calc/tests/step_fixture.h"

namespace tallier {
namespace {

// In an empty folder every setup prints only what its missing files give, so
// the lines show the order of the setups.
TEST(ChainSetupTest, SetupsThenFinishesInTheDriversOrder) {
  const step_testing::TempDir dir(step_testing::TestName());
  ::testing::internal::CaptureStdout();
  const CalculatorTables tables = SetUpCalculators(
      ModuleSwitches{
          .airToxics = true, .hcSpeciation = true, .nrHCSpeciation = true, .nrAirToxics = true, .nrNonHAPTOG = true},
      dir.path());
  // The open errors and size lines come first and the four finishing lines follow as one block,
  // with AirToxics last. The comparison is exact, so a moved, added or dropped message fails the
  // test.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "An error occurred on opening the file methanethcratio\n"
            "An error occurred on opening the file hcspeciation\n"
            "An error occurred on opening the file nrmethanethcratio\n"
            "An error occurred on opening the file nrhcspeciation\n"
            "Sizes: NRATRatio: 0, NRATRatioProcesses: 0\n"
            "Sizes: NRPAHGasRatio: 0, NRPAHGasRatioProcesses: 0\n"
            "Sizes: NRPAHParticleRatio: 0, NRPAHParticleRatioProcesses: 0\n"
            "Sizes: NRDioxinEmissionRate: 0, NRDioxinEmissionRateProcesses: 0\n"
            "Sizes: NRMetalEmissionRate: 0, NRMetalEmissionRateProcesses: 0\n"
            "Sizes: NRIntegratedSpecies: 0\n"
            "HCSpeciation finished reading setup files.\n"
            "NRHCSpeciation finished reading setup files.\n"
            "NRAirToxics finished reading setup files.\n"
            "AirToxics finished reading setup files.\n");
  // Missing input files do not cancel a calculator: all four that were switched on still get a
  // tables object.
  EXPECT_NE(tables.hcSpeciation, nullptr);
  EXPECT_NE(tables.nrHCSpeciation, nullptr);
  EXPECT_NE(tables.nrAirToxics, nullptr);
  EXPECT_NE(tables.airToxics, nullptr);
}

// Non-HAP TOG alone gets empty nonroad air toxics tables; the calculators not
// asked for get none.
TEST(ChainSetupTest, NonHAPTOGAloneReadsNothing) {
  const step_testing::TempDir dir(step_testing::TestName());
  // Without this line in the file, the empty NRIntegratedSpecies below could not tell an unread
  // file from one with nothing in it.
  dir.Write("nrintegratedspecies", "20\n");
  ::testing::internal::CaptureStdout();
  const CalculatorTables tables =
      SetUpCalculators(ModuleSwitches{.detailOutput = true, .nrNonHAPTOG = true}, dir.path());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  // Must be an ASSERT, because the next line dereferences the pointer.
  ASSERT_NE(tables.nrAirToxics, nullptr);
  EXPECT_TRUE(tables.nrAirToxics->NRIntegratedSpecies.empty());
  EXPECT_EQ(tables.hcSpeciation, nullptr);
  EXPECT_EQ(tables.nrHCSpeciation, nullptr);
  EXPECT_EQ(tables.airToxics, nullptr);
}

}  // namespace
}  // namespace tallier
