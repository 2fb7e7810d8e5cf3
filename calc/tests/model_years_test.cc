// The expansion of a setup line's model-year range: empty and single-year
// ranges, the clamp at both bounds, the span guard on either side of its
// limit, and the ends of the 64-bit range.
#include "calc/parse/model_years.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace parse {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr ModelYearBounds kBaseRate{1960, 2060};

TEST(ForEachModelYearTest, VisitsEachYearOfTheClampedRangeOrRefusesIt) {
  struct Case {
    const char* name;
    std::int64_t first;
    std::int64_t last;
    ModelYearBounds bounds;
    std::int64_t firstVisited;
    std::int64_t count;  // years visited; 0 when none
    std::string printed;
  };
  const Case cases[] = {
      {"last before first", 2012, 2011, kAnyModelYear, 0, 0, ""},
      {"one year", 2011, 2011, kAnyModelYear, 2011, 1, ""},
      {"clamped below", 1950, 1962, kBaseRate, 1960, 3, ""},
      {"clamped above", 2058, 2070, kBaseRate, 2058, 3, ""},
      {"below the bounds", 1900, 1959, kBaseRate, 0, 0, ""},
      {"above the bounds", 2061, 2080, kBaseRate, 0, 0, ""},
      // The guard looks at the range left after clamping.
      {"clamped at both ends", 0, 99999999999, kBaseRate, 1960, 101, ""},
      {"just under the span limit", 0, 9999, kAnyModelYear, 0, 10000, ""},
      {"at the span limit", 0, 10000, kAnyModelYear, 0, 0,
       "t: model years 0 to 10000 span more than 10000 years; line ignored\n"},
      {"all of int64", kMin, kMax, kAnyModelYear, 0, 0,
       "t: model years -9223372036854775808 to 9223372036854775807 span more than 10000 years; line ignored\n"},
      {"ends at the largest int64", kMax - 2, kMax, kAnyModelYear, kMax - 2, 3, ""},
      {"starts at the smallest int64", kMin, kMin + 1, kAnyModelYear, kMin, 2, ""},
      {"largest before smallest", kMax, kMin, kAnyModelYear, 0, 0, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::int64_t> visited;
    ::testing::internal::CaptureStdout();
    ForEachModelYear("t", c.first, c.last, c.bounds, [&visited](std::int64_t year) { visited.push_back(year); });
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed) << c.name;
    ASSERT_EQ(static_cast<std::int64_t>(visited.size()), c.count) << c.name;
    for (std::size_t i = 0; i < visited.size(); ++i) {
      EXPECT_EQ(visited[i], c.firstVisited + static_cast<std::int64_t>(i)) << c.name << ", year " << i;
    }
  }
}

}  // namespace
}  // namespace parse
