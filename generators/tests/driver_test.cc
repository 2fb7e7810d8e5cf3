// The generator's command line, "MySQL.txt", start-up test and end-of-run
// summary, run as a separate process against the test server.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/version.h"
#include "generators/tests/test_support.h"

namespace generators_testing {
namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Every run's output must be free of the password, whatever the outcome.
void ExpectPasswordHidden(const ProgramResult& result, const std::string& password) {
  // An empty password would be found in any text and fail every run, so the test server's account
  // needs a real one.
  EXPECT_FALSE(Contains(result.out, password)) << result.out;
  EXPECT_FALSE(Contains(result.err, password)) << result.err;
}

// GoogleTest builds a new fixture for each test, so each one starts with its own scratch database
// and work tree, and a test may drop tables or rewrite MySQL.txt without disturbing the others.
class DriverTest : public ::testing::Test {
 protected:
  DriverTest() : db_(ScratchName("rw_driver_")), tree_(ScratchName("driver-")) {
    // The tables must exist before any run, because the program queries the execution database at
    // start-up even when no module matches.
    db_.CreateExecutionTables();
    // The program learns its port from this file, so without it a run would try 3306 instead of
    // the test server.
    tree_.WriteMySqlTxt(std::to_string(db_.endpoint().port) + "\n");
  }

  // Tests start the program through this wrapper so that each run is also checked for a leaked
  // password.
  ProgramResult Run(const std::vector<std::string>& args,
                    const std::optional<std::string>& password_env = std::nullopt) {
    ProgramResult result = RunRatewright(tree_.work_dir(), args, password_env);
    // Covers the server's real password only. Tests that supply another secret have to look for it
    // themselves.
    ExpectPasswordHidden(result, db_.endpoint().password);
    return result;
  }

