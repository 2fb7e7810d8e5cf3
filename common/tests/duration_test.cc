/*
 * Checks the text DurationText gives for lengths of time from zero to hours, and for a negative
 * one.
 */
#include "common/duration.h"

#include <gtest/gtest.h>

namespace common {
namespace {

using std::chrono::nanoseconds;

// Below one second the largest fitting unit carries the fraction; from one minute on, lower units
// stay even when zero, as in "1h0m0s".
TEST(DurationTextTest, FormatsEachUnitRange) {
  const struct {
    long long ns;
    const char* text;
  } cases[] = {
      {0, "0s"},
      {1, "1ns"},
      {999, "999ns"},
      {1'000, "1\u00b5s"},
      {1'500, "1.5\u00b5s"},
      {350'000'000, "350ms"},
      {850'200'000, "850.2ms"},
      {999'999'999, "999.999999ms"},
      {1'000'000'000, "1s"},
      {12'345'000'000, "12.345s"},
      {60'000'000'000, "1m0s"},
      {240'250'000'000, "4m0.25s"},
      {120'250'000'000, "2m0.25s"},
      {3'600'000'000'000, "1h0m0s"},
      {3'723'500'000'000, "1h2m3.5s"},
      {3'723'000'000'001, "1h2m3.000000001s"},
      {-1'500'000'000, "-1.5s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DurationText(nanoseconds(c.ns)), c.text) << c.ns << "ns";
  }
}

}  // namespace
}  // namespace common
