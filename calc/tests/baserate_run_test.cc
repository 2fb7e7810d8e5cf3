// End-to-end runs of the built tallier with the base rate calculator on small
// working directories. Output line order is unspecified, so files are
// compared as sorted lines; expected values are worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "calc/tests/run_fixture.h"

namespace tallier_testing {
namespace {

const char* const kOutput = "newzumekworkeroutput";
const char* const kDetail = "newzumekworkeroutput_detail";
const char* const kBaseRate = "newbaserateoutput";

std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

std::string Formulation(const std::string& id, const std::string& subType) {
  return id + "\t" + subType + "\t9\t30\t10\t0\t0\t0\t25\t12\t0.6\t50\t85\t3.5\t0\t0\t0\t200\t320\n";
}

// Fuel type 1 has three supply entries of shares 0.5, 0.25 and 0.25; the
// criteria ratio doubles formulation 1001 of the running key below.
void WriteTables(const WorkDir& dir, const std::string& modules) {
  dir.Write("extmodules", modules);
  dir.Write("extconstants", "26\t26161\t261610\t0\t2020\t7\n");
  dir.Write("extagecategory", "5\t502\n");
  dir.Write("extfueltype", "1\t0.75\tY\n");
  dir.Write("extfuelsubtype", "10\t1\t1\t1\t0.87\t1\t0.1\n12\t1\t0.9\t0.9\t0.85\t1\t0.1\n");
  dir.Write("extfuelformulation", Formulation("1001", "10") + Formulation("1002", "10") + Formulation("1201", "12"));
  dir.Write("extfuelsupply",
            "26161\t2020\t7\t1\t10\t1001\t0.5\n"
            "26161\t2020\t7\t1\t10\t1002\t0.25\n"
            "26161\t2020\t7\t1\t12\t1201\t0.25\n");
  dir.Write("county", "26161\t26\tx\ty\t0.5\t1000\tz\n");
  dir.Write("criteriaratio", "0\t1001\t8701\t0\t0\t21\t2015\t5\t2\t2\t0\n");
}

// A base rate line of source type 21, road type 4, hour-day 85, pollutant 87,
// process 1, model year 2015, reg class 30, with the given fuel type, op mode,
// mean base rate and emission rate (every other rate 0).
std::string BaseRateLine(const std::string& fuelType, const std::string& opMode, const std::string& mean,
                         const std::string& rate) {
  return "21\t4\t0\t85\t8701\t87\t1\t2015\t" + fuelType + "\t30\t" + opMode + "\t" + mean + "\t0\t" + rate +
         "\t0\t0\t0\t0\t0\t0.5\t0.5\n";
}

// The same for the age-based file, whose column 9 is not read.
std::string ByAgeLine(const std::string& mean, const std::string& rate) {
  return "21\t4\t0\t85\t8701\t87\t1\t2015\t1\t99\t30\t1\t" + mean + "\t0\t" + rate + "\t0\t0\t0\t0\t0\t0.5\t0.5\n";
}

void WriteRates(const WorkDir& dir) {
  // Two op modes of one key, a fuel type without supply, a short line.
  dir.Write("baserate", BaseRateLine("1", "1", "2", "4") + BaseRateLine("1", "2", "6", "8") +
                            BaseRateLine("7", "1", "1", "1") + "21\t4\t0\t85\t8701\t87\t1\t2015\t1\t30\n");
  dir.Write("baseratebyage", ByAgeLine("10", "20") + "\r\n");
}

const std::string kPrefix = "0\t0\t2020\t7\t5\t8\t26\t26161\t261610\t0\t87\t1\t21\t30\t1\t2015\t4\t\t0\t0\t0\t";

std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The lines of `console` that start with `start`, in order.
std::vector<std::string> LinesStartingWith(const std::string& console, const std::string& start) {
  std::vector<std::string> found;
  for (const std::string& line : ConsoleLines(console)) {
    if (line.rfind(start, 0) == 0) found.push_back(line);
  }
  return found;
}

TEST(BaseRateRunTest, TwoFilesGiveOneBlockPerKeyAndFile) {
  WorkDir dir(TestName());
  WriteTables(dir, "BaseRateCalculator\n");
  WriteRates(dir);
  const RunResult run = dir.Run();
  ASSERT_EQ(run.status, 0) << run.console;
  // Non-age key: 1001: (2 * 0.5 + 6 * 0.5) * 2 = 8 and (0.5 * 4 + 0.5 * 8) * 2 = 12; 1002 and 1201:
  // 2 * 0.25 + 6 * 0.25 = 2 and 3. Age-based key: 1001: 10 * 0.5 * 2 = 10, 20 * 0.5 * 2 = 20; the
  // others 2.5 and 5.
  EXPECT_EQ(dir.SortedLines(kOutput), Sorted({kPrefix + "1.2e+01\t1.8e+01", kPrefix + "1.5e+01\t3e+01"}));
  EXPECT_EQ(dir.Read(kBaseRate), "");
  EXPECT_FALSE(dir.Exists(kDetail));

  const std::vector<std::string> phases = LinesStartingWith(run.console, "baseratecalculator ");
  const std::vector<std::string> expectedPhases = {
      "baseratecalculator Reading age-based rates...",
      "baseratecalculator Disbursing accumulated age-based blocks...",
      "baseratecalculator len(uniqueFuelBlocks)= 1",
      "baseratecalculator disburseAccumulatedBlocks starting...",
      "baseratecalculator len(uniqueFuelBlocks)= 1",
      "baseratecalculator disburseAccumulatedBlocks done.",
      "baseratecalculator Reading non-age-based rates...",
      "baseratecalculator Disbursing accumulated non-age-based blocks...",
      "baseratecalculator len(uniqueFuelBlocks)= 1",
      "baseratecalculator disburseAccumulatedBlocks starting...",
      "baseratecalculator len(uniqueFuelBlocks)= 1",
      "baseratecalculator disburseAccumulatedBlocks done.",
      "baseratecalculator done reading and disbursing blocks"};
  std::vector<std::string> pipelinePhases;
  for (const std::string& line : phases) {
    if (std::find(expectedPhases.begin(), expectedPhases.end(), line) != expectedPhases.end()) {
      pipelinePhases.push_back(line);
    }
  }
  EXPECT_EQ(pipelinePhases, expectedPhases) << run.console;
  EXPECT_EQ(LinesStartingWith(run.console, "baseratecalculator.stream"),
            (std::vector<std::string>{"baseratecalculator.streamBaseRateByAge recordCount= 1",
                                      "baseratecalculator.streamBaseRate recordCount= 3"}));
  EXPECT_EQ(LinesStartingWith(run.console, "len(baseratecalculator.County)"),
            std::vector<std::string>{"len(baseratecalculator.County)= 1"});
  EXPECT_EQ(LinesStartingWith(run.console, "BaseRateCalculator finished").size(), 1u);
}

TEST(BaseRateRunTest, DetailSubtypesAndBaseRateLines) {
  WorkDir dir(TestName());
  WriteTables(dir, "BaseRateCalculator\noutputfulldetail\nFuelSubType\nBRC_Rates\n");
  dir.Write("baserate", BaseRateLine("1", "1", "2", "4") + BaseRateLine("1", "2", "6", "8"));
  const RunResult run = dir.Run();
  ASSERT_EQ(run.status, 0) << run.console;
  // Subtype 10 holds 1001 (8, 12) and 1002 (2, 3); subtype 12 holds 1201 (2, 3).
  EXPECT_EQ(dir.SortedLines(kOutput), Sorted({kPrefix + "1e+01\t1.5e+01\t10", kPrefix + "2e+00\t3e+00\t12"}));
  EXPECT_EQ(dir.SortedLines(kDetail), Sorted({kPrefix + "8e+00\t1.2e+01\t10\t1001", kPrefix + "2e+00\t3e+00\t10\t1002",
                                              kPrefix + "2e+00\t3e+00\t12\t1201"}));
  const std::string baseRatePrefix = "0\t0\t2020\t7\t85\t261610\t0\t87\t1\t21\t30\t1\t2015\t4\t\t0\t";
  EXPECT_EQ(dir.SortedLines(kBaseRate), Sorted({baseRatePrefix + "8e+00\t1.2e+01", baseRatePrefix + "2e+00\t3e+00",
                                                 baseRatePrefix + "2e+00\t3e+00"}));
}

TEST(BaseRateRunTest, MissingFilesStillEndTheRun) {
  WorkDir dir(TestName());
  WriteTables(dir, "BaseRateCalculator\n");
  const RunResult run = dir.Run();
  ASSERT_EQ(run.status, 0) << run.console;
  EXPECT_EQ(dir.Read(kOutput), "");
  const std::vector<std::string> lines = ConsoleLines(run.console);
  for (const char* expected :
       {"An error occurred on opening the file baseratebyage", "An error occurred on opening the file baserate",
        "baseratecalculator.streamBaseRateByAge recordCount= 0", "baseratecalculator.streamBaseRate recordCount= 0",
        "len(baseratecalculator.ZoneMonthHour)= 0", "End conditions detected."}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected << "\n" << run.console;
  }
}

// Many lines of few keys with values whose sums depend on the order of
// addition: every run must write the same files. Every thousandth line has a
// mean that is no number: the run reports the first ten in file order,
// whichever threads parse them.
TEST(BaseRateRunTest, RepeatedRunsWriteIdenticalFiles) {
  WorkDir dir(TestName());
  WriteTables(dir, "BaseRateCalculator\noutputfulldetail\nBRC_Rates\n");
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> value(0, 1);
  std::string rates;
  char text[64];
  for (int i = 0; i < 20000; ++i) {
    std::snprintf(text, sizeof text, "%.17g", value(random) * (i % 7 == 0 ? 1e12 : 1e-3));
    const std::string mean = i % 1000 == 999 ? "bad" + std::to_string(i / 1000) : text;
    std::snprintf(text, sizeof text, "%.17g", value(random));
    rates += "21\t4\t0\t" + std::to_string(10 + i % 13) + "\t8701\t87\t1\t2015\t1\t30\t" + std::to_string(i % 5) + "\t" +
             mean + "\t0\t" + text + "\t0\t0\t0\t0\t0\t0.5\t0.5\n";
  }
  dir.Write("baserate", rates);
  std::vector<std::string> first;
  for (int run = 0; run < 4; ++run) {
    SCOPED_TRACE(run);
    const RunResult result = dir.Run();
    ASSERT_EQ(result.status, 0) << result.console;
    std::vector<std::string> files = dir.SortedLines(kOutput);
    for (const char* name : {kDetail, kBaseRate}) {
      const std::vector<std::string> lines = dir.SortedLines(name);
      files.insert(files.end(), lines.begin(), lines.end());
    }
    EXPECT_EQ(dir.SortedLines(kOutput).size(), 13u);
    std::vector<std::string> complaints;
    for (const std::string& line : ConsoleLines(result.console)) {
      if (line.starts_with("Unable to convert")) complaints.push_back(line);
    }
    ASSERT_EQ(complaints.size(), 10u);
    for (std::size_t i = 0; i < complaints.size(); ++i) {
      EXPECT_EQ(complaints[i],
                "Unable to convert \"bad" + std::to_string(i) + "\" to a floating-point number: invalid syntax");
    }
    if (run == 0) {
      first = files;
    } else {
      EXPECT_EQ(files, first);
    }
  }
}

// A line's key fields, op mode and fractions are read before its fuel supply
// is looked up, each once: a line without supply still reports its bad
// numbers, and a bad fuel type, read as 0, is reported once whether or not
// fuel type 0 has supply.
TEST(BaseRateRunTest, BadNumbersAreReportedOnceWhetherOrNotTheFuelTypeHasSupply) {
  const struct {
    const char* what;
    std::string line;
    std::vector<std::string> complaints;
    bool fuelTypeZeroHasSupply = false;
  } cases[] = {
      {"bad source type, fuel type 7 without supply", "s" + BaseRateLine("7", "1", "1", "1"),
       {"Unable to convert \"s21\" to an integer: invalid syntax"}},
      {"bad op mode and fraction without supply",
       "21\t4\t0\t85\t8701\t87\t1\t2015\t7\t30\tm1\t1\t0\t1\t0\t0\t0\t0\t0\t0.5\t0.5x\n",
       {"Unable to convert \"m1\" to an integer: invalid syntax",
        "Unable to convert \"0.5x\" to a floating-point number: invalid syntax"}},
      {"bad fuel type", BaseRateLine("f1", "1", "1", "1"), {"Unable to convert \"f1\" to an integer: invalid syntax"}},
      {"bad fuel type, fuel type 0 with supply", BaseRateLine("f1", "1", "1", "1"),
       {"Unable to convert \"f1\" to an integer: invalid syntax"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir(TestName());
    WriteTables(dir, "BaseRateCalculator\n");
    if (c.fuelTypeZeroHasSupply) dir.Write("extfuelsupply", "26161\t2020\t7\t0\t10\t1001\t1\n");
    dir.Write("baserate", c.line);
    const RunResult run = dir.Run();
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(LinesStartingWith(run.console, "Unable to convert"), c.complaints) << run.console;
    EXPECT_EQ(dir.Lines(kOutput).size(), c.fuelTypeZeroHasSupply ? 1u : 0u);
    EXPECT_EQ(LinesStartingWith(run.console, "baseratecalculator.streamBaseRate "),
              std::vector<std::string>{"baseratecalculator.streamBaseRate recordCount= 1"});
  }
}

// A line is read in one pass when every field is a plain number and field by
// field otherwise; either way a number reads the same. The key of
// TwoFilesGiveOneBlockPerKeyAndFile with its first mean base rate (2) or
// source type (21) spelled in other ways gives the same sums, 12 and 18; a
// NULL mean reads as 0: (0 + 6) * 0.5 * 2 + 6 * 0.25 + 6 * 0.25 = 9.
TEST(BaseRateRunTest, EverySpellingOfANumberReadsTheSame) {
  const struct {
    std::string sourceType, mean, tail, sums;
  } cases[] = {
      {"21", "2", "", "1.2e+01\t1.8e+01"},     {"21", "+2", "", "1.2e+01\t1.8e+01"},
      {"21", "2.0", "", "1.2e+01\t1.8e+01"},   {"21", "20e-1", "", "1.2e+01\t1.8e+01"},
      {"21", "0.2E+1", "", "1.2e+01\t1.8e+01"}, {"21", "002", "", "1.2e+01\t1.8e+01"},
      {"+21", "2", "", "1.2e+01\t1.8e+01"},    {"021", "2", "", "1.2e+01\t1.8e+01"},
      {"21", "2", "\tx\t\\N", "1.2e+01\t1.8e+01"}, {"21", "\\N", "", "9e+00\t1.8e+01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sourceType + " " + c.mean + " " + c.tail);
    WorkDir dir(TestName());
    WriteTables(dir, "BaseRateCalculator\n");
    std::string first = BaseRateLine("1", "1", c.mean, "4");
    first = c.sourceType + first.substr(2, first.size() - 3) + c.tail + "\n";
    dir.Write("baserate", first + BaseRateLine("1", "2", "6", "8"));
    const RunResult run = dir.Run();
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(dir.SortedLines(kOutput), std::vector<std::string>{kPrefix + c.sums});
    EXPECT_EQ(LinesStartingWith(run.console, "Unable to convert"), std::vector<std::string>{}) << run.console;
  }
}

// Garbage in every base rate input: the run still ends normally and reads
// what it can by the flat-file rules.
TEST(BaseRateRunTest, BadInputNeitherCrashesNorHangs) {
  WorkDir dir(TestName());
  WriteTables(dir, "BaseRateCalculator\nBRC_AggregateSMFR\nBRC_AdjustMeanBaseRateAndEmissionRate\n");
  std::mt19937 random(11);
  std::string noise;
  for (int i = 0; i < 20000; ++i) noise += static_cast<char>(random() % 256);
  std::string nuls(64, '\0');
  const std::string longLine(200000, '7');
  const std::string oddLines = noise + "\n" + nuls + "\t" + nuls + "\n" + longLine + "\n" +
                               "\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\r\n" +
                               "x\ty\n\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\n";
  for (const char* file :
       {"extendedidleemissionratefraction", "apuemissionratefraction", "shorepoweremissionratefraction", "zonemonthhour",
        "pollutantprocessmappedmodelyear", "starttempadjustment", "generalfuelratio", "altcriteriaratio",
        "temperatureadjustment", "noxhumidityadjust", "zoneacfactor", "imfactor", "imcoverage",
        "emissionrateadjustmentworker", "evefficiencyworker", "universalactivity", "smfrsbdsummary"}) {
    dir.Write(file, oddLines);
  }
  // One good line of each base rate file among the garbage, repeated: duplicates merge.
  // The repeat ends in long fields that are never read.
  // Identifiers at the ends of the 64-bit range: derived keys wrap around.
  const std::string extremes = "-9223372036854775808\t4\t0\t9223372036854775807\t0\t9223372036854775807\t1\t"
                               "9223372036854775807\t1\t30\t1\t1\t0\t1\t0\t0\t0\t0\t0\t0\t0\n";
  std::string longTail = BaseRateLine("1", "1", "2", "4");
  longTail.insert(longTail.size() - 1, "\tunread\t" + std::string(9000, 'x') + "\t" + nuls);
  dir.Write("baserate", oddLines + BaseRateLine("1", "1", "2", "4") + extremes + longTail + oddLines);
  dir.Write("baseratebyage", oddLines + ByAgeLine("10", "20") + BaseRateLine("1", "1", "2", "4"));
  const RunResult run = dir.Run();
  ASSERT_EQ(run.status, 0) << run.console;
  EXPECT_NE(std::find(ConsoleLines(run.console).begin(), ConsoleLines(run.console).end(), "End conditions detected."),
            ConsoleLines(run.console).end());
  // The NULL line parses as zeros: a key of fuel type 0, without supply. The
  // two good lines of the same key add up: 1001: 2 * 2 * 0.5 twice = 4, rate 8;
  // 1002 and 1201: 1 and 2 each. The weights file gives no weight for that key.
  // The age-based file ignores the line of the other layout.
  std::vector<std::string> output = dir.SortedLines(kOutput);
  EXPECT_NE(std::find(output.begin(), output.end(), kPrefix + "6e+00\t1.2e+01"), output.end());
  EXPECT_NE(std::find(output.begin(), output.end(), kPrefix + "1.5e+01\t3e+01"), output.end());
}

}  // namespace
}  // namespace tallier_testing
