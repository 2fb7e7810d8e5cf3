// The program end to end against the test server: every test works on its
// own databases (prefix cxr_<test>) in its own working directory.

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <cctype>
#include <fstream>
#include <chrono>
#include <future>
#include <cstdio>
#include <csignal>
#include <map>
#include <thread>

#include "common/sqlclient/silent_listener.h"
#include "common/sqlclient/test_server.h"
#include "common/utf8_path.h"
#include "common/version.h"
#include "confluxer/tests/test_support.h"

namespace confluxer_test {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::string>;

// Gives a test its own server connection and an empty working directory, and runs the real program
// as a separate process. Tests prepare databases through db_, call Run, then compare the exit
// status, the console, the log files under log/ and the rows on the server. Over these tests
// status 0 means that the sources were merged, 3 that some source is missing, 1 that an error or a
// signal ended the run, and 2 that the options were refused.
class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Opened anew for each test, so session state such as a lock cannot carry over from one test
    // to the next.
    db_ = std::make_unique<sqlclient::Connection>(
        sqlclient::Connection::Open(sqlclient::TestServerEndpoint()));
    // Named after the running test, which keeps the log directories of different tests apart.
    work_ = std::make_unique<TempDir>(
        ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }

  // Runs the program in the working directory with the server's credentials
  // followed by `args`.
  RunResult Run(const std::vector<std::string>& args) {
    // ServerArgs holds option and value pairs; later tests pick the user at index 1, the password
    // at 3 and the port at 5.
    std::vector<std::string> all = ServerArgs();
    all.insert(all.end(), args.begin(), args.end());
    return RunConfluxer(work_->path(), all);
  }

  // The log of the run as a whole, named after the grouped database.
  std::string RunLog(const std::string& grouped) {
    return ReadFile(work_->path() / "log" / ("BASE_" + grouped + ".log"));
  }
  // The log of one further source. The base source has none, because it is not concatenated to
  // anything.
  std::string SourceLog(const std::string& source) {
    return ReadFile(work_->path() / "log" / ("CONCAT_" + source + ".log"));
  }
  // Rows come back sorted as text with their columns joined by '|', so expected lists have to be
  // in text order too: "10|second" stands before "9|cxrf_d.zrs".
  Rows Select(const std::string& sql) { return SortedRows(*db_, sql); }

  // Every file of `database`'s directory, name and bytes (after the server
  // has written what it holds), then per table its creation statement and
  // extended checksum.
  Rows SourceFingerprint(const std::string& database) {
    // Without the flush, index blocks or row counts still held in memory could make two
    // fingerprints differ although no statement changed the table.
    db_->Execute("FLUSH TABLES");
    std::string directory;
    // Works out the server's directory name independently of the program's own mapping: '-'
    // becomes "@002d". The casts to unsigned char matter, since isalnum is undefined for negative
    // values.
    for (const char c : database) {
      const bool kept = std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
      char code[8];
      std::snprintf(code, sizeof code, "@%04x", static_cast<unsigned char>(c));
      directory += kept ? std::string(1, c) : std::string(code);
    }
    Rows fingerprint;
    for (const auto& entry : fs::directory_iterator(sqlclient::TestServerDataDir() / directory)) {
      fingerprint.push_back(entry.path().filename().string() + ":" + ReadFile(entry.path()));
    }
    // A directory iterator gives no fixed order, so the file entries are sorted before two
    // fingerprints can be compared.
    std::sort(fingerprint.begin(), fingerprint.end());
    for (const std::string& table : Select("SHOW TABLES FROM `" + database + "`")) {
      // The name is put between back-quotes unchanged, so this works for names that contain no
      // back-quote themselves.
      const std::string name = "`" + database + "`.`" + table + "`";
      for (const std::string& row : Select("SHOW CREATE TABLE " + name)) fingerprint.push_back(row);
      // EXTENDED makes the server read the rows instead of returning a checksum stored with the
      // table.
      for (const std::string& row : Select("CHECKSUM TABLE " + name + " EXTENDED")) {
        fingerprint.push_back(row);
      }
    }
    return fingerprint;
  }

  // The test's own connection, apart from those the program opens, so it can look at the server
  // while the program is running.
  std::unique_ptr<sqlclient::Connection> db_;
  std::unique_ptr<TempDir> work_;
};

// Callers usually put the space that follows the time stamp in front of a message and a line break
// behind it, which pins both ends of the logged line.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// True when `text` is `prefix`, a local date and time such as
// "2024/01/31 13:05:09" (with ".000123" when `microseconds`), a space and
// then `rest`.
bool IsStamped(const std::string& text, const std::string& prefix, bool microseconds,
               const std::string& rest) {
  // In the pattern a 9 stands for any digit and other characters for themselves, so `prefix` must
  // not contain a literal 9. Without a prefix and microseconds the pattern is 19 characters of
  // date and time plus a space, 20 in all.
  const std::string pattern =
      prefix + "9999/99/99 99:99:99" + (microseconds ? ".999999" : "") + " ";
  // Keeps the loop below from reading past the end of a text shorter than the stamp.
  if (text.size() < pattern.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const bool ok = pattern[i] == '9' ? std::isdigit(static_cast<unsigned char>(text[i])) != 0
                                      : text[i] == pattern[i];
    if (!ok) return false;
  }
  // Compares the whole remainder, so trailing text or a missing line break fails the check.
  return text.substr(pattern.size()) == rest;
}

