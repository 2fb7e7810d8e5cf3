#include "common/expform.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace common {
namespace {

TEST(ExpFormTest, WritesShortestMantissaWithTwoDigitExponent) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0e+00"},
      {-0.0, "-0e+00"},
      {1.0, "1e+00"},
      {0.5, "5e-01"},
      {0.25, "2.5e-01"},
      {-0.5, "-5e-01"},
      {-2.5, "-2.5e+00"},
      {123.456, "1.23456e+02"},
      {123.5, "1.235e+02"},
      {0.1, "1e-01"},
      {1e-100, "1e-100"},
      {1.5e300, "1.5e+300"},
      {1e22, "1e+22"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {-std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExpForm(c.value), c.text) << "value " << c.value;
  }
}

TEST(ExpFormTest, RandomDoublesReadBackToTheSameBits) {
  std::mt19937_64 random(20261215);
  for (int i = 0; i < 200000; ++i) {
    const double value = std::bit_cast<double>(random());
    if (std::isnan(value)) continue;
    const std::string text = ExpForm(value);
    ASSERT_LE(text.size(), kMaxNumberText);
    const double back = std::strtod(text.c_str(), nullptr);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(value)) << text;
    const auto e = text.find('e');
    ASSERT_NE(e, std::string::npos) << text;
    ASSERT_TRUE(text[e + 1] == '+' || text[e + 1] == '-') << text;
    ASSERT_GE(text.size() - e - 2, 2u) << text;
  }
}

TEST(ExpFormTest, IntegersArePlainDecimal) {
  const struct {
    std::int64_t value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {-1, "-1"},
      {2020, "2020"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
      {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
  };
  for (const auto& c : cases) {
    std::string text = "x";
    AppendInt(text, c.value);
    EXPECT_EQ(text, std::string("x") + c.text);
  }
}

}  // namespace
}  // namespace common
