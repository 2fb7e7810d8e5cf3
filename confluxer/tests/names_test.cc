// Names of the grouped database and of the sources.

#include <gtest/gtest.h>

#include "confluxer/sql_connect/names.h"

namespace sql_connect {
namespace {

TEST(NamesTest, SystemSchemasInAnyLetterCase) {
  for (const char* name : {"mysql", "MySQL", "information_schema", "INFORMATION_SCHEMA",
                           "performance_schema", "sys", "SYS"}) {
    EXPECT_TRUE(IsSystemSchema(name)) << name;
  }
  // Near misses: mysql2 and my show that the whole name is compared, not just its beginning.
  for (const char* name : {"mysql2", "sys_out", "my", "", "zumek_out"}) {
    EXPECT_FALSE(IsSystemSchema(name)) << name;
  }
}

TEST(NamesTest, GroupedNameMustNotReplaceASourceOrSystemSchema) {
  const std::vector<std::string> sources = {"out_a", "out_b"};
  EXPECT_TRUE(CheckGroupedName("out_grouped", sources).ok());
  // OUT_B is refused because of out_b: names that differ only in letter case can be the same
  // database on a server.
  for (const char* name : {"out_a", "out_b", "OUT_B", "mysql", "Sys"}) {
    EXPECT_FALSE(CheckGroupedName(name, sources).ok()) << name;
  }
}

TEST(NamesTest, DataDirectoryNamesEncodeWhatIsNotALetterDigitOrUnderscore) {
  struct Case {
    std::string name;
    bool mapped;
    std::string directory;
  };
  // An encoded character is an @ and four hex digits: '-' is 0x2d and gives @002d. 64 characters
  // pass and 65 do not.
  const std::vector<Case> cases = {
      {"zumek_out_2024", true, "zumek_out_2024"},
      {"my-db", true, "my@002ddb"},
      {"zq`b';x", true, "zq@0060b@0027@003bx"},
      {"a.b c", true, "a@002eb@0020c"},
      {"A$", true, "A@0024"},
      {"", false, ""},
      {".", false, ""},
      {"..", false, ""},
      {"trailing ", false, ""},
      {std::string(64, 'x'), true, std::string(64, 'x')},
      {std::string(65, 'x'), false, ""},
      {"caf\xc3\xa9", false, ""},
  };
  for (const Case& c : cases) {
    // The preset value shows that a refused name empties the output instead of leaving what the
    // caller had in it.
    std::string directory = "left over";
    EXPECT_EQ(DataDirectoryName(c.name, &directory), c.mapped) << c.name;
    EXPECT_EQ(directory, c.directory) << c.name;
  }
}

}  // namespace
}  // namespace sql_connect
