// End-to-end runs of the built tallier with the chain's calculator steps.
// Output line order is unspecified, so files are compared as sorted lines;
// expected values are worked out by hand from the inputs below.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "calc/tests/run_fixture.h"

namespace tallier_testing {
namespace {

std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

std::string Formulation(const std::string& id, const std::string& subType) {
  // Oxygenate: ETOH 10, no ethers; VolToWtPercentOxy 3.5.
  return id + "\t" + subType + "\t9\t30\t10\t0\t0\t0\t25\t12\t0.6\t50\t85\t3.5\t0\t0\t0\t200\t320\n";
}

// Onroad supply of fuel type 1: 1001 and 1002 (subtype 10) with 0.5 and 0.25,
// 1201 (subtype 12) with 0.25. Nonroad: 2001 and 2002 (subtype 20) with 0.25
// and 0.75. HPID 11 with engine technology 1 is category S.
void WriteFuelTables(const WorkDir& dir) {
  dir.Write("extconstants", "26\t26161\t261610\t0\t2020\t7\n");
  dir.Write("extnrhpcategory", "11\t1\tS\n");
  dir.Write("extfueltype", "1\t0.75\tY\n");
  dir.Write("extfuelsubtype", "10\t1\t1\t1\t0.87\t1\t0.1\n12\t1\t0.9\t0.9\t0.85\t1\t0.1\n20\t1\t1\t1\t0.87\t1\t0.1\n");
  dir.Write("extfuelformulation", Formulation("1001", "10") + Formulation("1002", "10") +
                                      Formulation("1201", "12") + Formulation("2001", "20") +
                                      Formulation("2002", "20"));
  dir.Write("extfuelsupply",
            "26161\t2020\t7\t1\t10\t1001\t0.5\n"
            "26161\t2020\t7\t1\t10\t1002\t0.25\n"
            "26161\t2020\t7\t1\t12\t1201\t0.25\n");
  dir.Write("extnrfuelsupply",
            "26161\t2020\t7\t1\t20\t2001\t0.25\n"
            "26161\t2020\t7\t1\t20\t2002\t0.75\n");
}

// Pollutant 1 of process 1, fuel type 1, model year 2015, reg class 30,
// quantity 8 and rate 4: onroad (engine technology 0, sector 0, HPID 0) or
// nonroad (engine technology 1, sector 5, HPID 11).
const char* const kOnroadTotal =
    "1\t1\t2020\t7\t5\t8\t26\t26161\t261610\t0\t1\t1\t21\t30\t1\t2015\t4\t\\N\t0\t0\t0\t8\t4\n";
const char* const kNonroadTotal =
    "1\t1\t2020\t7\t5\t8\t26\t26161\t261610\t0\t1\t1\t21\t30\t1\t2015\t4\t\\N\t1\t5\t11\t8\t4\n";

// The 21 key columns of an output line of pollutant `pollutant` for each line.
std::string OnroadKey(const std::string& pollutant) {
  return "0\t0\t2020\t7\t5\t8\t26\t26161\t261610\t0\t" + pollutant + "\t1\t21\t30\t1\t2015\t4\t\t0\t0\t0\t";
}
std::string NonroadKey(const std::string& pollutant) {
  return "0\t0\t2020\t7\t5\t8\t26\t26161\t261610\t0\t" + pollutant + "\t1\t21\t30\t1\t2015\t4\t\t1\t5\t11\t";
}

std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

int CountLines(const std::string& console, const std::string& line) {
  const std::vector<std::string> lines = ConsoleLines(console);
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

// The module list and setup tables of all five steps, for one onroad and one
// nonroad line of total hydrocarbons.
//
// Onroad HC speciation splits the onroad line's (4, 2), (2, 1), (2, 1) by
// ratio 0.25 (subtype 10) and 0.5 (subtype 12): methane (1, 0.5), (0.5, 0.25),
// (1, 0.5), total (2.5, 1.25); the rest (3, 1.5), (1.5, 0.75), (1, 0.5), total
// (5.5, 2.75). Pollutant 80 of subtype 10: factor (3.5 * 0.25) * 10 + 0.5 =
// 9.25, giving (27.75, 13.875) and (13.875, 6.9375); subtype 12 has no entry:
// zero; total (41.625, 20.8125). Pollutant 87: 0.5 for subtype 10 and 0.25 for
// 12: (1.5, 0.75) + (0.75, 0.375) + (0.25, 0.125) = (2.5, 1.25). Pollutant 86
// = 80 + methane: (44.125, 22.0625). It finds no ratio for the nonroad line.
//
// Onroad air toxics, after it, takes minor HAP 185 = 0.5 of the subtype 10
// emissions of that pollutant 87: (0.75 + 0.375, 0.375 + 0.1875) = (1.125,
// 0.5625). Its ratio for subtype 20 would catch the nonroad pollutant 87 if it
// ran after nonroad HC speciation.
//
// Nonroad HC speciation splits the nonroad line's (2, 1), (6, 3) by 0.25:
// methane (2, 1), rest (6, 3), 80 = 2 * rest (12, 6), 87 = 0.5 * rest (3,
// 1.5), 86 = (14, 7). For the onroad line (category 0) it has no ratio: one
// message per emission.
//
// Nonroad air toxics: gaseous PAH 170 = 0.5 of the nonroad 87: (1.5, 0.75).
// Non-HAP TOG: pollutant 88 once from each 80 and, negated, from each of the
// integrated species 185 and 170.
void WriteAllStepsSetup(const WorkDir& dir) {
  WriteFuelTables(dir);
  dir.Write("extmodules",
            "HCSpeciationCalculator\nAirToxicsCalculator\nATC_UseMinorHAPRatio\nNRHCSpeciationCalculator\n"
            "NRAirToxicsCalculator\nnrNonHAPTOG\n");
  dir.Write("extpollutantprocess", "501\n7901\n8001\n8701\n8601\n8801\n17001\n");
  dir.Write("methanethcratio", "1\t10\t30\t2010\t2020\t0.25\t0\n1\t12\t30\t2010\t2020\t0.5\t0\n");
  dir.Write("hcspeciation",
            "8001\t10\t30\t2015\t2015\t0.5\t0.25\t0\n"
            "8701\t10\t30\t2015\t2015\t0.5\t0\t0\n"
            "8701\t12\t30\t2015\t2015\t0.25\t0\t0\n");
  dir.Write("minorhapratiogo", "1\t185\t10\t2015\t0.5\n1\t185\t20\t2015\t0.5\n");
  dir.Write("nrmethanethcratio", "1\t1\t20\tS\t0.25\n");
  dir.Write("nrhcspeciation", "80\t1\t1\t20\tS\t2\n87\t1\t1\t20\tS\t0.5\n");
  dir.Write("nrpahgasratio", "170\t1\t1\t1\tS\t0.5\n");
  dir.Write("nrintegratedspecies", "185\n170\n");
}

TEST(ChainRunTest, AllFiveStepsInTheirOrder) {
  WorkDir dir(TestName());
  WriteAllStepsSetup(dir);
  dir.Write("zumekworkeroutput", std::string(kOnroadTotal) + kNonroadTotal);

  const RunResult run = dir.Run();
  ASSERT_EQ(run.status, 0) << run.console;
  EXPECT_EQ(dir.SortedLines("newzumekworkeroutput"), Sorted({
                                                          OnroadKey("5") + "2.5e+00\t1.25e+00",
                                                          OnroadKey("79") + "5.5e+00\t2.75e+00",
                                                          OnroadKey("80") + "4.1625e+01\t2.08125e+01",
                                                          OnroadKey("87") + "2.5e+00\t1.25e+00",
                                                          OnroadKey("86") + "4.4125e+01\t2.20625e+01",
                                                          OnroadKey("185") + "1.125e+00\t5.625e-01",
                                                          OnroadKey("88") + "4.1625e+01\t2.08125e+01",
                                                          OnroadKey("88") + "-1.125e+00\t-5.625e-01",
                                                          NonroadKey("5") + "2e+00\t1e+00",
                                                          NonroadKey("79") + "6e+00\t3e+00",
                                                          NonroadKey("80") + "1.2e+01\t6e+00",
                                                          NonroadKey("87") + "3e+00\t1.5e+00",
                                                          NonroadKey("86") + "1.4e+01\t7e+00",
                                                          NonroadKey("170") + "1.5e+00\t7.5e-01",
                                                          NonroadKey("88") + "1.2e+01\t6e+00",
                                                          NonroadKey("88") + "-1.5e+00\t-7.5e-01",
                                                      }));
  EXPECT_EQ(CountLines(run.console, "Unable to find nrMethaneTHCRatio entry for  1 0 10 0  HP  0"), 2) << run.console;
  EXPECT_EQ(CountLines(run.console, "Unable to find nrMethaneTHCRatio entry for  1 0 12 0  HP  0"), 1) << run.console;
  for (const char* line : {"howManyBlocksAllowed 222", "airtoxics len(minorHAPRatio)= 2 read= 2",
                           "Sizes: NRPAHGasRatio: 1, NRPAHGasRatioProcesses: 1", "Sizes: NRIntegratedSpecies: 2",
                           "Considered 18 FuelBlocks for writing.", "Wrote 16 lines to the output file."}) {
    EXPECT_EQ(CountLines(run.console, line), 1) << line << "\n" << run.console;
  }
}

// 160 blocks through all five steps with a budget of 222: the run ends only
// after every block is written, with all the lines of the test above for
// each pair of lines.
TEST(ChainRunTest, ManyBlocksThroughAllStepsAreAllWritten) {
  WorkDir dir(TestName());
  WriteAllStepsSetup(dir);
  std::string lines;
  for (int i = 0; i < 2000; ++i) lines += std::string(kOnroadTotal) + kNonroadTotal;
  dir.Write("zumekworkeroutput", lines);
  const RunResult run = dir.Run();
  ASSERT_EQ(run.status, 0) << run.console.substr(0, 4096);
  for (const char* line :
       {"ZUMEKWorkerOutput had 4000 lines, parsed as 160 sets.", "Wrote 32000 lines to the output file.",
        "ZWOReadEnds: 1,ZWOBlockBegins: 160,ZWOBlockEnds: 160,ZWOWriteBegins: 160,ZWOWriteEnds: 160"}) {
    EXPECT_EQ(CountLines(run.console, line), 1) << line;
  }
  EXPECT_EQ(dir.Lines("newzumekworkeroutput").size(), 32000u);
}

// Fuel subtype mode, the detail file and the base rate file see the derived
// fuel blocks like any other: methane of the onroad line by ratio 0.25
// (subtype 10) and 0.5 (subtype 12): (1, 0.5), (0.5, 0.25), (1, 0.5).
TEST(ChainRunTest, DerivedFuelBlocksInFuelSubTypeDetailAndBaseRateOutput) {
  WorkDir dir(TestName());
  WriteFuelTables(dir);
  dir.Write("extmodules", "HCSpeciationCalculator\nFuelSubType\noutputfulldetail\nBRC_Rates\n");
  dir.Write("extpollutantprocess", "501\n");
  dir.Write("methanethcratio", "1\t10\t30\t2010\t2020\t0.25\t0\n1\t12\t30\t2010\t2020\t0.5\t0\n");
  dir.Write("hcspeciation", "");
  dir.Write("zumekworkeroutput", kOnroadTotal);

  const RunResult run = dir.Run();
  ASSERT_EQ(run.status, 0) << run.console;
  EXPECT_EQ(dir.SortedLines("newzumekworkeroutput"), Sorted({
                                                          OnroadKey("1") + "6e+00\t3e+00\t10",
                                                          OnroadKey("1") + "2e+00\t1e+00\t12",
                                                          OnroadKey("5") + "1.5e+00\t7.5e-01\t10",
                                                          OnroadKey("5") + "1e+00\t5e-01\t12",
                                                      }));
  EXPECT_EQ(dir.SortedLines("newzumekworkeroutput_detail"), Sorted({
                                                                 OnroadKey("1") + "4e+00\t2e+00\t10\t1001",
                                                                 OnroadKey("1") + "2e+00\t1e+00\t10\t1002",
                                                                 OnroadKey("1") + "2e+00\t1e+00\t12\t1201",
                                                                 OnroadKey("5") + "1e+00\t5e-01\t10\t1001",
                                                                 OnroadKey("5") + "5e-01\t2.5e-01\t10\t1002",
                                                                 OnroadKey("5") + "1e+00\t5e-01\t12\t1201",
                                                             }));
  const std::string baseRateKey = "0\t0\t2020\t7\t85\t261610\t0\t5\t1\t21\t30\t1\t2015\t4\t\t0\t";
  const std::vector<std::string> baseRate = dir.SortedLines("newbaserateoutput");
  ASSERT_EQ(baseRate.size(), 6u);
  EXPECT_EQ(std::count_if(baseRate.begin(), baseRate.end(),
                          [&](const std::string& line) { return line.rfind(baseRateKey, 0) == 0; }),
            3);
  EXPECT_EQ(CountLines(run.console, "howManyBlocksAllowed 800"), 1) << run.console;
}

// Every setup file of the five steps holds random bytes, NUL bytes, NULL
// markers, short lines, a megabyte-long line, extreme identifiers and model
// year ranges, and a CRLF line given twice. The run must end normally: bad
// numbers read as 0 with at most ten complaints, short lines are ignored, the
// model year range too wide to expand is refused with a message.
TEST(ChainRunTest, GarbageSetupFilesEndNormally) {
  WorkDir dir(TestName());
  WriteFuelTables(dir);
  dir.Write("extmodules",
            "HCSpeciationCalculator\nAirToxicsCalculator\nATC_UseMinorHAPRatio\nATC_UsePAHGasRatio\n"
            "ATC_UsePAHParticleRatio\nATC_UseATRatioGas1\nATC_UseATRatioGas2\nATC_UseATRatioNonGas\n"
            "NRHCSpeciationCalculator\nNRAirToxicsCalculator\nnrNonHAPTOG\n");
  dir.Write("extpollutantprocess", "501\n7901\n8001\n8701\n8601\n8801\n17001\n");
  std::mt19937 random(8);
  std::string randomBytes(64 * 1024, '\0');
  for (char& c : randomBytes) c = static_cast<char>(random() & 0xff);
  const std::string garbage = randomBytes + "\n" + std::string("\0\0\t\0\t1\t\0\t\0\t\0\t\0\t\0\n", 16) +
                              "\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\n" + "1\n\t\n\r\n" +
                              std::string(1 << 20, '7') + "\t1\t1\t1\t1\t1\t1\t1\t1\n" +
                              "9223372036854775807\t-9223372036854775808\t9223372036854775807\t"
                              "-9223372036854775808\t9223372036854775807\t1e308\t-1e308\t1\t1\n" +
                              "1\t10\t30\t-9223372036854775808\t9223372036854775807\t0.5\t0\t0\n";
  const std::string twice = "1\t10\t30\t2015\t2015\t0.25\t0\t0\r\n";
  for (const char* file :
       {"methanethcratio", "hcspeciation", "minorhapratiogo", "pahgasratio", "pahparticleratio",
        "atratiogas1chainedto", "atratiogas2chainedto", "atrationongaschainedto", "atratio", "atratiogas2",
        "atrationongas", "nrmethanethcratio", "nrhcspeciation", "nratratio", "nrpahgasratio", "nrpahparticleratio",
        "nrdioxinemissionrate", "nrmetalemissionrate", "nrintegratedspecies"}) {
    dir.Write(file, garbage + twice + twice);
  }
  dir.Write("zumekworkeroutput", std::string(kOnroadTotal) + kNonroadTotal);

  const RunResult run = dir.Run();
  ASSERT_EQ(run.status, 0) << run.console.substr(0, 4096);
  for (const char* line : {"HCSpeciation finished reading setup files.", "NRHCSpeciation finished reading setup files.",
                           "NRAirToxics finished reading setup files.", "AirToxics finished reading setup files.",
                           "ZWOReadEnds: 1,ZWOBlockBegins: 1,ZWOBlockEnds: 1,ZWOWriteBegins: 1,ZWOWriteEnds: 1"}) {
    EXPECT_EQ(CountLines(run.console, line), 1) << line << "\n" << run.console.substr(0, 4096);
  }
  // Both lines of extreme values give the widest model year range.
  for (const char* file : {"methanethcratio", "hcspeciation"}) {
    const std::string line = std::string(file) +
                             ": model years -9223372036854775808 to 9223372036854775807 span more than 10000 years; "
                             "line ignored";
    EXPECT_EQ(CountLines(run.console, line), 2) << line;
  }
  // The CRLF line given twice replaces itself once in each speciation table.
  EXPECT_EQ(CountLines(run.console,
                       "HCSpeciation[ 1 10 30 2015 ] already populated with  2.5e-01 0e+00  instead of  2.5e-01 0e+00"),
            1);
  EXPECT_EQ(
      CountLines(run.console, "HCSpeciation[ 1 10 30 2015 50 ] already populated with  2.5e-01  instead of  2.5e-01"),
      1);
  int complaints = 0;
  for (const std::string& line : ConsoleLines(run.console)) {
    complaints += line.find("invalid syntax") != std::string::npos || line.find("out of range") != std::string::npos;
  }
  EXPECT_EQ(complaints, 10);
  EXPECT_TRUE(dir.Exists("newzumekworkeroutput"));
}

}  // namespace
}  // namespace tallier_testing
