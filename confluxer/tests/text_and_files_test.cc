// Pure helpers: option value splitting, SQL text, column types, statement
// texts, snapshot comparison, file helpers and the port file.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "common/utf8_path.h"
#include "confluxer/sql_connect/inputs.h"
#include "confluxer/sql_connect/run_summary.h"
#include "confluxer/sql_connect/running_statements.h"
#include "confluxer/sql_connect/schema.h"
#include "confluxer/sql_connect/sql_text.h"
#include "confluxer/sql_connect/table_update.h"
#include "confluxer/tests/test_support.h"
#include "confluxer/utils/files.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace sql_connect {
namespace {

namespace fs = std::filesystem;
using confluxer_test::TempDir;

// Every comma and every space is a separator of its own, once blanks at the ends are gone. In "a,
// b" the comma and the space therefore enclose an empty name, and an empty value gives a list of
// one empty name, not an empty list.
TEST(SplitDatabaseListTest, CommasAndSingleSpacesSeparate) {
  struct Case {
    std::string value;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"a,b", {"a", "b"}},
      {"a b", {"a", "b"}},
      {"a, b", {"a", "", "b"}},
      {"  a,b  ", {"a", "b"}},
      {"a  b", {"a", "", "b"}},
      {"single", {"single"}},
      {"", {""}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitDatabaseList(c.value), c.names) << c.value;
}

TEST(SqlTextTest, NamesAreBackQuotedWithBackQuotesDoubled) {
  EXPECT_EQ(QuoteName("zumekrun"), "`zumekrun`");
  EXPECT_EQ(QuoteName("a`b"), "`a``b`");
  // Inside back quotes only another back quote can end the name, so the quote, semicolons and
  // comment dashes stay part of it.
  EXPECT_EQ(QuoteName("x'; DROP DATABASE y; --"), "`x'; DROP DATABASE y; --`");
  // Each part is quoted on its own. The three back quotes after d are the doubled one from the
  // name and the closing one.
  EXPECT_EQ(QualifiedName("d`", "t"), "`d```.`t`");
}

TEST(SqlTextTest, StringLiteralUnescapingMatchesTheServerButNeverEndsTheLiteral) {
  struct Case {
    std::string literal_text;
    std::string pattern;
  };
  // The left side is the text as typed between the quotes, in raw strings so that each backslash
  // shown is a real one. The expected text of the control character case ends in a NUL byte, so
  // its length 6 is given; without it the string would stop before that byte.
  const std::vector<Case> cases = {
      {R"(^run_\\d+$)", R"(^run_\d+$)"},        // documented: \\d reaches the pattern as \d
      {R"(^run_\d+$)", "^run_d+$"},             // a lone backslash before d is dropped
      {R"(a\'b)", "a'b"},                       // escaped quote
      {"a''b", "a'b"},                          // doubled quote
      {"a'b", "a'b"},                           // a lone quote is just text
      {"'; DROP DATABASE x; --", "'; DROP DATABASE x; --"},
      {R"(\'; DROP DATABASE x; --)", "'; DROP DATABASE x; --"},
      {R"(a\)", R"(a\)"},                       // trailing backslash kept
      {R"(\n\t\r\b\Z\0)", std::string("\n\t\r\b\x1a\0", 6)},
      {R"(100\%\_)", R"(100\%\_)"},             // \% and \_ stay as written
      {R"(\"q\")", "\"q\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UnescapeStringLiteral(c.literal_text), c.pattern) << c.literal_text;
  }
}

TEST(SplitColumnTypeTest, TypeSizeAndUnsigned) {
  struct Case {
    std::string column_type;
    std::string type, size;
    bool is_unsigned;
  };
  // The size is the text between the parentheses, kept as a string because "10,2" is not a single
  // number. A word after unsigned, such as zerofill, changes none of the three fields checked.
  const std::vector<Case> cases = {
      {"int(10) unsigned", "int", "10", true},
      {"double", "double", "", false},
      {"decimal(10,2)", "decimal", "10,2", false},
      {"int(11)", "int", "11", false},
      {"smallint(5) unsigned zerofill", "smallint", "5", true},
      {"varchar(100)", "varchar", "100", false},
  };
  for (const Case& c : cases) {
    // A new Column per case matters: a type without parentheses leaves Size alone, so with a
    // shared one "double" would still show the 10 of the case before it.
    Column column;
    SplitColumnType(c.column_type, &column);
    EXPECT_EQ(column.Type, c.type) << c.column_type;
    EXPECT_EQ(column.Size, c.size) << c.column_type;
    EXPECT_EQ(column.Unsigned, c.is_unsigned) << c.column_type;
  }
}

TEST(SplitColumnTypeTest, TypeWithoutParenthesesKeepsThePreviousSize) {
  Column column;
  // The preset 7 must survive, which shows that Size is assigned only when the type has
  // parentheses. Code that reuses a Column has to reset Size itself.
  column.Size = "7";
  SplitColumnType("float", &column);
  EXPECT_EQ(column.Type, "float");
  EXPECT_EQ(column.Size, "7");
}

TEST(StatementTest, AutoIncrementSwitch) {
  // MODIFY replaces the whole column definition in MySQL, so type, sign and nullability must be
  // repeated or they would be lost. The column is marked as auto-increment in both calls; the
  // Switch argument alone decides whether AUTO_INCREMENT is written.
  Column run_id{"ZUMEKRunID", 0, "int", "10", true, false, "NULL", true};
  EXPECT_EQ(AutoIncStatement("src", run_id, "zumekrun", Switch::kOff),
            "ALTER TABLE `src`.`zumekrun` MODIFY `ZUMEKRunID` int(10) UNSIGNED NOT NULL");
  EXPECT_EQ(AutoIncStatement("src", run_id, "zumekrun", Switch::kOn),
            "ALTER TABLE `src`.`zumekrun` MODIFY `ZUMEKRunID` int(10) UNSIGNED NOT NULL "
            "AUTO_INCREMENT");
  // A nullable column gets DEFAULT NULL where the others get NOT NULL.
  Column nullable{"ZUMEKRunID", 0, "int", "11", false, true, "NULL", true};
  EXPECT_EQ(AutoIncStatement("s", nullable, "t", Switch::kOff),
            "ALTER TABLE `s`.`t` MODIFY `ZUMEKRunID` int(11) DEFAULT NULL");
  Column no_size{"ZUMEKRunID", 0, "bigint", "", false, false, "NULL", true};
  EXPECT_EQ(AutoIncStatement("s", no_size, "t", Switch::kOn),
            "ALTER TABLE `s`.`t` MODIFY `ZUMEKRunID` bigint() NOT NULL AUTO_INCREMENT");
}

TEST(StatementTest, PrimaryKeySwitchKeepsTheListedOrder) {
  // The comma-joined list is split so that each column is quoted separately; quoted as one piece
  // it would name a single column. Its form is the one PrimaryKeyColumns returns.
  EXPECT_EQ(KeyStatement("s", "zumekoutput", "ZUMEKRunID,yearID,pollutantID", Switch::kOn),
            "ALTER TABLE `s`.`zumekoutput` ADD PRIMARY KEY (`ZUMEKRunID`,`yearID`,`pollutantID`)");
  // Dropping needs no column list, since a table has at most one primary key.
  EXPECT_EQ(KeyStatement("s", "zumekoutput", "ZUMEKRunID", Switch::kOff),
            "ALTER TABLE `s`.`zumekoutput` DROP PRIMARY KEY");
}

TEST(StatementTest, InsertUsesOneColumnListOnBothSidesWithTheRunNumberSelected) {
  Table table;
  table.Name = "zumekoutput";
  // The columns are added out of order on purpose. The statement follows the position field (0, 1,
  // 2), whereas sorting by name would put a`b before yearID. Both sides must use the same
  // sequence, because INSERT ... SELECT matches columns by position, not by name.
  table.Columns["yearID"] = Column{"yearID", 1, "smallint", "6", false, false, "NULL", false};
  table.Columns["ZUMEKRunID"] = Column{"ZUMEKRunID", 0, "int", "10", true, false, "NULL", false};
  table.Columns["a`b"] = Column{"a`b", 2, "double", "", false, true, "NULL", false};
  // Without a run number the source's own ZUMEKRunID values are copied. IGNORE makes the server
  // skip rows whose key already exists in the target instead of failing the statement.
  EXPECT_EQ(InsertStatement("g", "s", table, std::nullopt),
            "INSERT IGNORE INTO `g`.`zumekoutput` (`ZUMEKRunID`,`yearID`,`a``b`) SELECT "
            "`ZUMEKRunID`,`yearID`,`a``b` FROM `s`.`zumekoutput`");
  // The run number is given in the SELECT: the source keeps its own.
  EXPECT_EQ(InsertStatement("g", "s", table, 12),
            "INSERT IGNORE INTO `g`.`zumekoutput` (`ZUMEKRunID`,`yearID`,`a``b`) SELECT "
            "12,`yearID`,`a``b` FROM `s`.`zumekoutput`");
}

// The smallest snapshot with a column and an index: one table, one column, one primary key. Each
// call builds a new one, so a test can change its copy without touching the base.
Database SampleSnapshot() {
  Database db;
  db.Name = "a";
  Table& t = db.Schema["zumekoutput"];
  t.Name = "zumekoutput";
  t.Columns["ZUMEKRunID"] = Column{"ZUMEKRunID", 0, "int", "10", true, false, "NULL", false};
  t.Keys["PRIMARY"]["ZUMEKRunID"] = Key{"PRIMARY", "ZUMEKRunID", true, "BTREE"};
  t.KeyColumnOrder["PRIMARY"] = {"ZUMEKRunID"};
  return db;
}

TEST(CompatibilityTest, TheFirstDifferenceInColumnsOrIndexesIsNamed) {
  const Database base = SampleSnapshot();
  Database same = SampleSnapshot();
  // Name and ID differ between any two databases being merged, so neither may count as a
  // difference.
  same.Name = "b";
  same.ID = 7;
  same.Schema["zumekoutput"].KeyColumnOrder.clear();  // key order is not compared
  // An empty text means that nothing differs; Check_compability has to agree with it in both
  // directions, here and in the cases below.
  EXPECT_EQ(base.FirstDifference(same), "");
  EXPECT_TRUE(base.Check_compability(same));

  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; one that captured a
    // variable would not convert to it.
    void (*change)(Database&);
    std::string difference;  // as base a sees b
  };
  // The expected messages share these prefixes, which lead from the table down to the column or
  // index entry at fault.
  const std::string column = "table zumekoutput, column ZUMEKRunID: ";
  const std::string key = "table zumekoutput, index PRIMARY, column ZUMEKRunID: ";
  const std::vector<Case> cases = {
      {"index type", [](Database& d) { d.Schema["zumekoutput"].Keys["PRIMARY"]["ZUMEKRunID"].Index_type = "HASH"; },
       key + "index type differs (BTREE in a, HASH in b)"},
      {"unique", [](Database& d) { d.Schema["zumekoutput"].Keys["PRIMARY"]["ZUMEKRunID"].Unique = false; },
       key + "unique differs (yes in a, no in b)"},
      {"extra index", [](Database& d) { d.Schema["zumekoutput"].Keys["k"]["ZUMEKRunID"] = Key{"k", "ZUMEKRunID", false, "BTREE"}; },
       "table zumekoutput: index k is only in b"},
      {"index column", [](Database& d) { d.Schema["zumekoutput"].Keys["PRIMARY"]["x"] = Key{"PRIMARY", "x", true, "BTREE"}; },
       "table zumekoutput, index PRIMARY: column x is only in b"},
      {"size", [](Database& d) { d.Schema["zumekoutput"].Columns["ZUMEKRunID"].Size = "11"; },
       column + "type differs (int(10) unsigned in a, int(11) unsigned in b)"},
      {"unsigned", [](Database& d) { d.Schema["zumekoutput"].Columns["ZUMEKRunID"].Unsigned = false; },
       column + "type differs (int(10) unsigned in a, int(10) in b)"},
      {"nullable", [](Database& d) { d.Schema["zumekoutput"].Columns["ZUMEKRunID"].Nullable = true; },
       column + "nullable differs (no in a, yes in b)"},
      {"default", [](Database& d) { d.Schema["zumekoutput"].Columns["ZUMEKRunID"].Default = "0"; },
       column + "default differs (NULL in a, 0 in b)"},
      {"auto_increment", [](Database& d) { d.Schema["zumekoutput"].Columns["ZUMEKRunID"].AutoIncrement = true; },
       column + "auto_increment differs (no in a, yes in b)"},
      {"order", [](Database& d) { d.Schema["zumekoutput"].Columns["ZUMEKRunID"].Order = 1; },
       column + "position differs (0 in a, 1 in b)"},
      {"extra column", [](Database& d) { d.Schema["zumekoutput"].Columns["x"] = Column{"x", 1, "int", "11", false, true, "NULL", false}; },
       "table zumekoutput: column x is only in b"},
      {"extra table", [](Database& d) { d.Schema["other"].Name = "other"; }, "table other is only in b"},
      // Tables in name order: the first one that differs is named.
      {"two tables", [](Database& d) {
         // The table that sorts later is changed first, so the answer cannot come from the order
         // in which the changes were made.
         d.Schema["zumekoutput"].Columns["ZUMEKRunID"].Nullable = true;
         d.Schema["activity"].Name = "activity";
       }, "table activity is only in b"},
  };
  for (const Case& c : cases) {
    Database changed = SampleSnapshot();
    changed.Name = "b";
    c.change(changed);
    EXPECT_EQ(base.FirstDifference(changed), c.difference) << c.what;
    // Seen from the other side the two databases swap places in the message, so only the presence
    // of a difference is checked, not its wording.
    EXPECT_NE(changed.FirstDifference(base), "") << c.what;
    EXPECT_FALSE(base.Check_compability(changed)) << c.what;
  }
}

TEST(RunSummaryTest, ConsoleReportOfARun) {
  struct Case {
    const char* what;
    RunSummary summary;
    std::vector<std::string> lines;
  };
  const std::string logs = "logs: /w/log/BASE_g.log";
  const std::string each = ", and CONCAT_<source>.log there for each further source";
  // The summary's fields are the grouped database, the number of sources, the number merged, the
  // failures as source and reason, and the interruption text, empty for a run that finished. The
  // CONCAT hint appears only with more than one source, and the failures keep their order.
  const std::vector<Case> cases = {
      {"one source", {"g", 1, 1, {}, ""}, {"grouped database g: 1 of 1 sources merged", logs}},
      {"failures",
       {"g", 3, 1, {{"b", "databases g and b incompatible: x"}, {"c", "no such table"}}, ""},
       {"grouped database g: 1 of 3 sources merged",
        "not merged: b: databases g and b incompatible: x", "not merged: c: no such table",
        logs + each}},
      {"interrupted",
       {"g", 2, 1, {{"b", "Query execution was interrupted"}}, "interrupted by SIGINT"},
       {"grouped database g: 1 of 2 sources merged; interrupted by SIGINT, so g is incomplete",
        "not merged: b: Query execution was interrupted", logs + each}},
  };
  for (const Case& c : cases) EXPECT_EQ(SummaryLines(c.summary, "/w/log/"), c.lines) << c.what;
  // Only a count of 1 takes the singular, so 0 is tested as well.
  EXPECT_EQ(StoppingText(1), "stopping: 1 statement running; Ctrl-C again to quit now");
  EXPECT_EQ(StoppingText(0), "stopping: 0 statements running; Ctrl-C again to quit now");
}

TEST(FilesTest, ExtensionIsFromTheLastDotOfTheLastComponent) {
  // The dot belongs to the extension and upper case is kept, so a caller that looks for .zip must
  // handle .ZIP itself. A dot in a directory name does not count.
  EXPECT_EQ(utils::Extension("run.zip"), ".zip");
  EXPECT_EQ(utils::Extension("run.v2.ZIP"), ".ZIP");
  EXPECT_EQ(utils::Extension("run"), "");
  EXPECT_EQ(utils::Extension("dir.d/run"), "");
}

TEST(FilesTest, ReadFilepathsMapsNamesWithoutExtension) {
  TempDir temp("readfilepaths");
  // Folder and entry names outside ASCII, given and answered in UTF-8, as a
  // user folder such as C:\Users\Zo\xC3\xAB gives them.
  const fs::path dir = temp.path() / common::PathFromUtf8("Zo\xC3\xAB \xC3\xBC");
  fs::create_directory(dir);
  // The files are created out of order, and a.txt competes with a.zip for the key "a". The entry
  // notes.txt shows that the listing is not limited to archives.
  for (const char* name : {"b.zip", "a.zip", "notes.txt", "a.txt"}) {
    std::ofstream(dir / name) << "x";
  }
  // Directories are listed too, under their full name when it has no dot.
  fs::create_directory(dir / "sub");
  fs::create_directory(dir / common::PathFromUtf8("\xC3\xA9t\xC3\xA9"));
  std::map<std::string, std::string> paths;
  ASSERT_TRUE(utils::ReadFilepaths(common::Utf8FromPath(dir), &paths).ok());
  // "a.txt" sorts before "a.zip", which replaces it.
  const std::map<std::string, std::string> expected = {{"a", "a.zip"},
                                                       {"b", "b.zip"},
                                                       {"notes", "notes.txt"},
                                                       {"sub", "sub"},
                                                       {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"}};
  EXPECT_EQ(paths, expected);
  // The map still holds the five entries of the first call, so finding it empty afterwards shows
  // that a failed call clears it and leaves no stale names.
  EXPECT_FALSE(utils::ReadFilepaths(common::Utf8FromPath(dir / "missing"), &paths).ok());
  EXPECT_TRUE(paths.empty());
}

TEST(FilesTest, WriteProbeAnswersOnlyForWritableRegularFilesAndLeavesThemAlone) {
  TempDir dir("probe");
  const fs::path existing = dir.path() / "test.txt";
  std::ofstream(existing) << "keep me";
  // A fixed time well in the past makes any write to the file visible. With a time of just now, a
  // rewrite could fall within the clock's resolution and go unnoticed.
  const auto stamp = std::chrono::system_clock::from_time_t(1600000000);
  fs::last_write_time(existing, std::chrono::file_clock::from_sys(stamp));
  // A directory may carry a name that looks like an archive; it must still be refused as a target.
  fs::create_directories(dir.path() / "a.zip");
  struct Case {
    fs::path path;
    bool writable;
  };
  std::vector<Case> cases = {
      {dir.path() / "new.txt", true},
      {existing, true},
      {dir.path() / "a.zip", false},
      {dir.path() / "missing" / "test.txt", false},
  };
#if !defined(_WIN32)  // creating a symbolic link takes a privilege on Windows
  // Opening this link for writing could create the file it points to. The probe has to refuse it,
  // and the count at the end also shows that no "nowhere" appeared.
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
  cases.push_back({dir.path() / "dangling", false});
#endif
  for (const Case& c : cases) EXPECT_EQ(utils::IsValid(c.path.string()), c.writable) << c.path;
  // The probe answers true for a file that does not exist yet, and must not leave one behind.
  EXPECT_FALSE(fs::exists(dir.path() / "new.txt"));
  EXPECT_EQ(confluxer_test::ReadFile(existing), "keep me");
  EXPECT_EQ(fs::last_write_time(existing), std::chrono::file_clock::from_sys(stamp));
  // Each case stands for one entry in the directory except new.txt, which must not exist, and the
  // file below "missing". With the link there are 5 cases and 3 entries: test.txt, a.zip and
  // dangling. Without it there are 4 and 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
            static_cast<std::ptrdiff_t>(cases.size()) - 2);
}

#if !defined(_WIN32)
TEST(FilesTest, WriteProbeRefusesAFileThatMayNotBeWritten) {
  // Permission bits do not stop root, so the expectation could not hold there.
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  TempDir dir("probe-readonly");
  const fs::path locked = dir.path() / "test.txt";
  std::ofstream(locked) << "x";
  // Read-only for everyone. TempDir can still clean up, since on POSIX removing a file takes write
  // permission on its directory, not on the file.
  fs::permissions(locked, fs::perms(0444));
  EXPECT_FALSE(utils::IsValid(locked.string()));
}
#endif

TEST(FilesTest, FileExistsOnlyForNonDirectories) {
  TempDir dir("fileexists");
  std::ofstream(dir.path() / "f") << "x";
  EXPECT_TRUE(utils::FileExists((dir.path() / "f").string()));
  // The directory exists, yet the answer is false: the function asks for something other than a
  // directory, not merely for an existing path.
  EXPECT_FALSE(utils::FileExists(dir.path().string()));
  EXPECT_FALSE(utils::FileExists((dir.path() / "none").string()));
}

// getPort reads relative to the working directory; each case runs in
// root/one/two with the files it needs.
TEST(GetPortTest, FirstReadableFileTrimmed) {
  struct Case {
    const char* what;
    const char* two_up;  // content of root/<name>, nullptr for none
    const char* here;    // content of root/one/two/<name>
    bool found;
    std::string port;
    std::string file;
    // The default lets a case leave out the name; only the one with the other spelling sets it.
    const char* name = "mysql.txt";
  };
  // A port file is short; a longer one is not read but passed over.
  const std::string too_long(257, '7');
  const std::vector<Case> cases = {
      {"two levels up, line break", "3307\n", nullptr, true, "3307", "../../mysql.txt"},
      {"257 bytes two levels up", too_long.c_str(), "3308", true, "3308", "./mysql.txt"},
      {"256 bytes here", nullptr, too_long.c_str() + 1, true, too_long.substr(1), "./mysql.txt"},
      {"two levels up wins", "3307", "3308", true, "3307", "../../mysql.txt"},
      {"working directory, CR LF and blanks", nullptr, "  3308\r\n", true, "3308", "./mysql.txt"},
      {"byte-order mark", "\xEF\xBB\xBF" "33133\r\n", nullptr, true, "33133", "../../mysql.txt"},
      {"byte-order mark and blanks", nullptr, "\xEF\xBB\xBF 3309 ", true, "3309", "./mysql.txt"},
      // Only a leading mark is one; elsewhere the bytes stay and the port is refused later.
      {"mark inside", nullptr, "33\xEF\xBB\xBF" "07", true, "33\xEF\xBB\xBF" "07", "./mysql.txt"},
      {"ZUMEK's own spelling", "3310\n", nullptr, true, "3310", "../../MySQL.txt", "MySQL.txt"},
      {"none", nullptr, nullptr, false, "", ""},
  };
  const fs::path saved = fs::current_path();
  for (const Case& c : cases) {
    TempDir root("getport");
    // Two levels below the scratch root, so that ../../ leads to that root and not to a directory
    // shared with other programs.
    const fs::path work = root.path() / "one" / "two";
    fs::create_directories(work);
    // Binary mode keeps the line ends as written; text mode on Windows would turn "\n" into CR LF
    // and alter the case.
    if (c.two_up) std::ofstream(root.path() / c.name, std::ios::binary) << c.two_up;
    if (c.here) std::ofstream(work / c.name, std::ios::binary) << c.here;
    fs::current_path(work);
    std::string port, file;
    const bool found = getPort(&port, &file).ok();
    // Restored before any check or skip can leave the loop body, and before `root` is destroyed.
    // Otherwise the next case would start in a removed directory, and Windows refuses to remove
    // the current one.
    fs::current_path(saved);
    // A port file of the machine itself could be found instead of the test's own and spoil the
    // outcome, above all in the case that expects none.
    if (fs::exists("/mysql.txt") || fs::exists("/MySQL.txt")) {
      GTEST_SKIP() << "a port file exists in the root directory of this machine";
    }
    EXPECT_EQ(found, c.found) << c.what;
    EXPECT_EQ(port, c.port) << c.what;
    // On a file system that ignores case both names are one file.
    const bool same_file = std::string(c.name) != "mysql.txt" && file == "../../mysql.txt";
    // The file name is checked only after a success; the port is compared in every case and must
    // be empty when nothing was found.
    if (c.found) {
      EXPECT_TRUE(file == c.file || same_file) << c.what << ": " << file;
    }
  }
}

}  // namespace
}  // namespace sql_connect
