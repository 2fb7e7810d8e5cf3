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
  std::vector<std::string> remaining;
};

Parsed ParseArgs(const std::vector<std::string>& args) {
  Parsed p;
  OptionSet options("prog");
  options.AddString("db", &p.db, "executiondbname", "Name of the `database`");
  options.AddString("pwd", &p.pwd, "s3cret", "password", /*secret_default=*/true);
  options.AddBool("verbose", &p.verbose, false, "say more");
  options.AddCustom(
      "list",
      [&p](std::string_view v) {
        if (v == "bad") return std::string("not a list");
        p.list_values.emplace_back(v);
        return std::string();
      },
      "", "list of `names`");
  std::ostringstream err;
  p.result = options.Parse(args, err);
  p.err = err.str();
  p.remaining = options.Remaining();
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
  for (const auto& c : cases) {
    const Parsed p = ParseArgs(c.args);
    EXPECT_EQ(p.result, OptionSet::ParseResult::kOk) << p.err;
    EXPECT_EQ(p.db, c.db);
    EXPECT_EQ(p.verbose, c.verbose);
  }
}

TEST(OptionSetTest, StopsAtFirstNonOption) {
  const Parsed p = ParseArgs({"-db", "x", "rest", "-verbose"});
  EXPECT_EQ(p.result, OptionSet::ParseResult::kOk);
  EXPECT_FALSE(p.verbose);
  EXPECT_EQ(p.remaining, (std::vector<std::string>{"rest", "-verbose"}));
  EXPECT_EQ(ParseArgs({"--", "-verbose"}).remaining, (std::vector<std::string>{"-verbose"}));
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
    const Parsed p = ParseArgs({"-db", "x", help});
    EXPECT_EQ(p.result, OptionSet::ParseResult::kHelp);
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
  EXPECT_EQ(out.str(),
            "Usage of p:\n"
            "  -s string\n"
            "    \ttext (default \"a\\\"b\")\n"
            "  -v\tfirst\n"
            "    \tsecond\n");
}

}  // namespace
}  // namespace common
