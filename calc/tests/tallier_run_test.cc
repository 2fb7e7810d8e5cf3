// End-to-end runs of the built tallier on small working directories. Line
// order in the output files is unspecified, so files are compared as sorted
// lines; expected values are worked out by hand from the inputs below.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "calc/tests/mutator.h"
#include "calc/tests/run_fixture.h"
#include "common/file_lock.h"

namespace tallier_testing {
namespace {

// These tests fill a working directory with small text tables, run the program there, and check
// its exit status, console lines and output files. WorkerLine and ActivityLine supply default
// fields that a test overrides one by one, and WriteTables supplies the market shares that split
// their amounts, so changing a default or a share shifts the expected values of many tests. Inputs
// have to be in place before Run, and outputs are read after it. Console text is matched as whole
// lines or line starts, and output lines carry the exact text of their numbers, so a change of
// number format breaks tests even when the values stay equal.
const char* const kOutput = "newzumekworkeroutput";
const char* const kDetail = "newzumekworkeroutput_detail";
const char* const kBaseRate = "newbaserateoutput";
const char* const kActivity = "newzumekworkeractivityoutput";

// The tab goes in front of a field only once the text is non-empty, so the first field must not be
// empty or its column would vanish. Both Text methods begin with "1", which lets a later empty
// field, such as an empty scc, keep its column.
std::string Join(const std::vector<std::string>& fields) {
  std::string text;
  for (const std::string& field : fields) text += (text.empty() ? "" : "\t") + field;
  return text;
}

// One line of the worker output; the defaults use the onroad supply list of
// county 26161, whose market shares are 0.5, 0.25 and 0.25.
struct WorkerLine {
  // The members are strings so that a test can spell a number oddly ("+7", "0x", a NULL as \N) and
  // have it reach the file unchanged. Designated initializers must follow the order of
  // declaration, so moving a member here can stop tests from compiling.
  std::string year = "2020", month = "7", day = "5", hour = "8", state = "26", county = "26161",
              zone = "261610", link = "0", pollutant = "87", process = "1", sourceType = "21",
              regClass = "30", fuelType = "1", modelYear = "2015", roadType = "4", scc = "\\N",
              engTech = "0", sector = "0", hp = "0", quant = "8", rate = "4";

  std::string Text() const {
    // The order here is the column order of the file: two leading ids and the 21 members make the
    // 23 fields a worker line needs. The ids are written as 1 but stand as 0 in the expected
    // output prefixes. Tests that need a cut, unterminated or carriage-return line edit the
    // returned string, relying on its single closing line feed.
    return Join({"1", "1", year, month, day, hour, state, county, zone, link, pollutant, process, sourceType,
                 regClass, fuelType, modelYear, roadType, scc, engTech, sector, hp, quant, rate}) +
           "\n";
  }
};

// The 21 key columns that the output and detail lines of a default line start with.
const std::string kDefaultPrefix = "0\t0\t2020\t7\t5\t8\t26\t26161\t261610\t0\t87\t1\t21\t30\t1\t2015\t4\t\t0\t0\t0\t";

// The activity line has no pollutant and process and ends in an activity type and an amount, which
// makes 21 fields. The default amount 2 splits by the shares 0.5, 0.25 and 0.25 into 1, 0.5 and
// 0.5.
struct ActivityLine {
  std::string year = "2020", month = "7", day = "5", hour = "8", state = "26", county = "26161",
              zone = "261610", link = "0", sourceType = "21", regClass = "30", fuelType = "1",
              modelYear = "2015", roadType = "4", scc = "\\N", engTech = "0", sector = "0", hp = "0",
              activityType = "6", activity = "2";

