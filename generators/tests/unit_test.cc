// Tests of the generator's pieces that need no server.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "generators/configuration/configuration.h"
#include "generators/globalevents/globalevents.h"
#include "generators/ratewright/module_dispatch.h"
#include "generators/sourcetypephysics/physics_mapping.h"
#include "generators/sqlutility/tempfiles/temp_files.h"
#include "generators/sqlutility/writeoutput/writeoutput.h"

namespace {

TEST(PortFromFileContent, StripsAByteOrderMarkLineFeedsThenWhiteSpace) {
  // The mark counts only at the very start: after a leading blank it stays in the result, as the
  // last case shows. Blanks inside the text stay too. The literals are split after the mark
  // because a hex escape takes in every hex digit that follows, so "\xBF3307" would be read as a
  // single escape.
  const struct {
    const char* content;
    const char* port;
  } cases[] = {
      {"3307", "3307"},
      {"3307\n", "3307"},
      {"3307\r\n", "3307"},
      {"\n\n 3307\t\n", "3307"},
      {"  3307  ", "3307"},
      {"", ""},
      {"33 07\n", "33 07"},
      // An editor's UTF-8 byte-order mark is invisible to the user.
      {"\xEF\xBB\xBF" "3307\r\n", "3307"},
      {"\xEF\xBB\xBF" "\n 3307 \n", "3307"},
      {" \xEF\xBB\xBF" "3307", "\xEF\xBB\xBF" "3307"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(configuration::PortFromFileContent(c.content), c.port) << '"' << c.content << '"';
  }
}

TEST(ReadPortFile, ReadsASmallFileAndRefusesUnreadableOrHugeOnes) {
  // The random number keeps test runs that share the temporary directory from removing each
  // other's files.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("ratewright-port-file-" + std::to_string(std::random_device()()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "a-directory");
  const auto write = [&dir](const char* name, const std::string& content) {
    // The stream is a temporary that closes at the end of this statement, so the content is on
    // file before the path is returned.
    std::ofstream(dir / name, std::ios::binary) << content;
    return dir / name;
  };
  using Outcome = configuration::PortFile::Outcome;
  struct Case {
    std::filesystem::path file;
    Outcome outcome;
    std::string port_or_error;  // the port, or a part of the error text
  };
  // The bound itself is still accepted. With the 256 bytes named in the error text, "at-bound" is
  // 4 digits and 252 blanks, which are trimmed away, and "over-bound" has one blank more, 257
  // bytes in all. The size is judged before trimming, as both would trim to 3307.
  std::vector<Case> cases = {
      {write("port", "3307\r\n"), Outcome::kRead, "3307"},
      {write("at-bound", "3307" + std::string(configuration::kMaxPortFileBytes - 4, ' ')),
       Outcome::kRead, "3307"},
      {write("over-bound", "3307" + std::string(configuration::kMaxPortFileBytes - 3, ' ')),
       Outcome::kTooLarge, "holds more than 256 bytes"},
      {write("huge", std::string(1 << 20, '7')), Outcome::kTooLarge, "huge holds more than"},
      {dir / "no-such-file", Outcome::kUnreadable, "no-such-file: No such file or directory"},
#if defined(_WIN32)
      // Windows refuses to open a directory as a file; POSIX opens it and fails the read.
      {dir / "a-directory", Outcome::kUnreadable, "a-directory: Permission denied"},
#else
      {dir / "a-directory", Outcome::kUnreadable, "a-directory: Is a directory"},
#endif
  };
#if !defined(_WIN32)
  // This device never reaches an end of file, so the case passes only if reading stops by itself
  // once the bound is exceeded.
  cases.push_back({"/dev/zero", Outcome::kTooLarge, "/dev/zero holds more than"});
#endif
  for (const auto& c : cases) {
    const configuration::PortFile result = configuration::ReadPortFile(c.file);
    EXPECT_EQ(result.outcome, c.outcome) << c.file;
    if (c.outcome == Outcome::kRead) {
      EXPECT_EQ(result.port, c.port_or_error) << c.file;
    } else {
      EXPECT_NE(result.error.find(c.port_or_error), std::string::npos) << result.error;
      // A short message shows that the refused content, up to 1048576 digits in "huge", is not
      // copied into the error.
      EXPECT_LT(result.error.size(), 200u) << c.file;
    }
  }
  std::filesystem::remove_all(dir);
}

// The number of pieces is the number of commas plus one, so empty pieces keep their place: the
// three commas of the first case give four pieces, the third of them empty. An empty text
// therefore gives one empty piece, not none. Only the ends of a piece are trimmed, so "a b" keeps
// its blank.
TEST(SplitParameters, SplitsAtEveryCommaAndTrims) {
  const struct {
    const char* raw;
    std::vector<std::string> pieces;
  } cases[] = {
      {" p , q ,,r", {"p", "q", "", "r"}},
      {"parameters", {"parameters"}},
      {"", {""}},
      {",", {"", ""}},
      {"\ta b\t", {"a b"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(configuration::SplitParameters(c.raw), c.pieces) << '"' << c.raw << '"';
  }
}

// The path stands in a quoted SQL string, where a backslash would start an escape and a single
// quote would end the string; hence backslashes become slashes and quotes are doubled. The column
// list is taken as it is, so the leading blank of " a,b" appears after the bracket.
TEST(LoadStatement, IsTheBulkLoadOfTheFileIntoTheTable) {
  const struct {
    const char* file;
    const char* table;
    const char* columns;
    const char* sql;
  } cases[] = {
      {"/w/run/genRatesOpModeDistribution3", "genRatesOpModeDistribution", " a,b",
       "load data infile '/w/run/genRatesOpModeDistribution3' ignore into table "
       "genRatesOpModeDistribution ( a,b)"},
      {"C:\\zumek\\baseRate_1_2020_temp2", "baseRate_1_2020", "x, y",
       "load data infile 'C:/zumek/baseRate_1_2020_temp2' ignore into table baseRate_1_2020 (x, y)"},
      {"/w/it's/f", "t", "c", "load data infile '/w/it''s/f' ignore into table t (c)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sqlutility::LoadStatement(c.file, c.table, c.columns), c.sql);
  }
}

// The program's side of writers that start no thread: it counts what they
// report; they must need no database and end no run.
class CountingSink : public sqlutility::Sink {
 public:
  // The failure is recorded but does not throw, so the caller goes on with a null pool.
  std::unique_ptr<sqlclient::Pool> OpenDatabase() override {
    ADD_FAILURE() << "writers without threads opened a database";
    return nullptr;
  }
  void StatementQueued() override { ++queued; }
  void StatementDone() override { ++done; }
  void PrintLine(std::string_view) override {}

  // Plain integers without a lock, so the tests that read them queue from one thread only.
  int queued = 0;
  int done = 0;

 protected:
  // Returns to the caller instead of ending the process, so the test goes on after the recorded
  // failure.
  void EndRun(Ending, std::string_view text) override {
    ADD_FAILURE() << "the run was ended: " << text;
  }
};

TEST(SqlWriters, NextFileNumberCountsUpFromTwoAcrossThreads) {
  CountingSink sink;
  sqlutility::SqlWriters writers(sink);
  EXPECT_EQ(writers.NextFileNumber(), "_temp2");
  // Sized before the threads start, because each thread holds a reference to its own element and a
  // growing vector would move them. The elements are read only after every join.
  std::vector<std::string> names(8);
  std::vector<std::thread> threads;
  for (auto& name : names) {
    threads.emplace_back([&name, &writers] { name = writers.NextFileNumber(); });
  }
  for (auto& thread : threads) thread.join();
  // The threads take numbers in no fixed order, so the names are sorted before comparing. The
  // order is that of text: "_temp10" comes before "_temp3" because "1" is less than "3".
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"_temp10", "_temp3", "_temp4", "_temp5", "_temp6",
                                             "_temp7", "_temp8", "_temp9"}));
  // Each writer set counts for itself.
  sqlutility::SqlWriters others(sink);
  EXPECT_EQ(others.NextFileNumber(), "_temp2");
}

TEST(SqlWriters, PutCountsEachStatementQueued) {
  CountingSink sink;
  {
    sqlutility::SqlWriters writers(sink, 4);
    writers.Put("select 1");
    writers.Put("select 2");
    // A final statement is kept apart from the queue and is not reported as queued, so the count
    // stays at 2 after three statements. The block ends the writers before the count of finished
    // statements is checked, while the sink still lives.
    writers.AddFinalSql("select 3");
    EXPECT_EQ(sink.queued, 2);
  }
  // Stopped without threads: nothing was executed.
  EXPECT_EQ(sink.done, 0);
}

TEST(PhysicsMapping, LastRowOfATypeWinsAndTheRemappingKeepsDistinctMovingRows) {
  using sourcetypephysics::PhysicsMappingDetail;
  sourcetypephysics::PhysicsMapping mapping;
  // real, temporary, offset, regulatory class: the rows as the query orders them.
  const struct {
    std::int64_t real, temp, offset, reg_class;
  } rows[] = {
      {21, 2110, 1000, 41}, {21, 2110, 1000, 42},  // one move for two classes
      {22, 2210, 1000, 41}, {22, 2210, 3000, 41},  // a later offset of the same type
      {61, 61, 500, 41},                           // a type standing for itself moves nothing
      {5110, 5120, 2000, 41},
  };
  for (const auto& r : rows) {
    PhysicsMappingDetail detail;
    detail.real_source_type_id = r.real;
    detail.temp_source_type_id = r.temp;
    detail.op_mode_id_offset = r.offset;
    detail.reg_class_id = r.reg_class;
    mapping.Add(detail);
  }
  ASSERT_EQ(mapping.details.size(), 6u);
  // Both rows for 2110 are kept in details, but a lookup gives the one added last, here class 42;
  // likewise 2210 gives offset 3000, not 1000. The two lookups are separate: 21 is known only as a
  // real type and 2110 only as a temporary one, so the crossed searches give null.
  EXPECT_EQ(mapping.FindByTemp(2110)->reg_class_id, 42);
  EXPECT_EQ(mapping.FindByTemp(2210)->op_mode_id_offset, 3000);
  EXPECT_EQ(mapping.FindByReal(61)->temp_source_type_id, 61);
  EXPECT_EQ(mapping.FindByReal(5110)->temp_source_type_id, 5120);
  EXPECT_EQ(mapping.FindByTemp(21), nullptr);
  EXPECT_EQ(mapping.FindByReal(2110), nullptr);

  // Six rows become four: 61 to 61 is dropped, and the two rows for 21 differ only in regulatory
  // class and merge into one. The rows for 22 both stay because their offsets differ. The order of
  // the input is kept.
  const sourcetypephysics::PhysicsMapping moves = sourcetypephysics::RemappingRows(mapping);
  const struct {
    std::int64_t real, temp, offset;
  } expected[] = {{21, 2110, 1000}, {22, 2210, 1000}, {22, 2210, 3000}, {5110, 5120, 2000}};
  // Fatal on purpose, as the loop below indexes details by the expected count.
  ASSERT_EQ(moves.details.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(moves.details[i].real_source_type_id, expected[i].real) << i;
    EXPECT_EQ(moves.details[i].temp_source_type_id, expected[i].temp) << i;
    EXPECT_EQ(moves.details[i].op_mode_id_offset, expected[i].offset) << i;
  }
  EXPECT_EQ(moves.FindByTemp(2210)->op_mode_id_offset, 3000);
  EXPECT_EQ(moves.FindByTemp(61), nullptr);
  EXPECT_EQ(moves.FindByReal(61), nullptr);
}

TEST(EventBoard, StartsWithOneEventAndNothingOutstanding) {
  globalevents::EventBoard board;
  EXPECT_TRUE(board.IsDone());
  EXPECT_EQ(board.PendingEvents(), 1);
  // Does not block, because a new board already holds one event. The tests below make this call
  // first to use that event up, so that PendingEvents() then shows only what their own steps send.
  board.WaitForEvent();
  EXPECT_EQ(board.PendingEvents(), 0);
  EXPECT_EQ(board.CountsText(),
            "GeneratorBusyCount: 0\nPendingSqlCount: 0, TotalSqlCount: 0, MaxPendingSqlCount: 0\n");
}

TEST(EventBoard, LastDecrementOfEitherCounterSendsOneEvent) {
  globalevents::EventBoard board;
  board.WaitForEvent();
  board.GeneratorStarting();
  // Pending goes 1, 2, 1, 2 through these four calls. Three starts make the total 3, while the
  // most pending at one time is 2.
  board.SqlStarting();
  board.SqlStarting();
  board.SqlDone();
  board.SqlStarting();
  // The module ends with statements still pending: no event yet.
  board.GeneratorDone();
  EXPECT_FALSE(board.IsDone());
  // Pending falls from 2 to 1, which sends nothing; the next call brings it to 0 with no module
  // busy and sends the single event.
  board.SqlDone();
  EXPECT_FALSE(board.IsDone());
  EXPECT_EQ(board.PendingEvents(), 0);
  board.SqlDone();
  EXPECT_TRUE(board.IsDone());
  EXPECT_EQ(board.PendingEvents(), 1);
  const globalevents::CounterValues counts = board.Counts();
  EXPECT_EQ(counts.generator_busy, 0);
  EXPECT_EQ(counts.pending_sql, 0);
  EXPECT_EQ(counts.total_sql, 3);
  EXPECT_EQ(counts.max_pending_sql, 2);
}

TEST(EventBoard, GeneratorDoneSendsWhenNoStatementIsPending) {
  globalevents::EventBoard board;
  board.WaitForEvent();
  // Modules are counted, not flagged: the first GeneratorDone() takes the count from 2 to 1 and
  // sends nothing, the second takes it to 0 and sends the event.
  board.GeneratorStarting();
  board.GeneratorStarting();
  board.GeneratorDone();
  EXPECT_EQ(board.PendingEvents(), 0);
  board.GeneratorDone();
  EXPECT_EQ(board.PendingEvents(), 1);
}

TEST(EventBoard, MainThreadWaitsUntilTheLastDecrement) {
  globalevents::EventBoard board;
  board.WaitForEvent();
  // Counted before the thread starts; otherwise the loop below could find the board done before
  // the module had begun.
  board.GeneratorStarting();
  std::thread module([&board] {
    // The statement starts and ends while the module is still counted as busy, so the board cannot
    // look done until GeneratorDone().
    board.SqlStarting();
    board.SqlDone();
    board.GeneratorDone();
  });
  // The loop of the driver: every wake-up counts, the counters decide.
  int events = 0;
  while (!board.IsDone()) {
    board.WaitForEvent();
    ++events;
  }
  module.join();
  // No event is waited for if the thread finishes before the first IsDone() check, and one if the
  // loop gets there earlier. A second would mean that SqlDone() had sent an event while the module
  // was busy.
  EXPECT_LE(events, 1);
  EXPECT_TRUE(board.IsDone());
}

}  // namespace