  ScratchDatabase db_;
  WorkTree tree_;
};

TEST_F(DriverTest, HelpPrintsUsageOnStandardErrorAndExitsZero) {
  for (const char* flag : {"-h", "--help", "-help"}) {
    // A password in the environment serves as the default for -dbpwd, so the usage text could show
    // it as that option's default value. The checks below make sure it does not.
    const ProgramResult result = Run({flag}, "secret-from-environment");
    EXPECT_EQ(result.exit_status, 0) << flag;
    for (const char* option : {"-class", "-db", "-dbuser", "-dbpwd", "-params", "-isproject",
                               "-saveromd", "Name of ZUMEK Execution MySQL database",
                               "Optional flag to save ROMD data", "executiondbname"}) {
      EXPECT_TRUE(Contains(result.err, option)) << flag << " lacks " << option;
    }
    EXPECT_FALSE(Contains(result.err, "secret-from-environment")) << result.err;
    // Neither the configuration nor the database query may show up, which proves that help ends
    // the run before any connection is used.
    EXPECT_FALSE(Contains(result.out, "Class name to execute:")) << result.out;
    EXPECT_FALSE(Contains(result.out, "Running query")) << result.out;
  }
}

TEST_F(DriverTest, BadCommandLineExitsTwoWithUsage) {
  // An unknown option, an option whose value is missing at the end of the line, and a stray word
  // between options.
  const std::vector<std::vector<std::string>> command_lines = {
      {"-nosuchoption", "x"},
      {"--db=x", "-db"},
      // A stray word would silently drop the options after it.
      {"-dbuser", "u", "extra", "-dbpwd", "x"},
  };
  for (const auto& args : command_lines) {
    const ProgramResult result = Run(args);
    EXPECT_EQ(result.exit_status, 2) << args[0];
    EXPECT_TRUE(Contains(result.err, "-dbuser")) << result.err;
    // The command line must be rejected before the database is touched.
    EXPECT_FALSE(Contains(result.out, "Running query")) << result.out;
  }
}

// Walks through a complete run that does no work, so the fixed text of the log can be checked
// without a module's output. The parameters are echoed exactly as given, inner and leading spaces
// included, which is why two spaces follow "Execution parameters:". The word true after -isproject
// is reported as false, while the 1 given to saveromd is reported as true.
TEST_F(DriverTest, PrintsTheConfigurationAndEndsWithZeroEventsWhenNoModuleMatches) {
  const ProgramResult result =
      Run({"-class", "NoSuchModule", "--db=" + db_.endpoint().database, "-dbuser",
           db_.endpoint().user, "-dbpwd", db_.endpoint().password, "-params", " p , q ,,r",
           "-isproject", "true", "--saveromd=1"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const std::string port = std::to_string(db_.endpoint().port);
  // The element type is spelled out because literals and built strings are mixed. The last two
  // entries are only the start of their lines, since time and memory use differ from run to run.
  for (const std::string& line : std::vector<std::string>{
           "ZUMEK external generator starting...\n",
           "Reading the global configuration values...\n",
           "Generator configuration running from: " + tree_.work_dir().string() + "\n",
           "Class name to execute: NoSuchModule\n",
           "Execution parameters:  p , q ,,r\n",
           "Execution database: " + db_.endpoint().database + "\n",
           "Using MySQL user: " + db_.endpoint().user + "\n",
           "Connecting to MySQL on: " + port + "\n",
           "IsProject: false\n",
           "SaveROMD: true\n",
           "Done reading the global configuration values.\n",
           "Opening execution database connection...\n",
           "Doing database ping to verify execution database connection...\n",
           "Running query in execution database...\n",
           "Execution database query succeeded.\n",
           "Executing final SQL...\n",
           "Final SQL done.\n",
           "ZUMEK external generator done with 0 events.\n",
           "GeneratorBusyCount: 0\nPendingSqlCount: 0, TotalSqlCount: 0, MaxPendingSqlCount: 0\n",
           "ZUMEK external generator took this amount of time: ",
           "Memory: max=",
       }) {
    EXPECT_TRUE(Contains(result.out, line)) << "missing: " << line << "\nin:\n" << result.out;
  }
  EXPECT_FALSE(Contains(result.out, "Error reading MySQL.txt"));
  // The output table must not appear when no module has run.
  EXPECT_FALSE(db_.TableExists("genRatesOpModeDistribution"));
  EXPECT_TRUE(result.err.empty()) << result.err;
}

TEST_F(DriverTest, MySqlTxtGivesThePort) {
  const std::string port = std::to_string(db_.endpoint().port);
  // Covers Windows line ends, surrounding blanks and line breaks, a file without a final newline,
  // and a leading UTF-8 byte order mark.
  for (const std::string& content :
       {port + "\r\n", "\n " + port + " \t\n\n", port, "\xEF\xBB\xBF" + port + "\r\n"}) {
    // Replaces the file written by the fixture's constructor.
    tree_.WriteMySqlTxt(content);
    const ProgramResult result = Run(ConnectionArgs(db_, "none"));
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_TRUE(Contains(result.out, "Connecting to MySQL on: " + port + "\n")) << result.out;
  }
}

TEST_F(DriverTest, MissingMySqlTxtKeepsPort3306) {
  // The file sits in the tree's root, while the program is started in its work directory.
  std::filesystem::remove(tree_.root() / "MySQL.txt");
  // The exit status is not asserted, because it depends on whether some server on this machine
  // happens to answer on 3306.
  const ProgramResult result = Run(ConnectionArgs(db_, "none"));
  EXPECT_TRUE(Contains(result.out,
                       "Error reading MySQL.txt (this may not necessarily be a problem): "))
      << result.out;
  EXPECT_TRUE(Contains(result.out, "Connecting to MySQL on: 3306\n")) << result.out;
  // Nothing may listen on 3306 here; when nothing does, the failure says why
  // that port was tried.
  if (result.exit_status == 2 && Contains(result.err, "connect")) {
    // A bare connection error would hide where the port came from, so the message must give the
    // port, the file's path and the system's reason for not reading it.
    EXPECT_TRUE(Contains(result.err, "(connecting to localhost:3306, the default port, as " +
                                         (tree_.root() / "MySQL.txt").string() +
                                         " could not be read: No such file or directory)"))
        << result.err;
  }
}

// A file that exists but holds no plain number is an error, unlike a missing file, which falls
// back to 3306. The digits inside "port 3307" must not be picked out, and the message quotes the
// text without its line break.
TEST_F(DriverTest, UnusablePortInMySqlTxtStopsWithMessage) {
  tree_.WriteMySqlTxt("port 3307\n");
  const ProgramResult result = Run(ConnectionArgs(db_, "none"));
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_TRUE(Contains(result.err, "ERROR in Lumo generator, causing a panic: invalid MySQL port "
                                   "\"port 3307\""))
      << result.err;
}

TEST_F(DriverTest, WrongPasswordStopsBeforeAnyModule) {
  std::vector<std::string> args = ConnectionArgs(db_, kRemapClassName);
  // Relies on ConnectionArgs putting the password last.
  args.back() = "not-the-password";
  const ProgramResult result = Run(args);
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_TRUE(Contains(result.err, "ERROR in Lumo generator, causing a panic: ")) << result.err;
  EXPECT_TRUE(Contains(result.err, "Access denied")) << result.err;
  EXPECT_FALSE(Contains(result.out, "Running query in execution database...")) << result.out;
  // The wrapper looks for the real password only, so the wrong one is checked here.
  EXPECT_FALSE(Contains(result.err, "not-the-password")) << result.err;
  // A class that would do work was named, so the absent table shows that the login failure came
  // first.
  EXPECT_FALSE(db_.TableExists("genRatesOpModeDistribution"));
}

TEST_F(DriverTest, PasswordDefaultsToTheEnvironmentAndTheOptionOverridesIt) {
  std::vector<std::string> without_password = ConnectionArgs(db_, "none");
  // Removes the final two arguments, the password option and its value, so the program has to look
  // in the environment.
  without_password.resize(without_password.size() - 2);
  // The first three runs show that the environment is used when the option is absent: the right
  // password works, and a wrong or missing one fails. The last gives the right password as an
  // option beside a wrong one in the environment, so success there proves that the option wins.
  EXPECT_EQ(Run(without_password, db_.endpoint().password).exit_status, 0);
  EXPECT_EQ(Run(without_password, "wrong-password").exit_status, 2);
  EXPECT_EQ(Run(without_password).exit_status, 2);
  EXPECT_EQ(Run(ConnectionArgs(db_, "none"), "wrong-password").exit_status, 0);
}

TEST_F(DriverTest, MissingStartUpTableStopsWithMessage) {
  // The start-up query reads this table, so dropping it makes that query fail although the
  // connection itself is good.
  db_.Execute("drop table ageCategory");
  const ProgramResult result = Run(ConnectionArgs(db_, kRemapClassName));
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_TRUE(Contains(result.err, "ERROR in Lumo generator, causing a panic: ")) << result.err;
  EXPECT_TRUE(Contains(result.err, "ageCategory")) << result.err;
  EXPECT_FALSE(Contains(result.out, "Execution database query succeeded.")) << result.out;
}

TEST_F(DriverTest, ClassNamesMatchWithoutRegardToCase) {
  const struct {
    const char* class_name;
    // True when the run is expected to leave RatesOpModeDistributionBackup behind, which this test
    // takes as the sign that the remapping module ran.
    bool remaps;
    bool unknown;  // a line names the known classes
  } cases[] = {
      {"SOURCETYPEPHYSICS.UPDATEOPERATINGMODEDISTRIBUTION.RATESOPMODEDISTRIBUTION", true, false},
      {"sourcetypephysics.updateoperatingmodedistribution.ratesopmodedistribution", true, false},
      {"SourceTypePhysics.updateOperatingModeDistribution", false, true},
      // Known, but declines to start without its parameters.
      {"basERATEgenerator.GENERATEbaserates", false, false},
  };
  for (const auto& c : cases) {
    // The cases share one database, so a backup left by an earlier case would make a later one
    // look as if it had remapped.
    db_.Execute("drop table if exists RatesOpModeDistributionBackup");
    const ProgramResult result = Run(ConnectionArgs(db_, c.class_name));
    // An unknown class name is reported in the log but is not a failure.
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(db_.TableExists("RatesOpModeDistributionBackup"), c.remaps) << c.class_name;
    // A run that starts no module has nothing to wait for. A remapping run
    // counts the events its main thread waited for, which may be none when
    // the module and the writers end before the main thread first looks.
    if (!c.remaps) {
      EXPECT_TRUE(Contains(result.out, "ZUMEK external generator done with 0 events.")) << c.class_name;
    }
    // Compared with the expected flag so that the line must also be absent for known classes,
    // including the one that declines to start. The third case is only the front part of a known
    // name, so a name has to match in full, and the message repeats it as typed.
    EXPECT_EQ(Contains(result.out,
                       "No module has the class name \"" + std::string(c.class_name) +
                           "\"; the known classes are "
                           "SourceTypePhysics.updateOperatingModeDistribution.RatesOpModeDistribution"
                           " and BaseRateGenerator.generateBaseRates (in any letter case). Nothing "
                           "was run.\n"),
              c.unknown)
        << c.class_name << result.out;
  }
}

TEST_F(DriverTest, VersionIsShownAndInTheLog) {
  const ProgramResult version = Run({"-version"});
  EXPECT_EQ(version.exit_status, 0) << version.err;
  // The leading line break pins the version to the start of a line of its own.
  EXPECT_TRUE(Contains(version.out, std::string("\nratewright ") + common::VersionText() + "\n"))
      << version.out;
  EXPECT_FALSE(Contains(version.out, "Running query")) << version.out;
  // An ordinary run must log the same version text directly after its first line, so a saved log
  // tells which build produced it.
  const ProgramResult run = Run(ConnectionArgs(db_, "none"));
  EXPECT_TRUE(Contains(run.out, std::string("ZUMEK external generator starting...\nVersion: ") +
                                    common::VersionText() + "\n"))
      << run.out;
}

}  // namespace
}  // namespace generators_testing