  std::string Text() const {
    return Join({"1", "1", year, month, day, hour, state, county, zone, link, sourceType, regClass, fuelType,
                 modelYear, roadType, scc, engTech, sector, hp, activityType, activity}) +
           "\n";
  }
};

// These are the 20 columns up to and including activity type 6; a test appends the amount and the
// fuel subtype. The NULL scc of the default line stands here as an empty column between two tabs.
const std::string kDefaultActivityPrefix = "0\t0\t2020\t7\t5\t8\t26\t26161\t261610\t0\t21\t30\t1\t2015\t4\t\t0\t0\t0\t6\t";

// Formulations made here differ just in id and subtype. The id comes first in this table, whereas
// a supply line names the subtype before the formulation.
std::string Formulation(const std::string& id, const std::string& subType) {
  return id + "\t" + subType + "\t9\t30\t10\t0\t0\t0\t25\t12\t0.6\t50\t85\t3.5\t0\t0\t0\t200\t320\n";
}

// Support, fuel and supply tables shared by the runs.
void WriteTables(const WorkDir& dir) {
  dir.Write("extconstants", "26\t26161\t261610\t0\t2020\t7\n");
  dir.Write("extagecategory", "5\t502\n10\t1019\n");
  dir.Write("extpollutantprocess", "8701\n");
  dir.Write("extfueltype", "1\t0.75\tY\n2\t0.85\tN\n");
  dir.Write("extfuelsubtype", "10\t1\t1\t1\t0.87\t1\t0.1\n12\t1\t0.9\t0.9\t0.85\t1\t0.1\n20\t2\t1\t1\t0.87\t1\t0.14\n");
  // Formulations 1001 and 1002 share subtype 10 on purpose: detail output keeps them on separate
  // lines, while subtype output adds them up, so a quantity of 8 gives 8 x 0.5 + 8 x 0.25 = 6 for
  // subtype 10.
  dir.Write("extfuelformulation", Formulation("1001", "10") + Formulation("1002", "10") + Formulation("1201", "12") +
                                      Formulation("2001", "20") + Formulation("2002", "20"));
  // Lines with the same county, year, month and fuel type form one list. The known formulations
  // give three lists, of 3, 3 and 1 lines, which is what the console reports as 3 supply entries
  // with a maxEntriesPerFuel of 3.
  dir.Write("extfuelsupply",
            "26161\t2020\t7\t1\t10\t1001\t0.5\n"
            "26161\t2020\t7\t1\t10\t1002\t0.25\n"
            "26161\t2020\t7\t1\t12\t1201\t0.25\n"
            "17031\t2020\t7\t1\t10\t1001\t0.5\n"
            "17031\t2020\t7\t1\t10\t1002\t0.3\n"
            "17031\t2020\t7\t1\t12\t1201\t0.2\n"
            "26161\t2020\t7\t1\t99\t9999\t0.5\n"  // unknown formulation: ignored
            "26161\t2020\t7\t2\t20\t2001\t1\n");
  // This list has the same county, year, month and fuel type as an onroad list but other
  // formulations and shares. A sector 5 line that took the wrong list would therefore show up by
  // its formulation ids as well as its amounts.
  dir.Write("extnrfuelsupply",
            "26161\t2020\t7\t1\t20\t2001\t0.25\n"
            "26161\t2020\t7\t1\t20\t2002\t0.75\n");
}

// The name goes into the name of the working directory, so tests do not share one. GoogleTest
// gives a null test info outside a running test, so this must be called from within a test body.
std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// The whole line has to be equal; a line that merely contains the text does not count.
bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Each expected line is looked up on its own, so one run reports all the missing ones. Order and
// repetition are not checked here; a test that cares how often a line appears adds
// CountLinesStartingWith.
void ExpectConsoleHas(const RunResult& run, const std::vector<std::string>& expected) {
  const std::vector<std::string> lines = ConsoleLines(run.console);
  for (const std::string& line : expected) EXPECT_TRUE(HasLine(lines, line)) << "missing: " << line << "\n" << run.console;
}

// Duplicates are kept, so comparing two sorted lists also checks how many times a line was
// written. The order must be the same as the one SortedLines uses.
std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

int CountLinesStartingWith(const std::string& console, const std::string& start) {
  int count = 0;
  // Searching backwards from position 0 can match at the very start only, which makes this a
  // prefix test; a line shorter than the prefix simply does not match.
  for (const std::string& line : ConsoleLines(console)) count += line.rfind(start, 0) == 0 ? 1 : 0;
  return count;
}

TEST(TallierRunTest, WithoutModulesEveryOutputIsEmpty) {
  WorkDir dir(TestName());
  WriteTables(dir);
  // The three lines cover the onroad list, the nonroad list and a county without supply. They
  // yield 3 + 2 + 0 = 5 emissions over 3 fuel blocks, and the two activity lines below yield 2 x 3
  // = 6. All are considered, yet nothing is written because no module asks for it.
  dir.Write("zumekworkeroutput", WorkerLine{}.Text() + WorkerLine{.sector = "5"}.Text() + WorkerLine{.county = "1"}.Text());
  dir.Write("zumekworkeractivityoutput", ActivityLine{}.Text() + ActivityLine{}.Text());
  const RunResult run = dir.Run();
  ASSERT_EQ(run.status, 0) << run.console;
  EXPECT_EQ(dir.Read(kOutput), "");
  EXPECT_EQ(dir.Read(kBaseRate), "");
  EXPECT_EQ(dir.Read(kActivity), "");
  // Unlike the other three outputs, which are created even when empty, the detail file appears
  // only when its module is requested.
  EXPECT_FALSE(dir.Exists(kDetail));
  // The driver's own lines come in this order; reader and memory lines fall in between.
  const std::vector<std::string> driverLines = {
      "Tallier starting...",
      "Reading the global configuration values...",
      "Done reading the global configuration values.",
      "An error occurred on opening the file extmodules",
      "needsDetailOutput false",
      "needsBaseRateCalculator false",
      "needsAirToxics false",
      "needsHCSpeciation false",
      "needsNRHCSpeciation false",
      "needsNRAirToxics false",
      "needsNRNonHAPTOG false",
      "howManyBlocksAllowed 2000",
      "Loaded 2 fuel types, 3 fuel subtypes, 5 fuelformulations",
      "Loaded 3 fuel supply entries, 1 Nonroad fuel supply entries, maxEntriesPerFuel = 3",
      "Started writing output to:  newzumekworkeroutput",
      "Started writing activity output to:  newzumekworkeractivityoutput",
      "End conditions detected.",
      "Considered 1 ZWOBlocks for writing.",
      "Considered 3 FuelBlocks for writing.",
      "Considered 5 ZWOEmissions for writing.",
      "Wrote 0 lines to the output file.",
      "Wrote 0 lines to the detail output file.",
      "Wrote 0 lines to the base rate output file.",
      "Considered 1 ZWOActivityBlocks for writing.",
      "Considered 2 ActivityFuelBlocks for writing.",
      "Considered 6 ZWOActivity for writing.",
      "Wrote 0 lines to the activity output file.",
      "ZWOReadEnds: 1,ZWOBlockBegins: 1,ZWOBlockEnds: 1,ZWOWriteBegins: 1,ZWOWriteEnds: 1",
      "ZWOActivityReadEnds: 1,ZWOActivityBlockBegins: 1,ZWOActivityBlockEnds: 1,ZWOActivityWriteBegins: 1,"
      "ZWOActivityWriteEnds: 1",
  };
  const std::vector<std::string> lines = ConsoleLines(run.console);
  auto from = lines.begin();
  for (const std::string& expected : driverLines) {
    // The search resumes at the previous match, so other lines may fall in between but a line out
    // of order is not found. The position is not moved past the match, so two equal neighbours in
    // the list would be satisfied by one console line; the entries must stay distinct.
    from = std::find(from, lines.end(), expected);
    ASSERT_NE(from, lines.end()) << "missing or out of order: " << expected << "\n" << run.console;
  }
  ExpectConsoleHas(run, {"ZUMEKWorkerOutput had 3 lines, parsed as 1 sets.",
                         "ZUMEKWorkerActivityOutput had 2 lines, parsed as 1 sets."});
  // The rest of these lines holds figures that a test cannot predict, so just their beginnings are
  // counted.
  EXPECT_EQ(CountLinesStartingWith(run.console, "Memory: current="), 2);
  EXPECT_EQ(CountLinesStartingWith(run.console, "Memory: max="), 1);
  EXPECT_EQ(CountLinesStartingWith(run.console, "Tallier done with "), 1);
  EXPECT_EQ(lines.back().rfind("tallier took this amount of time: ", 0), 0u) << lines.back();
}

TEST(TallierRunTest, EveryInputFileIsOptional) {
  WorkDir dir(TestName());
  // Nothing has been written to the directory: the run has to manage without a single input and
  // still end with status 0.
  const RunResult run = dir.Run();
  ASSERT_EQ(run.status, 0) << run.console;
  ExpectConsoleHas(run, {
                            "An error occurred on opening the file extmodules",
                            "An error occurred on opening the file extconstants",
                            "An error occurred on opening the file extagecategory",
                            "An error occurred on opening the file extpollutantprocess",
                            "An error occurred on opening the file zumekworkeroutput",
                            "howManyBlocksAllowed 2000",
                            "Loaded 0 fuel types, 0 fuel subtypes, 0 fuelformulations",
                            "Loaded 0 fuel supply entries, 0 Nonroad fuel supply entries, maxEntriesPerFuel = 0",
                            "ZWOReadEnds: 1,ZWOBlockBegins: 0,ZWOBlockEnds: 0,ZWOWriteBegins: 0,ZWOWriteEnds: 0",
                            "ZWOActivityReadEnds: 1,ZWOActivityBlockBegins: 0,ZWOActivityBlockEnds: 0,"
                            "ZWOActivityWriteBegins: 0,ZWOActivityWriteEnds: 0",
                        });
  // Only the always-read files complain; optional tables and the activity file are silent.
  EXPECT_EQ(CountLinesStartingWith(run.console, "An error occurred"), 5) << run.console;
  // A worker file that is absent gets no "had N lines" summary at all, not one with a count of 0.
  EXPECT_EQ(CountLinesStartingWith(run.console, "ZUMEKWorker"), 0) << run.console;
  EXPECT_EQ(dir.Read(kOutput), "");
  EXPECT_EQ(dir.Read(kBaseRate), "");
  EXPECT_EQ(dir.Read(kActivity), "");
  // The event pending from the start and at least one sent at the end.
  const std::vector<std::string> lines = ConsoleLines(run.console);
  const auto done = std::find_if(lines.begin(), lines.end(),
                                 [](const std::string& l) { return l.rfind("Tallier done with ", 0) == 0; });
  ASSERT_NE(done, lines.end());
  // The prefix "Tallier done with " is 18 characters long, so the number starts there and stoi
  // stops at the text behind it. Changing the wording of that line means changing this offset too.
  EXPECT_GE(std::stoi(done->substr(18)), 2) << *done;
}

TEST(TallierRunTest, FullDetailWritesOneLinePerEmission) {
  WorkDir dir(TestName());
  WriteTables(dir);
  dir.Write("extmodules", "outputfulldetail\n");
  dir.Write("zumekworkeroutput",
            // Shares 0.5, 0.3, 0.2 of 10 and 2: (5, 1), (3, 0.6), (2, 0.4).
            WorkerLine{.county = "17031", .quant = "10", .rate = "2"}.Text() +
                // NULL sector is onroad; non-canonical numbers are written canonically.
                WorkerLine{.month = "+7", .day = "05", .sector = "\\N", .quant = "4", .rate = "1"}.Text() +
                // Sector 5 takes the nonroad list: 0.25 and 0.75 of 3 and 0.5.
                WorkerLine{.scc = "2270002003", .sector = "5", .hp = "75", .quant = "3", .rate = "0.5"}.Text() +
                // No supply list: a fuel block without emissions.
                WorkerLine{.county = "1"}.Text() +
                // 22 fields: counted as a line, but no fuel block.
                "1\t1\t2020\t7\t5\t8\t26\t26161\t261610\t0\t87\t1\t21\t30\t1\t2015\t4\t\\N\t0\t0\t0\t8\n");
  const RunResult run = dir.Run();
  ASSERT_EQ(run.status, 0) << run.console;
  const std::string countyPrefix = "0\t0\t2020\t7\t5\t8\t26\t17031\t261610\t0\t87\t1\t21\t30\t1\t2015\t4\t\t0\t0\t0\t";
  const std::string nonroadPrefix =
      "0\t0\t2020\t7\t5\t8\t26\t26161\t261610\t0\t87\t1\t21\t30\t1\t2015\t4\t2270002003\t0\t5\t75\t";
  // The second worker line lands on the default prefix because "+7", "05" and a NULL sector are
  // written as 7, 5 and 0. Its quantity 4 and rate 1 split into 2 and 0.5, then twice into 1 and
  // 0.25.
  EXPECT_EQ(dir.SortedLines(kDetail), Sorted({
                                           countyPrefix + "5e+00\t1e+00\t10\t1001",
                                           countyPrefix + "3e+00\t6e-01\t10\t1002",
                                           countyPrefix + "2e+00\t4e-01\t12\t1201",
                                           kDefaultPrefix + "2e+00\t5e-01\t10\t1001",
                                           kDefaultPrefix + "1e+00\t2.5e-01\t10\t1002",
                                           kDefaultPrefix + "1e+00\t2.5e-01\t12\t1201",
                                           nonroadPrefix + "7.5e-01\t1.25e-01\t20\t2001",
                                           nonroadPrefix + "2.25e+00\t3.75e-01\t20\t2002",
                                       }));
  // Input fuel blocks already stand in the worker output.
  EXPECT_EQ(dir.Read(kOutput), "");
  EXPECT_EQ(dir.Read(kBaseRate), "");
  // The four complete lines make four fuel blocks with 3 + 3 + 2 + 0 = 8 emissions. The line with
  // 22 fields is included in the 5 lines read but in neither of the later counts.
  ExpectConsoleHas(run, {"Needs module outputfulldetail", "needsDetailOutput true",
                         "Started writing detail output to:  newzumekworkeroutput_detail",
                         "ZUMEKWorkerOutput had 5 lines, parsed as 1 sets.", "Considered 4 FuelBlocks for writing.",
                         "Considered 8 ZWOEmissions for writing.", "Wrote 8 lines to the detail output file.",
                         "Wrote 0 lines to the output file."});
}

TEST(TallierRunTest, FuelSubTypeModeWritesOneLinePerSubType) {
  WorkDir dir(TestName());
  WriteTables(dir);
  // Extra fields name nothing; a NULL name is the empty module.
  dir.Write("extmodules", "FuelSubType\tignored\n\\N\n");
  // The line of county 1 has no supply list and so adds nothing, which leaves the two subtype
  // lines of the default line.
  dir.Write("zumekworkeroutput", WorkerLine{}.Text() + WorkerLine{.county = "1"}.Text());
  dir.Write("zumekworkeractivityoutput", ActivityLine{}.Text());
  const RunResult run = dir.Run();
  ASSERT_EQ(run.status, 0) << run.console;
  // 8 and 4 split 0.5, 0.25, 0.25: subtype 10 gets 4+2 and 2+1, subtype 12 gets 2 and 1.
  EXPECT_EQ(dir.SortedLines(kOutput),
            Sorted({kDefaultPrefix + "6e+00\t3e+00\t10", kDefaultPrefix + "2e+00\t1e+00\t12"}));
  // Activity 2: subtype 10 gets 1 + 0.5, subtype 12 gets 0.5.
  EXPECT_EQ(dir.SortedLines(kActivity),
            Sorted({kDefaultActivityPrefix + "1.5e+00\t10", kDefaultActivityPrefix + "5e-01\t12"}));
  EXPECT_EQ(dir.Read(kBaseRate), "");
  EXPECT_FALSE(dir.Exists(kDetail));
  // The NULL name is echoed as "Needs module " with its trailing space. The block limit is 1600
  // with this module, against 2000 in the runs without modules or with BRC_Rates alone.
  ExpectConsoleHas(run, {"Needs module FuelSubType", "Needs module ", "howManyBlocksAllowed 1600",
                         "needsDetailOutput false", "needsBaseRateCalculator false", "needsAirToxics false",
                         "needsHCSpeciation false", "needsNRHCSpeciation false", "needsNRAirToxics false",
                         "needsNRNonHAPTOG false", "Wrote 2 lines to the output file.",
                         "Wrote 2 lines to the activity output file."});
}

// Lines are read in one pass when every number is plain, and field by field
// otherwise; both readings give the same values. Each line below spells one
// number of the default line differently, so all give the default's lines;
// a number followed by other text is refused whole, as ever.
TEST(TallierRunTest, EverySpellingOfAWorkerOutputNumberReadsTheSame) {
  WorkDir dir(TestName());
  WriteTables(dir);
  dir.Write("extmodules", "FuelSubType\n");
  // The zero-padded hours differ in length, so that both short and very long digit strings are
  // tried. The rate followed by "x" and a NULL adds fields beyond the 23rd, which must be ignored,
  // and an empty scc has to give the same empty column as a NULL one.
  const std::vector<WorkerLine> workerLines = {
      {}, {.hour = "+8"}, {.hour = "08"}, {.hour = "000000000000000008"}, {.hour = "0000000000000000008"},
      {.link = "-0"}, {.link = "+0"}, {.quant = "+8"}, {.quant = "8.0"}, {.quant = "8e0"},
      {.quant = "80E-1"}, {.quant = "0.8e+1"}, {.quant = "0008"}, {.rate = "4.000"}, {.rate = "+4"},
      {.rate = "40e-01"}, {.rate = "4\tx\t\\N"}, {.scc = ""},
  };
  const std::vector<ActivityLine> activityLines = {
      {}, {.hour = "+8"}, {.hour = "0000000000000000008"}, {.activity = "+2"}, {.activity = "2.0"},
      {.activity = "20e-1"}, {.activity = "0.2E+1"}, {.activity = "002"}, {.activity = "2\t\\N"},
  };
  // These two lines hold the refused numbers. The link "0x" reads as 0, which is the default link,
  // so its output equals the default's. The rate "4x" reads as 0 while the quantity 8 still splits
  // into 6 and 2, hence the two expected lines with a rate of 0e+00.
  std::string worker = WorkerLine{.link = "0x"}.Text() + WorkerLine{.rate = "4x"}.Text();
  for (const WorkerLine& line : workerLines) worker += line.Text();
  std::string activity;
  for (const ActivityLine& line : activityLines) activity += line.Text();
  dir.Write("zumekworkeroutput", worker);
  dir.Write("zumekworkeractivityoutput", activity);
  const RunResult run = dir.Run();
  ASSERT_EQ(run.status, 0) << run.console;
  // 8 and 4 split 0.5, 0.25, 0.25: subtype 10 gets 4+2 and 2+1, subtype 12 gets
  // 2 and 1; activity 2 gives subtype 10 1 + 0.5 and subtype 12 0.5.
  std::vector<std::string> output = {kDefaultPrefix + "6e+00\t3e+00\t10", kDefaultPrefix + "2e+00\t1e+00\t12",
                                     kDefaultPrefix + "6e+00\t0e+00\t10", kDefaultPrefix + "2e+00\t0e+00\t12"};
  // Input lines with equal keys are not added together: each keeps its own pair of output lines.
  // The 18 spellings and the 2 refused numbers thus make 40 lines in the worker output.
  for (std::size_t i = 0; i < workerLines.size(); ++i) {
    output.push_back(kDefaultPrefix + "6e+00\t3e+00\t10");
    output.push_back(kDefaultPrefix + "2e+00\t1e+00\t12");
  }
  std::vector<std::string> activityOutput;
  for (std::size_t i = 0; i < activityLines.size(); ++i) {
    activityOutput.push_back(kDefaultActivityPrefix + "1.5e+00\t10");
    activityOutput.push_back(kDefaultActivityPrefix + "5e-01\t12");
  }
  EXPECT_EQ(dir.SortedLines(kOutput), Sorted(output));
  EXPECT_EQ(dir.SortedLines(kActivity), Sorted(activityOutput));
  EXPECT_EQ(CountLinesStartingWith(run.console, "Unable to convert"), 2) << run.console;
  ExpectConsoleHas(run, {"Unable to convert \"0x\" to an integer: invalid syntax",
                         "Unable to convert \"4x\" to a floating-point number: invalid syntax"});
}

TEST(TallierRunTest, BaseRateLinesWithBRCRates) {
  WorkDir dir(TestName());
  WriteTables(dir);
  dir.Write("extmodules", "BRC_Rates\n");
  dir.Write("zumekworkeroutput", WorkerLine{.scc = "2201001000"}.Text());
  const RunResult run = dir.Run();
  ASSERT_EQ(run.status, 0) << run.console;
  // Year, month, hour-day 85, zone, link, pollutant, process, source type, reg
  // class, fuel type, model year, road type, SCC, speed bin 0.
  const std::string prefix = "0\t0\t2020\t7\t85\t261610\t0\t87\t1\t21\t30\t1\t2015\t4\t2201001000\t0\t";
  // These lines carry neither subtype nor formulation, so the two shares of 0.25 give two
  // identical lines of 2 and 1. Both must be present: base rates are not summed within the run.
  EXPECT_EQ(dir.SortedLines(kBaseRate),
            Sorted({prefix + "4e+00\t2e+00", prefix + "2e+00\t1e+00", prefix + "2e+00\t1e+00"}));
  EXPECT_EQ(dir.Read(kOutput), "");
  ExpectConsoleHas(run, {"Wrote 3 lines to the base rate output file.", "howManyBlocksAllowed 2000"});
}

TEST(TallierRunTest, CarriageReturnsNullsShortAndUnterminatedLines) {
  WorkDir dir(TestName());
  WriteTables(dir);
  // The module name has to be recognised although a carriage return stands before the line feed;
  // otherwise there would be no detail file to compare.
  dir.Write("extmodules", "outputfulldetail\r\n");
  std::string crlf = WorkerLine{.scc = "A"}.Text();
  // Position size() - 1 is that of the line feed, so the carriage return lands just before it.
  crlf.insert(crlf.size() - 1, "\r");
  std::string unterminated = WorkerLine{.scc = "B"}.Text();
  unterminated.pop_back();
  dir.Write("zumekworkeroutput", crlf + "\r\n" + "\n" +
                                     // NULL numbers read as 0 silently: no supply list, no emissions.
                                     WorkerLine{.day = "\\N", .county = "\\N", .quant = "\\N"}.Text() +
                                     "short\tline\n" + unterminated);
  const RunResult run = dir.Run();
  ASSERT_EQ(run.status, 0) << run.console;
  const std::string prefixA = "0\t0\t2020\t7\t5\t8\t26\t26161\t261610\t0\t87\t1\t21\t30\t1\t2015\t4\tA\t0\t0\t0\t";
  const std::string prefixB = "0\t0\t2020\t7\t5\t8\t26\t26161\t261610\t0\t87\t1\t21\t30\t1\t2015\t4\tB\t0\t0\t0\t";
  EXPECT_EQ(dir.SortedLines(kDetail), Sorted({
                                           prefixA + "4e+00\t2e+00\t10\t1001",
                                           prefixA + "2e+00\t1e+00\t10\t1002",
                                           prefixA + "2e+00\t1e+00\t12\t1201",
                                           prefixB + "4e+00\t2e+00\t10\t1001",
                                           prefixB + "2e+00\t1e+00\t10\t1002",
                                           prefixB + "2e+00\t1e+00\t12\t1201",
                                       }));
  // Lines A and B, the NULL line and the short line count as 4; the bare "\r\n" and "\n" do not.
  // The short line makes no fuel block, which leaves 3, and the NULL line's block has no
  // emissions.
  ExpectConsoleHas(run, {"needsDetailOutput true", "ZUMEKWorkerOutput had 4 lines, parsed as 1 sets.",
                         "Considered 3 FuelBlocks for writing.",
                         "Lines with too few fields, ignored: 1 in zumekworkeroutput (23 needed), 0 in "
                         "zumekworkeractivityoutput (21 needed)."});
  // A NULL number reads as 0 without a complaint, whereas an empty field is refused as invalid
  // syntax.
  EXPECT_EQ(CountLinesStartingWith(run.console, "Unable to convert"), 0) << run.console;
}

// Misspelt module names and cut-off lines change nothing, silently: the user
// is told each name once and the count of skipped lines at the end.
TEST(TallierRunTest, UnknownModuleNamesAndShortLinesAreReported) {
  WorkDir dir(TestName());
  WriteTables(dir);
  // BRC_Rates in the second field of the third line is not taken as a module name; on a line of
  // its own it is a known one. The closing NULL names the empty module, which is not reported as
  // unknown, so two reports remain.
  dir.Write("extmodules", "outputfulldetail\nbaseRateCalculator\nNoSuchModule\tBRC_Rates\nBRC_Rates\n\\N\n");
  std::string cut = WorkerLine{}.Text();
  // Erasing from the last tab to the end drops the rate together with the line feed, so the
  // strings built from this one add their own line feed.
  cut.erase(cut.rfind('\t'));  // 22 fields
  std::string cutActivity = ActivityLine{}.Text();
  cutActivity.erase(cutActivity.rfind('\t'));  // 20 fields
  // The lines have 23, 22, 1 and 23 fields. The last one regains its 23rd field, an empty one,
  // through the added tab, so two lines are too short.
  dir.Write("zumekworkeroutput", WorkerLine{}.Text() + cut + "\n" + "1\n" + cut + "\t\n");
  dir.Write("zumekworkeractivityoutput", cutActivity + "\n" + ActivityLine{}.Text() + cutActivity + "\n");
  const RunResult run = dir.Run();
  ASSERT_EQ(run.status, 0) << run.console;
  ExpectConsoleHas(run, {
                            "Needs module baseRateCalculator",
                            "Unknown module name \"baseRateCalculator\" in extmodules: it has no effect "
                            "(names are case-sensitive: did you mean BaseRateCalculator?)",
                            "Needs module NoSuchModule",
                            "Unknown module name \"NoSuchModule\" in extmodules: it has no effect",
                            "needsBaseRateCalculator false",
                            // The last worker line has its 23 fields, the last one empty.
                            "Lines with too few fields, ignored: 2 in zumekworkeroutput (23 needed), 2 in "
                            "zumekworkeractivityoutput (21 needed).",
                        });
  EXPECT_EQ(CountLinesStartingWith(run.console, "Unknown module name"), 2) << run.console;
  // The two worker lines with all their fields give three detail lines each. An empty rate does
  // not disqualify a line.
  EXPECT_EQ(dir.Lines(kDetail).size(), 6u);
}

TEST(TallierRunTest, SixtyLinesMakeSetsOfTwentyFiveTwentyFiveAndTen) {
  WorkDir dir(TestName());
  WriteTables(dir);
  dir.Write("extmodules", "outputfulldetail\n");
  std::string lines;
  for (int link = 0; link < 60; ++link) {
    // The link number serves as a tag that is carried into the output, so the detail lines can be
    // traced back to the position of their input line.
    lines += WorkerLine{.link = std::to_string(link)}.Text();
    if (link % 7 == 0) lines += "\n";  // empty lines neither count nor end a set
  }
  dir.Write("zumekworkeroutput", lines);
  const RunResult run = dir.Run();
  ASSERT_EQ(run.status, 0) << run.console;
  ExpectConsoleHas(run, {"ZUMEKWorkerOutput had 60 lines, parsed as 3 sets.", "Considered 3 ZWOBlocks for writing.",
                         "Considered 60 FuelBlocks for writing.", "Wrote 180 lines to the detail output file.",
                         "ZWOReadEnds: 1,ZWOBlockBegins: 3,ZWOBlockEnds: 3,ZWOWriteBegins: 3,ZWOWriteEnds: 3"});
  // The writer keeps each block's lines together and in line order, so the
  // detail file's links run through the three sets one after another.
  std::vector<int> links;
  for (const std::string& line : dir.Lines(kDetail)) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Just the fields that end in a tab are collected, so the last column is left out. That is
    // enough, as the link is the tenth column, index 9.
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      fields.push_back(line.substr(start, tab - start));
    const int link = std::stoi(fields.at(9));
    // Each link has three detail lines, one per formulation. Equal neighbours collapse into one
    // entry, so the list has exactly 60 entries only if the three lines of each link stand
    // together; a link that was split up would appear twice.
    if (links.empty() || links.back() != link) links.push_back(link);
  }
  ASSERT_EQ(links.size(), 60u);
  std::vector<std::vector<int>> sets;
  for (std::size_t i = 0; i < links.size(); ++i) {
    // A new run starts wherever a link does not follow its predecessor by one. If the sets are
    // written as 0 to 24, 50 to 59 and 25 to 49, the runs are (0, 25), (50, 10) and (25, 25).
    if (i == 0 || links[i] != links[i - 1] + 1) sets.emplace_back();
    sets.back().push_back(links[i]);
  }
  std::set<std::pair<int, std::size_t>> firstAndSize;
  for (const auto& set : sets) firstAndSize.insert({set.front(), set.size()});
  // Sets that happen to be written in file order join into one longer run.
  const std::set<std::set<std::pair<int, std::size_t>>> possible = {
      {{0, 25}, {25, 25}, {50, 10}}, {{0, 50}, {50, 10}}, {{0, 25}, {25, 35}}, {{0, 60}}};
  // The set forgets the order in which the runs were found, so each of the possible orders of the
  // three sets matches one of the four listed outcomes.
  EXPECT_TRUE(possible.count(firstAndSize) == 1) << "runs of links do not match sets of 25, 25 and 10";
}

TEST(TallierRunTest, BadNumbersReadAsZeroWithAtMostTenComplaints) {
  WorkDir dir(TestName());
  WriteTables(dir);
  // Tabs only: 31 empty fields, every number empty.
  std::string tabs;
  for (int i = 0; i < 40; ++i) tabs += std::string(30, '\t') + "\n";
  dir.Write("zumekworkeroutput", tabs);
  const RunResult run = dir.Run();
  ASSERT_EQ(run.status, 0) << run.console;
  // Every line holds many empty numbers, so 40 lines offer far more than 10 complaints. The count
  // has to be exactly 10: the limit is reached and then kept.
  EXPECT_EQ(CountLinesStartingWith(run.console, "Unable to convert"), 10) << run.console;
  ExpectConsoleHas(run, {"Unable to convert \"\" to an integer: invalid syntax",
                         "ZUMEKWorkerOutput had 40 lines, parsed as 2 sets.", "Considered 40 FuelBlocks for writing.",
                         "Considered 0 ZWOEmissions for writing."});
  EXPECT_EQ(dir.Read(kOutput), "");
}

TEST(TallierRunTest, ComplaintsQuoteTheTextAndGiveTheReason) {
  WorkDir dir(TestName());
  WriteTables(dir);
  dir.Write("extmodules", "outputfulldetail\n");
  // The explicit length 2 keeps the NUL byte in the hour; built from the literal alone, the string
  // would end before it and hold a valid "8".
  dir.Write("zumekworkeroutput", WorkerLine{.hour = std::string("8\0", 2), .quant = "1e999", .rate = "x\"y"}.Text());
  const RunResult run = dir.Run();
  ASSERT_EQ(run.status, 0) << run.console;
  // Unprintable bytes and quotes are escaped in the message, so the refused text stays readable on
  // one console line. The three cases also separate the integer wording from the floating-point
  // one, and bad syntax from a number too large for a double.
  ExpectConsoleHas(run, {"Unable to convert \"8\\x00\" to an integer: invalid syntax",
                         "Unable to convert \"1e999\" to a floating-point number: value out of range",
                         "Unable to convert \"x\\\"y\" to a floating-point number: invalid syntax"});
  // Hour 0, quantity and rate 0.
  const std::string prefix = "0\t0\t2020\t7\t5\t0\t26\t26161\t261610\t0\t87\t1\t21\t30\t1\t2015\t4\t\t0\t0\t0\t";
  // The number out of range is written as 0, not as infinity, and the three lines still appear: a
  // refused number does not drop its line.
  EXPECT_EQ(dir.SortedLines(kDetail), Sorted({prefix + "0e+00\t0e+00\t10\t1001", prefix + "0e+00\t0e+00\t10\t1002",
                                              prefix + "0e+00\t0e+00\t12\t1201"}));
}

// Lines up to 64 KiB pass; a longer one is reported once with its number and
// skipped, and the lines after it are read as usual.
TEST(TallierRunTest, LongLinesPassAndOverlongOnesAreSkippedWithOneReportEach) {
  WorkDir dir(TestName());
  WriteTables(dir);
  dir.Write("extmodules", "outputfulldetail\n");
  // With its other fields this line stays below the limit of 65536 bytes, so it must come through
  // whole.
  const std::string longSCC(60000, 'S');
  dir.Write("zumekworkeroutput", WorkerLine{.scc = longSCC}.Text() +
                                     WorkerLine{.scc = std::string(10 * 1024 * 1024, 'S')}.Text() +
                                     std::string(10 * 1024 * 1024, '7') + "\n" + WorkerLine{}.Text());
  const RunResult run = dir.Run();
  ASSERT_EQ(run.status, 0) << run.console.substr(0, 4000);
  const std::string skipped =
      " of zumekworkeroutput: it is longer than 65536 bytes, which no line of a text input is; check that the file "
      "is the one meant.";
  ExpectConsoleHas(run, {"Skipped line 2" + skipped, "Skipped line 3" + skipped,
                         "ZUMEKWorkerOutput had 2 lines, parsed as 1 sets.", "Considered 2 FuelBlocks for writing.",
                         "Wrote 6 lines to the detail output file."});
  EXPECT_EQ(CountLinesStartingWith(run.console, "Skipped line "), 2) << run.console.substr(0, 4000);
  const std::string longPrefix =
      "0\t0\t2020\t7\t5\t8\t26\t26161\t261610\t0\t87\t1\t21\t30\t1\t2015\t4\t" + longSCC + "\t0\t0\t0\t";
  EXPECT_EQ(dir.SortedLines(kDetail),
            Sorted({kDefaultPrefix + "4e+00\t2e+00\t10\t1001", kDefaultPrefix + "2e+00\t1e+00\t10\t1002",
                    kDefaultPrefix + "2e+00\t1e+00\t12\t1201", longPrefix + "4e+00\t2e+00\t10\t1001",
                    longPrefix + "2e+00\t1e+00\t10\t1002", longPrefix + "2e+00\t1e+00\t12\t1201"}));
}

TEST(TallierRunTest, RandomBytesAndNulBytesEndNormally) {
  WorkDir dir(TestName());
  WriteTables(dir);
  dir.Write("extmodules", "outputfulldetail\n");
  // The C++ standard fixes the sequence of mt19937 for a given seed, and the remainder below is
  // taken directly instead of through a library distribution, so the same bytes arise on each
  // platform.
  std::mt19937 random(20240601);
  // Bytes biased towards tabs, line feeds, digits and NULs.
  const std::string alphabet = std::string("\t\t\t\n\r\0\\N0123456789.-+eE", 23) + "abc\xff\x80";
  std::string bytes;
  for (int i = 0; i < 300000; ++i) bytes += alphabet[random() % alphabet.size()];
  // The same noise serves as both worker files and as the supply table. How many lines it makes is
  // not worked out, so the checks are limited to a normal end, a single summary for each file and
  // the limit on complaints.
  dir.Write("zumekworkeroutput", bytes);
  dir.Write("zumekworkeractivityoutput", bytes);
  dir.Write("extfuelsupply", bytes);
  const RunResult run = dir.Run();
  ASSERT_EQ(run.status, 0) << run.console.substr(0, 4000);
  EXPECT_LE(CountLinesStartingWith(run.console, "Unable to convert"), 10);
  EXPECT_EQ(CountLinesStartingWith(run.console, "ZUMEKWorkerOutput had "), 1);
  EXPECT_EQ(CountLinesStartingWith(run.console, "ZUMEKWorkerActivityOutput had "), 1);
  EXPECT_EQ(CountLinesStartingWith(run.console, "tallier took this amount of time: "), 1);
}

TEST(TallierRunTest, OutputThatCannotBeCreatedStopsTheRun) {
  WorkDir dir(TestName());
  WriteTables(dir);
  // A directory under an output's name cannot be opened for writing as a file, which makes
  // creating that output fail.
  std::filesystem::create_directory(dir.Path() / kBaseRate);
  const RunResult run = dir.Run();
  EXPECT_NE(run.status, 0);
  // Windows' C runtime refuses to open a directory for writing as access denied.
#if defined(_WIN32)
  ExpectConsoleHas(run, {"Unable to create the file newbaserateoutput: Permission denied"});
#else
  ExpectConsoleHas(run, {"Unable to create the file newbaserateoutput: Is a directory"});
#endif
  // The run has to stop early, before it reports that reading and writing have come to their end.
  EXPECT_EQ(CountLinesStartingWith(run.console, "End conditions detected."), 0);
}

TEST(TallierRunTest, FailedWriteStopsTheRunWithNonZeroStatus) {
  // On Linux, /dev/full can be opened like a file, but writing to it fails with "No space left on
  // device".
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  WorkDir dir(TestName());
  WriteTables(dir);
  dir.Write("extmodules", "outputfulldetail\n");
  dir.Write("zumekworkeroutput", WorkerLine{}.Text());
  for (const char* output : {kOutput, kDetail}) dir.Write(output, "previous\n");
  // The link stands under the temporary name of the detail output, so opening it succeeds and the
  // failure comes only with writing. This depends on the run using that exact name and opening
  // what already stands there.
  std::filesystem::create_symlink("/dev/full", dir.Path() / (std::string(kDetail) + ".tmp"));
  const RunResult run = dir.Run();
  EXPECT_NE(run.status, 0);
  ExpectConsoleHas(run, {"Unable to write the file newzumekworkeroutput_detail.tmp: No space left on device"});
  EXPECT_EQ(CountLinesStartingWith(run.console, "Tallier done with "), 0);
  // No output is replaced before every one is complete.
  for (const char* output : {kOutput, kDetail}) EXPECT_EQ(dir.Read(output), "previous\n") << output;
  // This output had no earlier version, so it must not appear at all after the failure.
  EXPECT_FALSE(dir.Exists(kBaseRate));
}

// The outputs a run creates; a run that stops at once must create none.
const char* const kOutputs[] = {kOutput, kDetail, kBaseRate, kActivity};

TEST(TallierRunTest, AnotherRunInTheDirectoryStopsThisOneAtOnce) {
  WorkDir dir(TestName());
  WriteTables(dir);
  dir.Write("extmodules", "outputfulldetail\n");
  dir.Write("zumekworkeroutput", WorkerLine{}.Text());
  // The test itself plays the other run by holding the lock while the program is started. The
  // object has to stay in scope until dir.Run() has returned.
  common::FileLock otherRun;
  std::string error;
  // Without the lock the program would run normally and the checks below would fail for a
  // misleading reason, so the test ends here if the lock cannot be taken.
  ASSERT_EQ(otherRun.TryLock(dir.Path() / "tallier.lock", &error), common::FileLock::Result::kLocked)
      << error;
  const RunResult run = dir.Run();
  EXPECT_EQ(run.status, 1);
  ExpectConsoleHas(run, {"Another tallier run is working in this directory (it holds tallier.lock); "
                         "stopping without touching any file."});
  for (const char* output : kOutputs) EXPECT_FALSE(dir.Exists(output)) << output;
}

TEST(TallierRunTest, LockFileOfAnEndedRunDoesNotStopTheNext) {
  WorkDir dir(TestName());
  WriteTables(dir);
  dir.Write("zumekworkeroutput", WorkerLine{}.Text());
  dir.Write("tallier.lock", "left by an earlier run\n");
  // The first pass meets the lock file written above, the second whatever the first run left. What
  // counts is whether a running process holds the lock, not whether the file exists.
  for (int run = 0; run < 2; ++run) {
    const RunResult result = dir.Run();
    ASSERT_EQ(result.status, 0) << result.console;
    EXPECT_EQ(dir.Read(kOutput), "");
  }
}

// Too little address space for the threads' stacks: one line and status 1,
// not an abort. The sanitizers reserve far more address space than any such
// limit, so this runs in the plain build only.
TEST(TallierRunTest, ThreadThatCannotStartStopsTheRunWithOneLine) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "address-space limits do not apply under the sanitizers";
#elif defined(_WIN32)
  GTEST_SKIP() << "the address-space limit is set through a POSIX shell's ulimit";
#endif
  WorkDir dir(TestName());
  WriteTables(dir);
  dir.Write("zumekworkeroutput", WorkerLine{}.Text());
  // Both limits are in KiB: a stack of 1 GiB and an address space of 3 GiB. On Linux a new
  // thread's default stack takes its size from the stack limit, so a few threads are enough to use
  // up the address space and the next one cannot start.
  const RunResult run = dir.RunLimited("ulimit -s 1048576 && ulimit -v 3145728");
  EXPECT_EQ(run.status, 1) << run.console;
  EXPECT_EQ(CountLinesStartingWith(run.console, "tallier stopped: "), 1) << run.console;
  ExpectConsoleHas(run, {"tallier stopped: cannot start a thread: Resource temporarily unavailable"});
  // "terminate called" is what the GNU C++ library prints when an exception goes uncaught, so its
  // absence shows that the failure was handled.
  EXPECT_EQ(run.console.find("terminate called"), std::string::npos) << run.console;
}

