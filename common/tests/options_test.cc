/*
 * Drives OptionSet with whole argument lists and compares the parse result, the stored values and
 * the exact text written for errors and help. Most tests go through ParseArgs, which declares the
 * same four options afresh, parses one list and hands back everything the parse touched. The case
 * tables therefore need only arguments and expectations, and no value carries over from one case
 * to the next. The last test builds its own set to pin down the layout of the listing.
 */
#include "common/options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace common {
namespace {

struct Parsed {
  std::string db, pwd;
  bool verbose = false;
  std::vector<std::string> list_values;
  OptionSet::ParseResult result;
  std::string err;
};

// The options write through pointers into p, and the "list" callback holds p by reference, so p is
// declared before the set and stays in place until Parse has run. Errors and help go to a string
// stream, whose text ends up in p.err.
Parsed ParseArgs(const std::vector<std::string>& args) {
  Parsed p;
  OptionSet options("prog");
  options.AddString("db", &p.db, "executiondbname", "Name of the `database`");
  options.AddString("pwd", &p.pwd, "s3cret", "password", /*secret_default=*/true);
  options.AddBool("verbose", &p.verbose, false, "say more");
  options.AddCustom(
      "list",
      [&p](std::string_view v) {
        // The callback's return value is its verdict: an empty string accepts the value, any other
        // text refuses it and becomes the end of the error message, as in "invalid value "bad" for
        // flag -list: not a list".
        if (v == "bad") return std::string("not a list");
        p.list_values.emplace_back(v);
        return std::string();
      },
      "", "list of `names`");
  std::ostringstream err;
  p.result = options.Parse(args, err);
  p.err = err.str();
  return p;
}

TEST(OptionSetTest, AcceptsDashesEqualsAndNextArgument) {
  const struct {
    std::vector<std::string> args;
    std::string db;
    bool verbose;
  } cases[] = {
      {{}, "executiondbname", false},
      {{"-db", "x"}, "x", false},
      {{"--db", "x"}, "x", false},
      {{"-db=x"}, "x", false},
      {{"--db=x=y"}, "x=y", false},
      {{"-db", "-verbose"}, "-verbose", false},
      {{"-db=a", "-db=b"}, "b", false},
      {{"-verbose", "-db", "x"}, "x", true},
      {{"-verbose=true"}, "executiondbname", true},
      {{"-verbose", "-verbose=0"}, "executiondbname", false},
  };
  // The table fixes some easily broken rules: only the first "=" splits, so "--db=x=y" stores
  // "x=y"; a string option takes the next argument even if it starts with a dash; and the last of
  // several settings wins, so "-db=a -db=b" leaves "b".
  for (const auto& c : cases) {
    const Parsed p = ParseArgs(c.args);
    EXPECT_EQ(p.result, OptionSet::ParseResult::kOk) << p.err;
    EXPECT_EQ(p.db, c.db);
    EXPECT_EQ(p.verbose, c.verbose);
  }
}

// A word the parser stopped at would silently drop the options after it, or
// turn "-verbose false" into true: it is refused before anything is set up.
TEST(OptionSetTest, RefusesAnyArgumentLeftAfterTheOptions) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-verbose", "false"},
       "unexpected argument \"false\" after -verbose, whose value can only follow \"=\": write "
       "-verbose=false\n"},
      {{"--verbose", "0", "-db", "x"},
       "unexpected argument \"0\" after -verbose, whose value can only follow \"=\": write "
       "-verbose=0\n"},
      {{"-verbose", "maybe"},
       "unexpected argument \"maybe\": only options are accepted (-name value or -name=value)\n"},
      {{"-db", "u", "extra", "-pwd", "x"},
       "unexpected argument \"extra\": only options are accepted (-name value or -name=value)\n"},
      {{"-verbose=false", "false"},
       "unexpected argument \"false\": only options are accepted (-name value or -name=value)\n"},
      {{"rest"},
       "unexpected argument \"rest\": only options are accepted (-name value or -name=value)\n"},
      {{"-"}, "unexpected argument \"-\": only options are accepted (-name value or -name=value)\n"},
      {{"--", "-verbose"}, "unexpected argument \"-verbose\" after \"--\": only options are accepted\n"},
      {{"-verbose", "--", "false"},
       "unexpected argument \"false\" after \"--\": only options are accepted\n"},
  };
  for (const auto& c : cases) {
    const Parsed p = ParseArgs(c.args);
    EXPECT_EQ(p.result, OptionSet::ParseResult::kError) << c.args[0];
    // Compares the whole first line, line feed included. Without a line feed in the text, find
    // gives npos, npos + 1 wraps to 0, and the empty result fails the comparison.
    EXPECT_EQ(p.err.substr(0, p.err.find('\n') + 1), c.message);
    // "Usage of prog:\n" is 15 characters long, so this requires the listing to start directly
    // after the one-line message.
    EXPECT_EQ(p.err.substr(c.message.size(), 15), "Usage of prog:\n") << p.err;
  }
  // Options and values that only look like stray words are still taken.
  const Parsed dashes = ParseArgs({"-db", "--", "-verbose", "--"});
  // The first "--" is taken as the value of -db, and the second ends the options with nothing
  // after it, so neither is an error.
  EXPECT_EQ(dashes.result, OptionSet::ParseResult::kOk) << dashes.err;
  EXPECT_EQ(dashes.db, "--");
  EXPECT_TRUE(dashes.verbose);
  EXPECT_EQ(dashes.err, "");
}