// The lines of `text`, each without its line break; no line after a final
// line break.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    // Without a further line break `end` is npos, and the huge count makes substr run to the end
    // of the text. "a\n\nb" gives "a", "" and "b", while "a\n" gives just "a".
    lines.push_back(text.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// The console report's last line for grouped database `g` run in `workdir`.
std::string LogsLine(const fs::path& workdir, const std::string& g) {
  // canonical resolves symbolic links, as a temporary directory may be reached through one, and it
  // requires `workdir` to exist.
  return "logs: " + common::Utf8FromPath(fs::canonical(workdir) / "log" / ("BASE_" + g + ".log")) +
         ", and CONCAT_<source>.log there for each further source";
}

// The main path with three sources. The base is the first name in sorted order, not the first one
// given, and the others are numbered from 2 in that same order.
TEST_F(RunTest, ThreeSourcesNamedOutOfOrder) {
  CreateOutputDatabase(*db_, "cxr3_beta", 7);
  CreateOutputDatabase(*db_, "cxr3_alpha", 1);
  CreateOutputDatabase(*db_, "cxr3_gamma", 1);
  // The other sources lack this row, so it shows that tables without run numbers are merged too:
  // types 1 and 2 are skipped as duplicates and 3 is added.
  db_->Execute("INSERT INTO cxr3_beta.activitytype VALUES (3, 'hotelling')");
  // A database left from an earlier run would add a message about dropping it and break the exact
  // console check below.
  db_->Execute("DROP DATABASE IF EXISTS cxr3_alpha_grouped");

  std::map<std::string, Rows> before;
  for (const char* source : {"cxr3_alpha", "cxr3_beta", "cxr3_gamma"}) {
    before[source] = SourceFingerprint(source);
  }

  // A comma and a space both separate names within the one -dbs value.
  const RunResult run = Run({"-dbs", "cxr3_gamma,cxr3_alpha cxr3_beta"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  // Messages go to standard error, so standard output stays empty on success.
  EXPECT_EQ(run.out, "");
  const std::vector<std::string> console = {
      "grouped_name argument was not supplied, so defaulting to cxr3_alpha_grouped",
      "grouped database cxr3_alpha_grouped: 3 of 3 sources merged",
      LogsLine(work_->path(), "cxr3_alpha_grouped")};
  const std::vector<std::string> lines = Lines(run.err);
  // The count is asserted first, because the loop indexes `lines` by the positions of `console`.
  ASSERT_EQ(lines.size(), console.size()) << run.err;
  for (std::size_t i = 0; i < console.size(); ++i) {
    EXPECT_TRUE(IsStamped(lines[i], "", false, console[i])) << lines[i];
  }

  const std::string g = "cxr3_alpha_grouped";
  // Base alpha keeps run 1, beta gets 2 (rewritten from 7), gamma 3.
  EXPECT_EQ(Select("SELECT * FROM " + g + ".zumekrun"),
            (Rows{"1|cxr3_alpha.zrs", "2|cxr3_beta.zrs", "3|cxr3_gamma.zrs"}));
  // CONCAT makes the server turn the number into text, so the expected values do not depend on how
  // the client formats it.
  EXPECT_EQ(Select("SELECT ZUMEKRunID, yearID, pollutantID, CONCAT(emissionQuant) FROM " + g +
                   ".zumekoutput"),
            (Rows{"1|2020|1|1.5", "1|2020|2|2.5", "2|2020|1|1.5", "2|2020|2|2.5", "3|2020|1|1.5",
                  "3|2020|2|2.5"}));
  EXPECT_EQ(Select("SELECT ZUMEKRunID, errorMessage FROM " + g + ".zumekerror"),
            (Rows{"1|cxr3_alpha-e1", "1|cxr3_alpha-e2", "2|cxr3_beta-e1", "2|cxr3_beta-e2",
                  "3|cxr3_gamma-e1", "3|cxr3_gamma-e2"}));
  // Three sources with two errors each give 1 to 6, without the duplicates that copying the
  // sources' own ids would bring.
  EXPECT_EQ(Select("SELECT ZUMEKErrorID FROM " + g + ".zumekerror"),
            (Rows{"1", "2", "3", "4", "5", "6"}));
  // The key on the error id has to be in place again once the renumbering is over.
  EXPECT_EQ(PrimaryKeyColumns(*db_, g, "zumekerror"), "ZUMEKErrorID");
  // Never copied, copied without run numbers, skipped on the unique index, empty.
  EXPECT_EQ(Select("SELECT * FROM " + g + ".zumekeventlog"), (Rows{"1|1|cxr3_alpha-event"}));
  // beta's county row still carries 7, unlike its rows in zumekrun, because copyTable gives this
  // table no run number.
  EXPECT_EQ(Select("SELECT * FROM " + g + ".translate_county"),
            (Rows{"1|26161|cxr3_alpha-county", "1|26161|cxr3_gamma-county",
                  "7|26161|cxr3_beta-county"}));
  EXPECT_EQ(Select("SELECT * FROM " + g + ".activitytype"),
            (Rows{"1|start", "2|idle", "3|hotelling"}));
  EXPECT_EQ(Select("SELECT * FROM " + g + ".zumekactivityoutput"), Rows{});

  // The sources are only read: definitions, keys and rows as before.
  for (const auto& [source, fingerprint] : before) {
    EXPECT_EQ(SourceFingerprint(source), fingerprint) << source;
  }
  // The 7 became 2 only in the copying SELECT; the source's own rows still hold 7.
  EXPECT_EQ(Select("SELECT DISTINCT ZUMEKRunID FROM cxr3_beta.zumekoutput"), Rows{"7"});

  const std::string run_log = RunLog(g);
  // The first log line, line break included. If there were no line break, npos + 1 would wrap to 0
  // and the empty text would fail the check.
  EXPECT_TRUE(IsStamped(run_log.substr(0, run_log.find('\n') + 1), "[info]", true,
                        "using cxr3_alpha as base database\n"))
      << run_log;
  // Looked up without regard to order, because the sources are merged on separate threads and
  // either may finish first.
  for (const char* line : {"Starting concatenation of cxr3_beta to cxr3_alpha_grouped with id 2\n",
                           "Starting concatenation of cxr3_gamma to cxr3_alpha_grouped with id 3\n",
                           " cxr3_beta done\n", " cxr3_gamma done\n",
                           " added zumekerrorid key back to cxr3_alpha_grouped\n",
                           " concatenation to cxr3_alpha_grouped finished\n"}) {
    EXPECT_TRUE(Contains(run_log, line)) << line;
  }
  // Within one source the steps do have an order. Each search starts where the previous line was
  // found, so a line logged too early is not found.
  const std::string beta_log = SourceLog("cxr3_beta");
  const std::vector<std::string> order = {
      " Reading DB cxr3_beta with ID 2\n",
      " concatenating cxr3_beta to cxr3_alpha_grouped...\n",
      " updating ZUMEKRunID in zumekrun to 2\n",
      " inserting cxr3_beta.zumekrun into cxr3_alpha_grouped\n",
      " done\n"};
  std::size_t at = 0;
  for (const std::string& line : order) {
    const std::size_t found = beta_log.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "in\n" << beta_log;
    at = found;
  }
  // These two lines would appear if updateTable stopped skipping the event log or copyTable gave
  // translate_county a run number.
  EXPECT_FALSE(Contains(beta_log, "inserting cxr3_beta.zumekeventlog"));
  EXPECT_FALSE(Contains(beta_log, "updating ZUMEKRunID in translate_county"));
}

// Two sources that do not fit in different ways: b is refused as incompatible, while d is merged
// although one of its two runs is lost to the run key. The sources after b must still be merged.
TEST_F(RunTest, FailedSourcesAreReportedAndLeftAsTheyWereWhileTheRunGoesOn) {
  CreateOutputDatabase(*db_, "cxrf_a", 1);
  CreateOutputDatabase(*db_, "cxrf_b", 5);
  CreateOutputDatabase(*db_, "cxrf_c", 1);
  // Holds run 9 here and gets run 10 below, so both rewritten numbers meet on the same key value.
  CreateOutputDatabase(*db_, "cxrf_d", 9);
  // b differs from the base only in one column's nullability: incompatible.
  db_->Execute("ALTER TABLE cxrf_b.zumekactivityoutput MODIFY activity double NOT NULL");
  // d holds two runs; both would be run 4 in the grouped database, where the
  // run key keeps only the first.
  db_->Execute("INSERT INTO cxrf_d.zumekrun VALUES (10, 'second')");
  db_->Execute("DROP DATABASE IF EXISTS cxrf_a_grouped");
  std::map<std::string, Rows> before;
  for (const char* source : {"cxrf_a", "cxrf_b", "cxrf_c", "cxrf_d"}) {
    before[source] = SourceFingerprint(source);
  }

  // Status 3 sets a run that finished without some source apart from 0, where the sources were
  // merged, and from 1, where the run itself broke off.
  const RunResult run = Run({"-dbs", "cxrf_a,cxrf_b,cxrf_c,cxrf_d"});
  // The run ends, and says on the console and in its status that a source is missing.
  ASSERT_EQ(run.status, 3) << run.out << run.err;
  // The message has to lead a user to the difference: both databases, the table, the column, the
  // property and its value on either side.
  const std::string incompatible =
      "databases cxrf_a_grouped and cxrf_b incompatible: table zumekactivityoutput, column "
      "activity: nullable differs (yes in cxrf_a_grouped, no in cxrf_b)";
  for (const std::string& line : {std::string("grouped database cxrf_a_grouped: 3 of 4 sources merged"),
                                  "not merged: cxrf_b: " + incompatible,
                                  LogsLine(work_->path(), "cxrf_a_grouped")}) {
    EXPECT_TRUE(Contains(run.err, " " + line + "\n")) << line << "\nin\n" << run.err;
  }
  const std::string run_log = RunLog("cxrf_a_grouped");
  // The same reason is expected in the run log as on the console, so either one explains the
  // missing source.
  EXPECT_TRUE(Contains(run_log, " cxrf_b failed with error: " + incompatible + "\n")) << run_log;
  EXPECT_TRUE(Contains(SourceLog("cxrf_b"), " cxrf_b failed; it was only read, so nothing is reverted\n"));
  EXPECT_TRUE(Contains(run_log, " cxrf_c done\n"));
  EXPECT_TRUE(Contains(run_log, " cxrf_d done\n"));

  // Covers the merged sources as well as the refused one.
  for (const auto& [source, fingerprint] : before) {
    EXPECT_EQ(SourceFingerprint(source), fingerprint) << source;
  }
  EXPECT_EQ(Select("SELECT * FROM cxrf_d.zumekrun"), (Rows{"10|second", "9|cxrf_d.zrs"}));
  // Run 2 was meant for b and is not given to another source, so the numbers go from 1 to 3. For d
  // only the first row became run 4; INSERT IGNORE skipped 'second'.
  EXPECT_EQ(Select("SELECT * FROM cxrf_a_grouped.zumekrun"),
            (Rows{"1|cxrf_a.zrs", "3|cxrf_c.zrs", "4|cxrf_d.zrs"}));
  // Six ids for a, c and d with two errors each; none of b's error rows got in before it was
  // refused.
  EXPECT_EQ(Select("SELECT ZUMEKErrorID FROM cxrf_a_grouped.zumekerror"),
            (Rows{"1", "2", "3", "4", "5", "6"}));
}

TEST_F(RunTest, UnreadableIndexEndsTheRunThroughTheRunLog) {
  // A full-text index reports no collation, which the index reader refuses.
  CreateOutputDatabase(*db_, "cxrk_a", 1);
  CreateOutputDatabase(*db_, "cxrk_b", 1);
  // Only the base source gets the index, so the failure belongs to the run as a whole and not to a
  // further source that could be left out.
  db_->Execute("ALTER TABLE cxrk_a.zumekrun ADD FULLTEXT INDEX run_file_text (runSpecFileName)");
  db_->Execute("DROP DATABASE IF EXISTS cxrk_a_grouped");
  const RunResult run = Run({"-dbs", "cxrk_a,cxrk_b"});
  EXPECT_EQ(run.status, 1);
  // Asserted before back(), which is undefined on an empty string.
  ASSERT_FALSE(run.out.empty());
  EXPECT_EQ(run.out.back(), '\n');
  const std::string run_log = RunLog("cxrk_a_grouped");
  // The text on standard output is found again in the run log behind a stamp, so both places tell
  // the same reason.
  EXPECT_TRUE(Contains(run_log, " " + run.out)) << run.out << run_log;
  // The run ends without leaving a half-made grouped database behind.
  EXPECT_FALSE(DatabaseExists(*db_, "cxrk_a_grouped"));
}

// With a search one source is enough, whereas -dbs asks for at least two. There is nothing to
// append then, but the copied rows must still be renumbered from 5 to 1.
TEST_F(RunTest, SingleSourceFromASearchHasItsRunNumbersSetToOne) {
  CreateOutputDatabase(*db_, "cxrone_only", 5);
  db_->Execute("DROP DATABASE IF EXISTS cxrone_only_grouped");
  const RunResult run = Run({"-rsearch", "^cxrone_"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(Contains(run.err, " found [cxrone_only] databases using '^cxrone_'\n")) << run.err;
  const std::string g = "cxrone_only_grouped";
  EXPECT_EQ(Select("SELECT * FROM " + g + ".zumekrun"), Rows{"1|cxrone_only.zrs"});
  EXPECT_EQ(Select("SELECT DISTINCT ZUMEKRunID FROM " + g + ".zumekoutput"), Rows{"1"});
  // Keys and the auto-increment setting are checked after the renumbering, since a step that took
  // them off and did not restore them would leave the rows right and the table definition wrong.
  EXPECT_EQ(PrimaryKeyColumns(*db_, g, "zumekrun"), "ZUMEKRunID");
  EXPECT_EQ(ColumnExtra(*db_, g, "zumekrun", "ZUMEKRunID"), "auto_increment");
  EXPECT_EQ(PrimaryKeyColumns(*db_, g, "zumekoutput"), "ZUMEKRunID,yearID,pollutantID");
  EXPECT_EQ(PrimaryKeyColumns(*db_, g, "zumekerror"), "ZUMEKErrorID");
  // The renumbering is announced in the run log, so the difference from the source can be
  // explained later.
  EXPECT_TRUE(Contains(RunLog(g), " base database cxrone_only_grouped runid mismatch zumekrun.ZUMEKRunID\n"));
  // The source itself is not renumbered.
  EXPECT_EQ(Select("SELECT ZUMEKRunID FROM cxrone_only.zumekrun"), Rows{"5"});
}

// The expression reaches the server as the content of a quoted string. Quotes, escapes and
// statement separators inside it must stay part of the pattern.
TEST_F(RunTest, SearchExpressionIsPatternTextOnly) {
  // Quotes and back-quotes in names need quoted identifiers everywhere.
  CreateOutputDatabase(*db_, "cxrq'`1", 1);
  CreateOutputDatabase(*db_, "cxrq'`2", 1);
  CreateOutputDatabase(*db_, "cxrq_victim", 1);
  struct Case {
    std::string expression;
    int status;
    std::string message;
  };
  // Raw strings, so the program receives the backslashes exactly as written. A bare quote, \' and
  // '' are all read as one quote, and \\d reaches the pattern as \d. The last two expressions
  // match no database and end with status 1, with their DROP never run.
  const std::vector<Case> cases = {
      {R"(^cxrq'`\\d$)", 0, "found [cxrq'`1 cxrq'`2] databases using"},
      {R"(^cxrq\'`[0-9]$)", 0, "found [cxrq'`1 cxrq'`2] databases using"},
      {"^cxrq''`[0-9]$", 0, "found [cxrq'`1 cxrq'`2] databases using"},
      {"'; DROP DATABASE cxrq_victim; --", 1, "no databases to group"},
      {R"(\'; DROP DATABASE cxrq_victim; --)", 1, "no databases to group"},
  };
  for (const Case& c : cases) {
    // Dropped anew for each case, so the rows read below come from this case's run. The back-quote
    // in the name is doubled, as a quoted identifier requires.
    db_->Execute("DROP DATABASE IF EXISTS `cxrq'``1_grouped`");
    const RunResult run = Run({"-rsearch", c.expression});
    EXPECT_EQ(run.status, c.status) << c.expression << run.out << run.err;
    EXPECT_TRUE(Contains(run.err, c.message)) << c.expression << run.err;
    // The failing cases create no grouped database, so there is nothing to read for them.
    if (c.status == 0) {
      EXPECT_EQ(Select("SELECT * FROM `cxrq'``1_grouped`.zumekrun"),
                (Rows{"1|cxrq'`1.zrs", "2|cxrq'`2.zrs"}));
    }
  }
  // Would be gone if the text after the quote had run as a statement.
  EXPECT_TRUE(DatabaseExists(*db_, "cxrq_victim"));
}

// A name of three characters or fewer is replaced by the default and the run goes on, while a
// usable name replaces the database that has it.
TEST_F(RunTest, GroupedNameRules) {
  CreateOutputDatabase(*db_, "cxrn_a", 1);
  CreateOutputDatabase(*db_, "cxrn_b", 1);
  db_->Execute("DROP DATABASE IF EXISTS cxrn_a_grouped");
  db_->Execute("DROP DATABASE IF EXISTS cxrn_named");

  RunResult run = Run({"-dbs", "cxrn_a,cxrn_b", "-grouped_name", "abc"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The user hears that the chosen name was not used, because the result now lies elsewhere.
  EXPECT_TRUE(Contains(run.err, " grouped database name should be greater than 3 characters. "
                                "using default name instead: cxrn_a_grouped\n")) << run.err;
  EXPECT_TRUE(DatabaseExists(*db_, "cxrn_a_grouped"));

  // An existing database of that name is dropped and re-created.
  db_->Execute("CREATE DATABASE cxrn_named");
  // An extra table that no source has; it is gone afterwards only if the database was dropped
  // rather than filled again.
  db_->Execute("CREATE TABLE cxrn_named.leftover (x int) ENGINE=MyISAM");
  run = Run({"-dbs", "cxrn_a,cxrn_b", "-grouped_name", "cxrn_named", "-log_db_struct"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.err, " cxrn_named already exists, will drop\n")) << run.err;
  const std::string run_log = RunLog("cxrn_named");
  EXPECT_TRUE(Contains(run_log, " default database cxrn_named already exists, will drop\n"));
  EXPECT_TRUE(Contains(run_log, " database already exists, dropping\n"));
  // Written because of -log_db_struct, which puts the table definitions into the run log.
  EXPECT_TRUE(Contains(run_log, " CREATE TABLE `zumekrun` (\n")) << run_log;
  EXPECT_EQ(Select("SHOW TABLES FROM cxrn_named LIKE 'leftover'"), Rows{});
  EXPECT_EQ(Select("SELECT * FROM cxrn_named.zumekrun"), (Rows{"1|cxrn_a.zrs", "2|cxrn_b.zrs"}));
  db_->Execute("DROP DATABASE cxrn_named");
}

// A round trip: -out saves the grouped database as an archive, and -dir loads archives into the
// server's data directory and merges the databases found there. The test therefore needs file
// access to that directory.
TEST_F(RunTest, ArchiveWrittenWithOutLoadsAgainWithDir) {
  CreateOutputDatabase(*db_, "cxrz_a", 1);
  for (const char* name : {"cxrz_a_grouped", "cxrz_copy1", "cxrz_copy2", "cxrz_copy1_grouped"}) {
    db_->Execute(std::string("DROP DATABASE IF EXISTS ") + name);
  }
  const fs::path out = work_->path() / "out";
  fs::create_directories(out);
  // A file of the user's own in the output folder, which writing the archive must leave alone.
  std::ofstream(out / "test.txt") << "user file";

  // The anchors keep the pattern from also matching cxrz_a_grouped or the copies loaded further
  // down.
  RunResult run = Run({"-rsearch", "^cxrz_a$", "-out", out.string()});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(ReadFile(out / "test.txt"), "user file");
  ASSERT_TRUE(fs::exists(out / "cxrz_a_grouped.zip"));
  EXPECT_TRUE(Contains(RunLog("cxrz_a_grouped"), " zipping cxrz_a_grouped\n"));

  // The saved grouped database, loaded twice under the archives' names.
  const fs::path archives = work_->path() / "archives";
  fs::create_directories(archives);
  // A loaded database is named after its archive, so one archive under two names makes two
  // separate sources.
  fs::copy_file(out / "cxrz_a_grouped.zip", archives / "cxrz_copy1.zip");
  fs::copy_file(out / "cxrz_a_grouped.zip", archives / "cxrz_copy2.zip");
  run = Run({"-dir", archives.string(), "-verbose"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  // Paths as the platform writes them ("\\" on Windows).
  auto native = [](fs::path path) { return path.make_preferred().string(); };
  EXPECT_TRUE(Contains(run.err, " unzipping " + native(archives / "cxrz_copy1.zip") + " to " +
                                    native(sqlclient::TestServerDataDir() / "cxrz_copy1") + "\n"))
      << run.err;
  EXPECT_TRUE(Contains(run.err, " unzipping file " +
                                    native(sqlclient::TestServerDataDir() / "cxrz_copy2" / "zumekrun.frm")))
      << run.err;
  // The copy holds what was saved, with the run number already set to 1 by the first run.
  EXPECT_EQ(Select("SELECT * FROM cxrz_copy1.zumekrun"), Rows{"1|cxrz_a.zrs"});
  // Both copies hold run 1 of cxrz_a, so the second becomes run 2 while both rows keep the same
  // file name.
  EXPECT_EQ(Select("SELECT * FROM cxrz_copy1_grouped.zumekrun"),
            (Rows{"1|cxrz_a.zrs", "2|cxrz_a.zrs"}));
  EXPECT_EQ(Select("SELECT ZUMEKRunID, yearID, pollutantID, CONCAT(emissionQuant) FROM "
                   "cxrz_copy1_grouped.zumekoutput"),
            (Rows{"1|2020|1|1.5", "1|2020|2|2.5", "2|2020|1|1.5", "2|2020|2|2.5"}));
}

// A user folder such as C:\Users\Zoë: the working directory holding the
// logs, and the folder the grouped archive is written to and loaded from.
TEST_F(RunTest, FoldersWithNonAsciiNamesHoldTheLogsAndTheArchives) {
  CreateOutputDatabase(*db_, "cxru_a", 1);
  for (const char* name : {"cxru_a_grouped", "cxru_copy", "cxru_copy_grouped"}) {
    db_->Execute(std::string("DROP DATABASE IF EXISTS ") + name);
  }
  // Built from UTF-8 explicitly, because a narrow string may be read in another code page when it
  // becomes a path on Windows.
  const fs::path workdir = work_->path() / common::PathFromUtf8("Zo\xC3\xAB \xC3\xBC");
  const fs::path archives = workdir / common::PathFromUtf8("archives \xC3\xBC");
  fs::create_directories(archives);
  // Run from the fixture starts the program in work_, but here the logs have to land in the folder
  // with the non-ASCII name.
  auto run = [&workdir](std::vector<std::string> args) {
    std::vector<std::string> all = ServerArgs();
    all.insert(all.end(), args.begin(), args.end());
    return RunConfluxer(workdir, all);
  };

  RunResult result = run({"-rsearch", "^cxru_a$", "-out", common::Utf8FromPath(archives)});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  // One source: no further CONCAT_ logs.
  const std::string logs =
      "logs: " + common::Utf8FromPath(fs::canonical(workdir) / "log" / "BASE_cxru_a_grouped.log");
  // The line ends right after the file name, so the hint at further logs must be missing.
  EXPECT_TRUE(Contains(result.err, " " + logs + "\n")) << result.err;
  EXPECT_TRUE(
      Contains(ReadFile(workdir / "log" / "BASE_cxru_a_grouped.log"), " zipping cxru_a_grouped\n"));
  ASSERT_TRUE(fs::exists(archives / "cxru_a_grouped.zip"));

  // Loaded again under another name, so that it is no existing database.
  fs::rename(archives / "cxru_a_grouped.zip", archives / "cxru_copy.zip");
  result = run({"-dir", common::Utf8FromPath(archives), "-verbose"});
  // Status 0 already needs the archive to be found, read and unpacked through the non-ASCII path;
  // the rows below confirm its content.
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_TRUE(Contains(result.err,
                       " unzipping " + common::Utf8FromPath(archives / "cxru_copy.zip") + " to "))
      << result.err;
  EXPECT_EQ(Select("SELECT * FROM cxru_copy.zumekrun"), Rows{"1|cxru_a.zrs"});
  // The single loaded database is itself the base and stays run 1.
  EXPECT_EQ(Select("SELECT * FROM cxru_copy_grouped.zumekrun"), Rows{"1|cxru_a.zrs"});
}

// The output folder exists, but the place of the archive is taken, so the program has to write it
// elsewhere and still succeed.
TEST_F(RunTest, ArchivePathTakenByADirectoryFallsBackToTheDataDirectory) {
  CreateOutputDatabase(*db_, "cxrp_a", 1);
  db_->Execute("DROP DATABASE IF EXISTS cxrp_a_grouped");
  const fs::path out = work_->path() / "out";
  // A directory with the archive's exact name, which no file can replace by simply being opened
  // for writing.
  fs::create_directories(out / "cxrp_a_grouped.zip");
  const fs::path fallback = sqlclient::TestServerDataDir() / "cxrp_a_grouped.zip";
  // Removes what an earlier run may have left, so the file found below was written by this run.
  fs::remove(fallback);
  const RunResult run = Run({"-rsearch", "^cxrp_a$", "-out", out.string()});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  std::string datadir;
  // Asks the server for its own spelling of the path, because the message quotes that text
  // exactly; the query gives one row.
  for (const std::string& row : Select("SELECT @@datadir")) datadir = row;
  EXPECT_TRUE(Contains(RunLog("cxrp_a_grouped"),
                       " invalid or no output path specified, using default value '" + datadir +
                           "'\n"));
  EXPECT_TRUE(fs::is_regular_file(fallback));
  // The directory in the way is neither filled nor removed.
  EXPECT_TRUE(fs::is_empty(out / "cxrp_a_grouped.zip"));
  // It lies in the server's data directory, where the test's temporary folder does not clean up.
  fs::remove(fallback);
}

// What -dir does when a database with an archive's name is already on the server, and with a
// directory entry that is no archive.
TEST_F(RunTest, DirWithExistingDatabasesAndOtherFiles) {
  const fs::path archives = work_->path() / "archives";
  fs::create_directories(archives);
  // An archive of cxrd_a as it is now; afterwards the database changes.
  CreateOutputDatabase(*db_, "cxrd_a", 1);
  RunResult run = Run({"-rsearch", "^cxrd_a$", "-grouped_name", "cxrd_seed", "-out",
                       archives.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  // The archive holds cxrd_a's rows under the name cxrd_x, so the file name in zumekrun tells
  // whether the archive or the existing database was used.
  fs::rename(archives / "cxrd_seed.zip", archives / "cxrd_x.zip");
  std::ofstream(archives / "notes.txt") << "not an archive";

  struct Case {
    bool reload;
    std::string message;
    Rows runs;
  };
  CreateOutputDatabase(*db_, "cxrd_x", 1);
  db_->Execute("UPDATE cxrd_x.zumekrun SET runSpecFileName = 'existing'");
  // The order of the cases matters: the first must find the row 'existing' untouched, and the
  // second then drops that database and loads the archive over it.
  for (const Case& c : std::vector<Case>{
           {false, " skipping loading database cxrd_x\n", Rows{"1|existing"}},
           {true, " cxrd_x exists, dropping\n", Rows{"1|cxrd_a.zrs"}}}) {
    db_->Execute("DROP DATABASE IF EXISTS cxrd_x_grouped");
    std::vector<std::string> args = {"-dir", archives.string(), "-verbose"};
    if (c.reload) args.push_back("-reload_existing");
    run = Run(args);
    // Status 3 in both cases, because notes cannot be loaded and so stays unmerged; cxrd_x itself
    // is merged.
    ASSERT_EQ(run.status, 3) << run.out << run.err;
    EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
    EXPECT_TRUE(Contains(run.err, " not merged: notes: ")) << run.err;
    // One check for both directions: the line is expected exactly when -reload_existing is absent.
    EXPECT_EQ(Contains(run.err, " cxrd_x exists, will skip loading in\n"), !c.reload);
    EXPECT_EQ(Select("SELECT * FROM cxrd_x.zumekrun"), c.runs);
    // notes is listed as a source and fails to load.
    const std::string run_log = RunLog("cxrd_x_grouped");
    EXPECT_TRUE(Contains(run_log, " notes failed with error: ")) << run_log;
    EXPECT_TRUE(Contains(SourceLog("notes"), " notes failed; it was only read, so nothing is reverted\n"));
  }
}

// System databases are left out both when a search matches them and when an archive bears their
// name. Neither counts as a failed source, so the status stays 0.
TEST_F(RunTest, SystemDatabasesAreNeverSources) {
  CreateOutputDatabase(*db_, "cxrsy_a", 1);
  for (const char* name : {"cxrsy_a_grouped", "cxrsy_copy", "cxrsy_copy_grouped"}) {
    db_->Execute(std::string("DROP DATABASE IF EXISTS ") + name);
  }
  // Taken before the runs and compared at the end, so a table added to or lost from the server's
  // own database is noticed.
  const Rows mysql_tables = Select("SHOW TABLES FROM mysql");
  RunResult run = Run({"-rsearch", "^(cxrsy_a|mysql|SYS)$", "-out", work_->path().string()});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  // A pattern may match more than the user meant, so the run says what it left out and why.
  EXPECT_TRUE(Contains(run.err, " not grouping mysql matched by '^(cxrsy_a|mysql|SYS)$': it is a "
                                "system database of the server\n")) << run.err;
  EXPECT_TRUE(Contains(run.err, " found [cxrsy_a] databases using")) << run.err;
  EXPECT_EQ(Select("SELECT * FROM cxrsy_a_grouped.zumekrun"), Rows{"1|cxrsy_a.zrs"});

  // An archive named like a system database is neither unpacked nor grouped.
  const fs::path archives = work_->path() / "archives";
  fs::create_directories(archives);
  fs::copy_file(work_->path() / "cxrsy_a_grouped.zip", archives / "cxrsy_copy.zip");
  // A real archive with usable tables: if the name were not refused, zumekrun.frm would turn up in
  // the server's mysql directory.
  fs::copy_file(work_->path() / "cxrsy_a_grouped.zip", archives / "mysql.zip");
  run = Run({"-dir", archives.string()});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(Contains(run.err, " not loading mysql.zip: mysql is a system database of the server\n"))
      << run.err;
  // The refused archive must not appear as a source in the merge either.
  EXPECT_FALSE(Contains(RunLog("cxrsy_copy_grouped"), "mysql"));
  EXPECT_EQ(Select("SELECT * FROM cxrsy_copy_grouped.zumekrun"), Rows{"1|cxrsy_a.zrs"});
  EXPECT_FALSE(fs::exists(sqlclient::TestServerDataDir() / "mysql" / "zumekrun.frm"));
  EXPECT_EQ(Select("SHOW TABLES FROM mysql"), mysql_tables);
}

// Names with '-', a back-quote, a quote and a semicolon pass through SQL, archive file names and
// data directories, and each place writes them in its own way.
TEST_F(RunTest, NamesTheServerEncodesAreSavedAndLoadedThroughTheirDirectories) {
  const std::string source = "cxr-e`q';1", grouped = "cxr-e`g';x", loaded = "cxr-e`l';y";
  CreateOutputDatabase(*db_, source, 1);
  for (const std::string& name : {grouped, loaded, loaded + "_grouped"}) {
    // The back-quote is at index 5 in all three names and has to be doubled within a quoted
    // identifier. The replacement works on a copy, so the names stay usable below.
    db_->Execute("DROP DATABASE IF EXISTS `" + std::string(name).replace(5, 1, "``") + "`");
  }
  const fs::path out = work_->path() / "out";
  fs::create_directories(out);
  RunResult run = Run({"-rsearch", "^cxr-e`q';1$", "-grouped_name", grouped, "-out", out.string()});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  // The archive carries the plain database name; only the server's directory is encoded.
  ASSERT_TRUE(fs::exists(out / (grouped + ".zip")));

  const fs::path archives = work_->path() / "archives";
  fs::create_directories(archives);
  fs::copy_file(out / (grouped + ".zip"), archives / (loaded + ".zip"));
  run = Run({"-dir", archives.string(), "-drop_loaded"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const fs::path datadir = sqlclient::TestServerDataDir();
  // The encoded form of `loaded`: '-' is 002d, the back-quote 0060, the quote 0027 and ';' 003b.
  // Unpacked under the plain name, the files would not belong to the database of that name.
  const fs::path unpacked = (datadir / "cxr@002de@0060l@0027@003by").make_preferred();
  EXPECT_TRUE(Contains(run.err, " to " + unpacked.string() + "\n"))
      << run.err;
  EXPECT_EQ(Select("SELECT * FROM `cxr-e``l';y_grouped`.zumekrun"), Rows{"1|cxr-e`q';1.zrs"});
  // Dropped with -drop_loaded, and nothing left in the data directory.
  EXPECT_FALSE(DatabaseExists(*db_, loaded));
  // Both spellings are checked, since unpacking to the plain name would leave a directory that
  // DROP DATABASE does not touch.
  EXPECT_FALSE(fs::exists(datadir / loaded));
  EXPECT_FALSE(fs::exists(datadir / "cxr@002de@0060l@0027@003by"));
}

// -drop_loaded also covers databases named with -dbs that were on the server before the run, the
// base included.
TEST_F(RunTest, DropLoadedDropsEverySource) {
  CreateOutputDatabase(*db_, "cxrl_a", 1);
  CreateOutputDatabase(*db_, "cxrl_b", 1);
  db_->Execute("DROP DATABASE IF EXISTS cxrl_all");
  const RunResult run = Run({"-dbs", "cxrl_a,cxrl_b", "-grouped_name", "cxrl_all", "-drop_loaded"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_FALSE(DatabaseExists(*db_, "cxrl_a"));
  EXPECT_FALSE(DatabaseExists(*db_, "cxrl_b"));
  // The grouped database has to hold the rows of both sources, since after the drop it is the only
  // place that does.
  EXPECT_EQ(Select("SELECT * FROM cxrl_all.zumekrun"), (Rows{"1|cxrl_a.zrs", "2|cxrl_b.zrs"}));
  const std::string run_log = RunLog("cxrl_all");
  EXPECT_TRUE(Contains(run_log, " dropping database cxrl_a\n"));
  EXPECT_TRUE(Contains(run_log, " dropping database cxrl_b\n"));
  db_->Execute("DROP DATABASE cxrl_all");
}

// An existing database with the grouped name is dropped and created again, so a name that is also
// a source would destroy that source's data. The check has to come before anything is dropped.
TEST_F(RunTest, GroupedNameThatWouldReplaceASourceOrSystemSchemaIsRefused) {
  CreateOutputDatabase(*db_, "cxrs_a", 1);
  CreateOutputDatabase(*db_, "cxrs_b", 4);
  // The three databases have different run numbers, so a source that was overwritten or renumbered
  // shows up in the rows below.
  CreateOutputDatabase(*db_, "cxrs_a_grouped", 6);
  // Two entries of an archive directory: their names are sources too.
  const fs::path archives = work_->path() / "archives";
  fs::create_directories(archives);
  // Plain text files are enough, because the sources' names are taken from the entries and the
  // refusal comes before an archive would be merged.
  std::ofstream(archives / "cxrs_a.txt") << "x";
  std::ofstream(archives / "cxrs_a_grouped.txt") << "x";
  struct Case {
    std::vector<std::string> args;
    std::string grouped;
    std::string message;
  };
  const std::string one_of = " is one of the databases to group and would be overwritten";
  // CXRS_B and MySQL check that letter case makes no difference. In the two cases without
  // -grouped_name the first source is cxrs_a, so the default becomes cxrs_a_grouped, which is a
  // source as well.
  const std::vector<Case> cases = {
      {{"-dbs", "cxrs_a,cxrs_b", "-grouped_name", "cxrs_a"}, "cxrs_a", one_of},
      {{"-dbs", "cxrs_a,cxrs_b", "-grouped_name", "cxrs_b"}, "cxrs_b", one_of},
      {{"-dbs", "cxrs_a,cxrs_b", "-grouped_name", "CXRS_B"}, "CXRS_B", one_of},
      // The default name, first source + "_grouped", is itself a source.
      {{"-rsearch", "^cxrs_a"}, "cxrs_a_grouped", one_of},
      {{"-dir", archives.string(), "-reload_existing"}, "cxrs_a_grouped", one_of},
      {{"-dbs", "cxrs_a,cxrs_b", "-grouped_name", "MySQL"}, "MySQL",
       " is a system database of the server"},
  };
  for (const Case& c : cases) {
    const RunResult run = Run(c.args);
    EXPECT_EQ(run.status, 1) << c.args[1] << run.err;
    EXPECT_TRUE(Contains(run.err, " grouped database name " + c.grouped + c.message))
        << c.args[1] << run.err;
    // Refused before the console hears that an existing database "will drop".
    EXPECT_FALSE(Contains(run.err, "will drop")) << c.args[1] << run.err;
    // No run log under the refused name: the run ends before it opens one.
    EXPECT_FALSE(fs::exists(work_->path() / "log" / ("BASE_" + c.grouped + ".log")));
    // Checked after each case, so a failure points to the arguments that caused it.
    for (const auto& [source, run_id] : std::vector<std::pair<std::string, std::string>>{
             {"cxrs_a", "1"}, {"cxrs_b", "4"}, {"cxrs_a_grouped", "6"}}) {
      EXPECT_EQ(Select("SELECT * FROM " + source + ".zumekrun"), Rows{run_id + "|" + source + ".zrs"})
          << c.args[1] << " " << source;
      EXPECT_EQ(PrimaryKeyColumns(*db_, source, "zumekoutput"), "ZUMEKRunID,yearID,pollutantID");
    }
  }
}

#if !defined(_WIN32)
// Checks that a signal stops even a statement that is blocked in the server, and that the logs
// then say what state the databases are in. Built for POSIX systems only, as it sends SIGINT and
// SIGTERM.
TEST_F(RunTest, SignalStopsTheRunningStatementsAndLeavesTheSourcesAsTheyWere) {
  for (const int signal : {SIGINT, SIGTERM}) {
    const std::string name = signal == SIGINT ? "SIGINT" : "SIGTERM";
    CreateOutputDatabase(*db_, "cxri_a", 1);
    CreateOutputDatabase(*db_, "cxri_b", 3);
    CreateOutputDatabase(*db_, "cxri_c", 5);
    db_->Execute("DROP DATABASE IF EXISTS cxri_a_grouped");
    std::map<std::string, Rows> before;
    // Taken before the lock below, because reading cxri_b.zumekoutput from another session would
    // wait for it.
    for (const char* source : {"cxri_a", "cxri_b", "cxri_c"}) before[source] = SourceFingerprint(source);

    // A lock held here stops b's merge in its first read of zumekoutput, so
    // the signal arrives while a statement runs, and the statement would
    // wait for as long as the lock is held.
    sqlclient::Connection locker = sqlclient::Connection::Open(sqlclient::TestServerEndpoint());
    // A separate connection holds the lock: a session with LOCK TABLES may use only the tables it
    // locked, and db_ still has to query the process list.
    locker.Execute("LOCK TABLES cxri_b.zumekoutput WRITE");
    std::vector<std::string> args = ServerArgs();
    args.insert(args.end(), {"-dbs", "cxri_a,cxri_b,cxri_c"});
    common::BackgroundProgram run = StartConfluxer(work_->path(), args);
    bool waiting = false;
    // Polls up to 300 times with pauses of 100 ms, about 30 seconds, for the merge of b to reach
    // the lock.
    for (int i = 0; i < 300 && !waiting; ++i) {
      // In LIKE an underscore matches any character, hence the escape. This query contains the
      // name as well, but it is not waiting for a table and so does not count itself.
      waiting = Select("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE STATE LIKE "
                       "'Waiting for table%' AND INFO LIKE '%cxri\\_b%'") != Rows{"0"};
      if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(waiting) << name;
    // Should the statement not be stopped, the lock goes after 30 seconds,
    // so that the run ends and the test fails instead of hanging.
    std::promise<void> ended;
    // From here until the join only this thread uses `locker`, so the connection is not shared
    // between threads at the same time.
    std::thread release([&locker, ended_future = ended.get_future()] {
      ended_future.wait_for(std::chrono::seconds(30));
      locker.Execute("UNLOCK TABLES");
    });
    // Read before the signal is sent, so the measured time includes its delivery.
    const auto signalled = std::chrono::steady_clock::now();
    run.Signal(signal);
    const RunResult result = run.Wait();
    const auto took = std::chrono::steady_clock::now() - signalled;
    // Wakes the release thread at once; without it the join would wait for the rest of the 30
    // seconds.
    ended.set_value();
    release.join();

    // Far below the 30 seconds after which the lock goes by itself, so a run that merely waited
    // for the lock cannot pass.
    EXPECT_LT(took, std::chrono::seconds(5)) << name;
    // An interrupted run ends with 1 and not with 3, although a grouped database with missing
    // sources exists here too.
    EXPECT_EQ(result.status, 1) << name << result.out << result.err;
    EXPECT_TRUE(Contains(result.err, " stopping: ")) << name << result.err;
    EXPECT_TRUE(Contains(result.err, " running; Ctrl-C again to quit now\n")) << name << result.err;
    // The number of merged sources is left open, because c may or may not have finished when the
    // signal came.
    EXPECT_TRUE(Contains(result.err, " sources merged; interrupted by " + name +
                                         ", so cxri_a_grouped is incomplete\n"))
        << name << result.err;
    EXPECT_TRUE(Contains(result.err, " not merged: cxri_b: ")) << name << result.err;
    const std::string run_log = RunLog("cxri_a_grouped");
    EXPECT_TRUE(Contains(run_log, " interrupted by " + name +
                                      ": the run stopped before it was finished; the sources "
                                      "were only read and are as they were; cxri_a_grouped is "
                                      "incomplete\n"))
        << name << run_log;
    // The run log must not claim an end that was not reached, neither for the run nor for b.
    EXPECT_FALSE(Contains(run_log, "concatenation to cxri_a_grouped finished")) << name;
    EXPECT_FALSE(Contains(run_log, "cxri_b done")) << name;
    // Possible only after the join above: the fingerprint reads zumekoutput and would wait while
    // the lock is held.
    for (const auto& [source, fingerprint] : before) {
      EXPECT_EQ(SourceFingerprint(source), fingerprint) << name << " " << source;
    }
  }
}
#endif

// Were the stray word just ignored, -drop_loaded would count as given and the sources would be
// dropped, the opposite of what "false" asks for. Status 2 marks an error in the options.
TEST_F(RunTest, AWordAfterABoolOptionIsRefusedAndNothingIsDropped) {
  CreateOutputDatabase(*db_, "cxrw_a", 1);
  CreateOutputDatabase(*db_, "cxrw_b", 2);
  db_->Execute("DROP DATABASE IF EXISTS cxrw_g");
  const RunResult run = Run({"-dbs", "cxrw_a,cxrw_b", "-grouped_name", "cxrw_g", "-drop_loaded", "false"});
  EXPECT_EQ(run.status, 2) << run.out << run.err;
  // The message offers the spelling that is accepted, with an equals sign.
  EXPECT_TRUE(Contains(run.err, "write -drop_loaded=false")) << run.err;
  EXPECT_TRUE(DatabaseExists(*db_, "cxrw_a"));
  EXPECT_TRUE(DatabaseExists(*db_, "cxrw_b"));
  // Refused before the merge began, so there is no grouped database either.
  EXPECT_FALSE(DatabaseExists(*db_, "cxrw_g"));
}

// The rows of an unmerged source exist nowhere else, so -drop_loaded must pass over it while it
// still drops the merged ones.
TEST_F(RunTest, DropLoadedKeepsTheSourcesThatWereNotMerged) {
  CreateOutputDatabase(*db_, "cxrk2_a", 1);
  CreateOutputDatabase(*db_, "cxrk2_b", 1);
  CreateOutputDatabase(*db_, "cxrk2_c", 1);
  // A column the base lacks makes b incompatible, so it is refused before its rows are copied into
  // the grouped run table.
  db_->Execute("ALTER TABLE cxrk2_b.zumekrun ADD COLUMN extra int");
  db_->Execute("DROP DATABASE IF EXISTS cxrk2_g");
  const RunResult run = Run({"-dbs", "cxrk2_a,cxrk2_b,cxrk2_c", "-grouped_name", "cxrk2_g", "-drop_loaded"});
  EXPECT_EQ(run.status, 3) << run.out << run.err;
  EXPECT_TRUE(Contains(run.err, " grouped database cxrk2_g: 2 of 3 sources merged\n")) << run.err;
  EXPECT_TRUE(Contains(run.err, " not merged: cxrk2_b: databases cxrk2_g and cxrk2_b incompatible: "
                                "table zumekrun: column extra is only in cxrk2_b\n"))
      << run.err;
  // The base and c are in the grouped database and go; b stays although it was named in the same
  // option.
  EXPECT_FALSE(DatabaseExists(*db_, "cxrk2_a"));
  EXPECT_TRUE(DatabaseExists(*db_, "cxrk2_b"));
  EXPECT_FALSE(DatabaseExists(*db_, "cxrk2_c"));
  EXPECT_TRUE(Contains(RunLog("cxrk2_g"), " not dropping database cxrk2_b: it was not merged\n"));
  db_->Execute("DROP DATABASE cxrk2_b");
  db_->Execute("DROP DATABASE cxrk2_g");
}

// Two kinds of archive that unpack to far more than they hold. Both are refused and reported as
// unmerged sources, and the sound archive next to them is still grouped.
TEST_F(RunTest, ArchiveBombsAreRefusedAndLeaveNothingInTheDataDirectory) {
  CreateOutputDatabase(*db_, "cxrb_a", 1);
  for (const char* name : {"cxrb_a_grouped", "cxrb_seed", "cxrb_good", "cxrb_good_grouped",
                           "cxrb_zeros", "cxrb_shared"}) {
    db_->Execute(std::string("DROP DATABASE IF EXISTS ") + name);
  }
  const fs::path archives = work_->path() / "archives";
  fs::create_directories(archives);
  RunResult run = Run({"-rsearch", "^cxrb_a$", "-grouped_name", "cxrb_seed", "-out", archives.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  fs::rename(archives / "cxrb_seed.zip", archives / "cxrb_good.zip");
  // One entry of 64 MiB of zeros packed into some 64 KB; and 200 entries
  // that all unpack the same stored 64 KB.
  WriteZip(archives / "cxrb_zeros.zip", {{"zumekrun.frm", "x"}, {"zumekrun.MYD", std::string(64 << 20, '\0')}});
  std::vector<std::string> names;
  for (int i = 0; i < 200; ++i) names.push_back("t" + std::to_string(i) + ".MYD");
  // 200 entries share one stored block of 65,536 bytes, so the archive promises 200 * 65,536 =
  // 13,107,200 bytes. A ratio check of the single entries would not notice that, as each one is
  // stored uncompressed.
  WriteOverlappingZip(archives / "cxrb_shared.zip", std::string(64 << 10, 'x'), names);

  run = Run({"-dir", archives.string()});
  EXPECT_EQ(run.status, 3) << run.out << run.err;
  EXPECT_TRUE(Contains(run.err, "cxrb_zeros.zip: entry zumekrun.MYD would expand from ")) << run.err;
  // Checked in two parts, because the test does not fix which two entries the message names.
  EXPECT_TRUE(Contains(run.err, "cxrb_shared.zip: entries t")) << run.err;
  EXPECT_TRUE(Contains(run.err, " overlap in the archive\n")) << run.err;
  EXPECT_TRUE(Contains(run.err, " grouped database cxrb_good_grouped: 1 of 3 sources merged\n")) << run.err;
  const fs::path datadir = sqlclient::TestServerDataDir();
  // A directory left here would show up on the server as a database of that name.
  EXPECT_FALSE(fs::exists(datadir / "cxrb_zeros"));
  EXPECT_FALSE(fs::exists(datadir / "cxrb_shared"));
  EXPECT_EQ(Select("SELECT * FROM cxrb_good_grouped.zumekrun"), Rows{"1|cxrb_a.zrs"});
  // One line per archive written and unpacked, with its size and time.
  EXPECT_TRUE(Contains(run.err, " unpacked " + (archives / "cxrb_good.zip").make_preferred().string() + ": "))
      << run.err;
  EXPECT_FALSE(Contains(run.err, " unpacked " + (archives / "cxrb_zeros.zip").make_preferred().string()));
}

// A MySQL server speaks first after a connection is made, so a client facing a listener that sends
// nothing would wait for the greeting without end if it had no timeout.
TEST_F(RunTest, ASilentServerEndsTheRunWithinTheConnectTimeout) {
  sqlclient::SilentListener listener;
  const auto started = std::chrono::steady_clock::now();
  // Calls RunConfluxer directly, because Run would put the test server's own port among the
  // arguments.
  const RunResult run = RunConfluxer(work_->path(), {"-ip", "127.0.0.1", "-port", std::to_string(listener.port()),
                                                     "-dbs", "a,b"});
  // An upper bound with room for a slow machine, not the timeout itself.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, " cannot connect to the server at 127.0.0.1:" +
                                    std::to_string(listener.port()) + " (port from -port): "))
      << run.err;
}

TEST_F(RunTest, ManySourcesShareTheAccountsConnectionLimit) {
  // An account allowed 4 connections merges 10 sources, each on its own thread.
  const std::string password = "cxr-limited-pw";
  // An account left from a run that broke off would make CREATE USER fail.
  db_->Execute("DROP USER IF EXISTS cxr_limited");
  // The account may hold 4 connections at once, and ConnectionBudget leaves one of them for other
  // clients, so at most 3 serve the 10 sources. The remaining threads have to wait for a slot
  // instead of failing.
  db_->Execute("CREATE USER cxr_limited IDENTIFIED BY " + Literal(password) +
               " WITH MAX_USER_CONNECTIONS 4");
  db_->Execute("GRANT ALL ON *.* TO cxr_limited");
  std::string list;
  Rows expected;
  for (int i = 0; i < 10; ++i) {
    const std::string source = "cxrm_" + std::to_string(i);
    CreateOutputDatabase(*db_, source, 1);
    list += (i == 0 ? "" : ",") + source;
    // The names sort in the order they are made, so source i becomes run i + 1: cxrm_0 is run 1
    // and cxrm_9 is run 10.
    expected.push_back(std::to_string(i + 1) + "|" + source + ".zrs");
  }
  // Text order differs from number order: '0' sorts before '|', so "10|cxrm_9.zrs" comes ahead of
  // "1|cxrm_0.zrs".
  std::sort(expected.begin(), expected.end());
  db_->Execute("DROP DATABASE IF EXISTS cxrm_0_grouped");
  const RunResult run = RunConfluxer(
      work_->path(), {"-u", "cxr_limited", "-p", password, "-port", ServerArgs()[5], "-dbs", list});
  // Dropped before the assertions, so a failing check does not leave the account on the server.
  db_->Execute("DROP USER cxr_limited");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::string run_log = RunLog("cxrm_0_grouped");
  // A connection the server turned away would show here as the error of a source.
  EXPECT_FALSE(Contains(run_log, "failed with error")) << run_log;
  EXPECT_EQ(Select("SELECT * FROM cxrm_0_grouped.zumekrun"), expected);
}

// Each case breaks one rule of the options and has to end with status 1 and its message on the
// last console line, behind a time stamp.
TEST_F(RunTest, ValidationMessagesAndExitStatuses) {
  CreateOutputDatabase(*db_, "cxrv_a", 1);
  CreateOutputDatabase(*db_, "cxrv_b", 1);
  const fs::path file = work_->path() / "plain-file";
  std::ofstream(file) << "x";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // In "cxrv_a, cxrv_b" the comma and the space both separate, which leaves an empty name between
  // them and so an empty name in the message. The path given as missing\sub comes back as
  // missing/sub/, with the backslash turned and a slash added.
  const std::vector<Case> cases = {
      {{"-dbs", "cxrv_a"},
       "not enough databases supplied but \"-dir\" or \"-rsearch\" flag is not present"},
      {{"-dir", "some", "-rsearch", "x", "-dbs", "cxrv_a,cxrv_b"},
       "both \"-dir\" and \"-rsearch\" flag are supplied, select only one"},
      {{"-dir", "some", "-dbs", "cxrv_a,cxrv_b"},
       "both \"-dir\" and \"-dbs\" flag are supplied, select only one"},
      {{"-dbs", "cxrv_a,cxrv_b", "-rsearch", "x"},
       "both \"-dbs\" and \"-rsearch\" flags are given but can only use one"},
      {{"-dbs", "cxrv_a, cxrv_b"}, "cannot find database \n"},
      {{"-dbs", "cxrv_a,cxrv_missing"}, "cannot find database cxrv_missing\n"},
      {{"-dbs", "cxrv_a,mysql"}, "database mysql is a system database of the server and cannot be grouped\n"},
      {{"-dir", "abc"}, "no directory specified or directory name is shorter than 4 characters\n"},
      {{"-dbs", "cxrv_a,cxrv_b", "-out", (work_->path() / "missing\\sub").string()},
       "stat " + (work_->path() / "missing/sub/").generic_string() + ": No such file or directory\n"},
      {{"-dbs", "cxrv_a,cxrv_b", "-out", file.string()}, file.generic_string() + "/ is not a directory\n"},
      {{"-dbs", "cxrv_a,cxrv_b", "-net", "udp"}, "network type \"udp\" is not supported"},
  };
  for (const Case& c : cases) {
    const RunResult run = Run(c.args);
    EXPECT_EQ(run.status, 1) << c.message;
    // The last console line is the error.
    const std::size_t last = run.err.rfind('\n', run.err.size() - 2);
    // The search for `last` starts before the final line break, so it finds the end of the line
    // above; npos means that there is just one line.
    const std::string last_line = run.err.substr(last == std::string::npos ? 0 : last + 1);
    // Checks the stamp alone by passing the line's own remainder, which begins after 20
    // characters. The min keeps substr from throwing when the line is shorter than that.
    EXPECT_TRUE(IsStamped(last_line, "", false, last_line.substr(std::min<std::size_t>(20, last_line.size()))))
        << run.err;
    EXPECT_TRUE(Contains(last_line, c.message)) << c.message << "\ngot: " << run.err;
  }
}

// How the program gets its password and port, and what it says when either does not work. The port
// is looked for in a file in the parent directories when -port is absent.
TEST_F(RunTest, WrongPasswordAndPortFile) {
  RunResult run = RunConfluxer(work_->path(), {"-u", "zumek", "-p", "wrong-secret-x",
                                               "-port", ServerArgs()[5], "-dbs", "a,b"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, " cannot connect to mariadb server. please check your login "
                                "options and try again.\n")) << run.err;
  // The rejected password must not be repeated on either output stream.
  EXPECT_FALSE(Contains(run.out + run.err, "wrong-secret-x"));

  // The port comes from mysql.txt two levels up, line break and all; the
  // password from the deployment's environment variable.
  const std::vector<std::string> server = ServerArgs();
  const fs::path deep = work_->path() / "one" / "two";
  fs::create_directories(deep);
  // Lies two levels above the working directory used below, and its line break must not become
  // part of the port.
  std::ofstream(work_->path() / "mysql.txt") << server[5] << "\r\n";
  // Neither -p nor -port is given. A single database is not enough for -dbs, so the run stops at
  // that check, and the test takes this error as the sign that the login before it worked.
  run = RunConfluxer(deep, {"-u", server[1], "-dbs", "cxrv_only"},
                     {"ZUMEK_DB_PASSWORD=" + server[3]});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, "not enough databases supplied")) << run.err;

  // As ZUMEK names it, saved with a byte-order mark.
  fs::remove(work_->path() / "mysql.txt");
  // Binary mode keeps the bytes as given; in text mode Windows would turn "\r\n" into "\r\r\n".
  std::ofstream(work_->path() / "MySQL.txt", std::ios::binary) << "\xEF\xBB\xBF" << server[5] << "\r\n";
  run = RunConfluxer(deep, {"-u", server[1], "-dbs", "cxrv_only"},
                     {"ZUMEK_DB_PASSWORD=" + server[3]});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, "not enough databases supplied")) << run.err;

  // A failure to connect names the address and where its port came from.
  std::string closed_port;
  {
    sqlclient::SilentListener listener;  // a port that is free once it closes
    // Closing the listener at the end of the block leaves a port number on which nothing answers.
    closed_port = std::to_string(listener.port());
  }
  std::ofstream(work_->path() / "MySQL.txt", std::ios::binary | std::ios::trunc) << closed_port;
  run = RunConfluxer(deep, {"-ip", "127.0.0.1", "-dbs", "a,b"});
  EXPECT_EQ(run.status, 1);
  // On a file system that ignores letter case mysql.txt also finds MySQL.txt, and the message then
  // names the lowercase spelling.
  const std::string file = fs::exists(work_->path() / "mysql.txt") ? "mysql.txt" : "MySQL.txt";
  EXPECT_TRUE(Contains(run.err, " cannot connect to the server at 127.0.0.1:" + closed_port +
                                    " (port from ../../" + file + "): "))
      << run.err;
}

// A plain TEST without the fixture, since none of these cases needs a database server.
TEST(OptionsTest, VersionHelpAndOptionErrors) {
  TempDir work("options");
  const std::string kVersionLines =
      std::string("Version 0.1 (beta)\nBuild: ") + common::VersionText() + "\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err_part;  // "" when standard error must be empty
  };
  // Both one and two dashes are accepted. Help ends with 0 and writes to standard error like the
  // usage text of an option error, which ends with 2; only the version goes to standard output.
  const std::vector<Case> cases = {
      // No server is reachable on port 1: -version must not try.
      {{"-version", "-port", "1", "-dbs", "a,b"}, 0, kVersionLines, ""},
      {{"--version=true"}, 0, kVersionLines, ""},
      {{"-h"}, 0, "", "Usage of "},
      {{"-help"}, 0, "", "  -rsearch regular expression\n"},
      {{"-nosuch"}, 2, "", "Usage of "},
      {{"-verbose=maybe"}, 2, "", "  -dbs databases\n"},
  };
  for (const Case& c : cases) {
    const RunResult run =
        RunConfluxer(work.path(), c.args, {"ZUMEK_DB_PASSWORD=deployment-secret-y"});
    EXPECT_EQ(run.status, c.status) << c.args[0];
    EXPECT_EQ(run.out, c.out) << c.args[0];
    // An empty err_part needs its own branch, because Contains finds an empty text in everything
    // and would let any output pass.
    if (c.err_part.empty()) {
      EXPECT_EQ(run.err, "") << c.args[0];
    } else {
      EXPECT_TRUE(Contains(run.err, c.err_part)) << c.args[0] << run.err;
    }
    EXPECT_FALSE(Contains(run.err, "deployment-secret-y"));
  }
}

}  // namespace
}  // namespace confluxer_test
