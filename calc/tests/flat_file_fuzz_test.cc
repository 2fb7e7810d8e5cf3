// Seeded random mutations of flat files through the generic reader and the
// field converters. In the sanitizer builds any undefined behaviour, overflow
// or bad memory access on such input stops the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "calc/parse/converters.h"
#include "calc/parse/read_file.h"
#include "calc/tests/mutator.h"

namespace tallier_testing {
namespace {

constexpr int kFiles = 200;

// A fuel supply and a fuel formulation table as ZUMEK writes them.
const std::string kSeeds[] = {
    "26161\t2020\t7\t1\t10\t1001\t0.5\n26161\t2020\t7\t1\t12\t1201\t0.25\n17031\t2020\t7\t2\t20\t2001\t1\n",
    "1001\t10\t9\t30\t10\t0\t0\t0\t25\t12\t0.6\t50\t85\t3.5\t0\t0\t0\t200\t320\r\n"
    "2001\t20\t\\N\t15\t10\t0\t0\t0\t25\t12\t0.6\t50\t85\t3.5\t0\t0\t0\t200\t320\r\n",
};

TEST(FlatFileFuzz, ReaderHandsOverEveryNonEmptyLineAndConvertersTakeAnyField) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("tallier_flat_file_fuzz_" + std::to_string(std::random_device()()));
  Mutator mutator(20261215);
  for (int i = 0; i < kFiles; ++i) {
    const std::string content = mutator.Mutate(kSeeds[mutator.Below(std::size(kSeeds))]);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
    std::vector<std::vector<std::string>> lines;
    parse::ReadAndParseFile(file.parent_path(), file.filename().string(),
                            [&lines](const std::vector<std::string>& fields) {
                              for (const std::string& field : fields) {
                                parse::GetInt(field);
                                parse::GetFloat(field);
                                parse::GetBool(field);
                                parse::GetString(field);
                              }
                              lines.push_back(fields);
                            });
    ASSERT_EQ(lines, ExpectedLines(content)) << "file " << i << ":\n" << content;
  }
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace tallier_testing