TEST(OptionSetTest, ReportsErrorsWithTheUsageListing) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-nope"}, "flag provided but not defined: -nope\n"},
      {{"-db"}, "flag needs an argument: -db\n"},
      {{"-verbose=maybe"}, "invalid boolean value \"maybe\" for -verbose: parse error\n"},
      {{"-list", "bad"}, "invalid value \"bad\" for flag -list: not a list\n"},
      {{"---db"}, "bad flag syntax: ---db\n"},
  };
  for (const auto& c : cases) {
    const Parsed p = ParseArgs(c.args);
    EXPECT_EQ(p.result, OptionSet::ParseResult::kError);
    EXPECT_EQ(p.err.substr(0, c.message.size()), c.message);
    EXPECT_NE(p.err.find("Usage of prog:\n"), std::string::npos);
  }
}

TEST(OptionSetTest, HelpListsOptionsAlphabeticallyAndHidesSecrets) {
  for (const char* help : {"-h", "--help"}) {
    // -db is set before help is asked for, yet the listing below shows "executiondbname" and not
    // "x": it prints the declared default, not the variable's present value.
    const Parsed p = ParseArgs({"-db", "x", help});
    EXPECT_EQ(p.result, OptionSet::ParseResult::kHelp);
    // The word in backquotes in a usage text names the option's value and loses its quotes: "Name
    // of the `database`" gives "-db database". Without one a string option shows "string" and a
    // bool shows nothing. Empty and false defaults are left out, as is the secret one of -pwd.
    EXPECT_EQ(p.err,
              "Usage of prog:\n"
              "  -db database\n"
              "    \tName of the database (default \"executiondbname\")\n"
              "  -list names\n"
              "    \tlist of names\n"
              "  -pwd string\n"
              "    \tpassword\n"
              "  -verbose\n"
              "    \tsay more\n");
    EXPECT_EQ(p.err.find("s3cret"), std::string::npos);
  }
}

TEST(OptionSetTest, MultiLineUsageIsIndentedAndShortBoolsStayOnOneLine) {
  bool v = false;
  std::string s;
  OptionSet options("p");
  options.AddBool("v", &v, false, "first\nsecond");
  options.AddString("s", &s, "a\"b", "text");
  std::ostringstream out;
  options.PrintUsage(out);
  // A one-letter bool has its text on the same line after a tab, while later lines get four spaces
  // and a tab. The quote inside the default is escaped, and -s precedes -v although it was added
  // second.
  EXPECT_EQ(out.str(),
            "Usage of p:\n"
            "  -s string\n"
            "    \ttext (default \"a\\\"b\")\n"
            "  -v\tfirst\n"
            "    \tsecond\n");
}

}  // namespace
}  // namespace common