// Seeded random mutations of a whole working directory: the worker output,
// the activity output and the fuel tables, starting from lines whose
// identifiers already stand at the 64-bit limits. Every run must end normally,
// read exactly the non-empty lines and, in the sanitizer builds, show no
// undefined behaviour, data race or bad memory access.
TEST(TallierRunTest, MutatedWorkingDirectoriesRunCleanly) {
  constexpr int kRuns = 24;
  const std::string kMax = "9223372036854775807";
  const std::string kMin = "-9223372036854775808";
  // The extreme values are paired so that arithmetic on them leaves the 64-bit range: the smallest
  // year less a model year of 1 no longer fits. The last line does the same for floating point,
  // with a quantity near the largest double and a negative zero.
  const std::string workerSeed =
      WorkerLine{}.Text() + WorkerLine{.pollutant = kMax, .process = kMax}.Text() +
      WorkerLine{.day = kMax, .hour = kMin}.Text() + WorkerLine{.year = kMin, .modelYear = "1"}.Text() +
      WorkerLine{.modelYear = kMin, .sector = "5"}.Text() + WorkerLine{.quant = "1e308", .rate = "-0"}.Text();
  const std::string activitySeed = ActivityLine{}.Text() +
                                   ActivityLine{.day = kMax, .hour = kMax}.Text() +
                                   ActivityLine{.year = kMax, .modelYear = kMin}.Text();
  const char* const moduleLists[] = {"", "outputfulldetail\n", "outputfulldetail\nFuelSubType\n",
                                     "FuelSubType\nBRC_Rates\n"};
  // A single mutator serves the whole loop, so adding or reordering calls on it is likely to
  // change the inputs of the runs that follow.
  Mutator mutator(20261215);
  WorkDir dir(TestName());
  for (int i = 0; i < kRuns; ++i) {
    // All iterations share one directory. Removing the outputs first makes each run start without
    // those of the run before it.
    for (const char* output : kOutputs) std::filesystem::remove(dir.Path() / output);
    // The previous iteration replaced two of these tables with mutated text. Writing them afresh
    // keeps mutations from piling up, and the two Read calls below then get the original tables.
    WriteTables(dir);
    dir.Write("extmodules", moduleLists[mutator.Below(std::size(moduleLists))]);
    const std::string worker = mutator.Mutate(workerSeed);
    const std::string activity = mutator.Mutate(activitySeed);
    dir.Write("zumekworkeroutput", worker);
    dir.Write("zumekworkeractivityoutput", activity);
    dir.Write("extfuelsupply", mutator.Mutate(dir.Read("extfuelsupply")));
    dir.Write("extagecategory", mutator.Mutate(dir.Read("extagecategory")));

    const RunResult run = dir.Run();
    // The run number tells which iteration failed, and the console text is cut to 4000 bytes so
    // that mutated input echoed there does not flood the report.
    const std::string context = "run " + std::to_string(i) + ":\n" + run.console.substr(0, 4000);
    ASSERT_EQ(run.status, 0) << context;
    // "runtime error" is the wording of the undefined-behaviour sanitizer, so this check has an
    // effect only in a build with that sanitizer.
    EXPECT_EQ(run.console.find("runtime error"), std::string::npos) << context;
    EXPECT_LE(CountLinesStartingWith(run.console, "Unable to convert"), 10) << context;
    EXPECT_EQ(CountLinesStartingWith(run.console, "tallier took this amount of time: "), 1) << context;
    const std::vector<std::string> console = ConsoleLines(run.console);
    // The expected count comes from the mutated text itself. Adding 24 before dividing by 25
    // rounds up to whole sets: 0 lines give 0 sets, 25 give 1 and 26 give 2.
    EXPECT_TRUE(HasLine(console, "ZUMEKWorkerOutput had " + std::to_string(ExpectedLines(worker).size()) +
                                     " lines, parsed as " +
                                     std::to_string((ExpectedLines(worker).size() + 24) / 25) + " sets."))
        << context;
    EXPECT_TRUE(HasLine(console, "ZUMEKWorkerActivityOutput had " +
                                     std::to_string(ExpectedLines(activity).size()) + " lines, parsed as " +
                                     std::to_string((ExpectedLines(activity).size() + 24) / 25) + " sets."))
        << context;
  }
}

}  // namespace
}  // namespace tallier_testing
