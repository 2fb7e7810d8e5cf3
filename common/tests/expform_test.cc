#include "common/expform.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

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
      {std::bit_cast<double>(std::uint64_t{0xfff0000000000001}), "NaN"},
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

// Random-value counts: millions in a normal build, a tenth under the
// sanitizers, which slow each conversion by an order of magnitude.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kRandomScale = 1;
#else
constexpr int kRandomScale = 10;
#endif

// The independent reference: the standard library's shortest scientific
// form, which the exponent form equals for every finite double.
std::string ShortestScientific(double v) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific);
  return std::string(text, result.ptr);
}

std::string IntText(std::int64_t v) {
  std::string text;
  AppendInt(text, v);
  return text;
}

std::string DecimalText(std::int64_t v) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Values where a digit generator goes wrong: zeros, the subnormal range and
// its ends, every power of two (the narrower rounding interval below it)
// and of ten with their neighbours, the 2^53 integer limit, the largest
// finite value, and values that need all 17 digits.
std::vector<double> EdgeValues() {
  std::vector<double> values = {
      0.0,
      -0.0,
      std::numeric_limits<double>::denorm_min(),
      2 * std::numeric_limits<double>::denorm_min(),
      3 * std::numeric_limits<double>::denorm_min(),
      std::bit_cast<double>(std::uint64_t{0x000fffffffffffff}),  // largest subnormal
      std::bit_cast<double>(std::uint64_t{0x0008000000000000}),
      std::numeric_limits<double>::min(),
      std::numeric_limits<double>::max(),
      std::nextafter(std::numeric_limits<double>::max(), 0.0),
      9007199254740991.0,   // 2^53 - 1
      9007199254740992.0,   // 2^53
      9007199254740994.0,   // 2^53 + 2, the next double
      9007199254740993.0,   // 2^53 + 1, rounds to 2^53
      0.1 + 0.2,            // 0.30000000000000004
      1.0 / 3.0,            // 0.3333333333333333
      2.0 / 3.0,            // 0.6666666666666666
      1.2345678901234567e-05,
      5e-324 * 7,
  };
  for (int e = -1074; e <= 1023; ++e) values.push_back(std::ldexp(1.0, e));
  for (int e = -320; e <= 308; ++e) {
    const std::string text = "1e" + std::to_string(e);
    values.push_back(std::strtod(text.c_str(), nullptr));
  }
  const std::size_t exact = values.size();
  for (std::size_t i = 0; i < exact; ++i) {
    const double v = values[i];
    values.push_back(std::nextafter(v, -std::numeric_limits<double>::infinity()));
    values.push_back(std::nextafter(v, std::numeric_limits<double>::infinity()));
  }
  const std::size_t positive = values.size();
  for (std::size_t i = 0; i < positive; ++i) values.push_back(-values[i]);
  return values;
}

TEST(ExpFormTest, EdgeValuesMatchShortestScientific) {
  for (const double v : EdgeValues()) {
    if (std::isinf(v)) continue;  // the neighbour of DBL_MAX; its text is in the table above
    EXPECT_EQ(ExpForm(v), ShortestScientific(v)) << "bits " << std::hex << Bits(v);
  }
}

TEST(ExpFormTest, RandomBitPatternsMatchShortestScientific) {
  std::mt19937_64 random(20261216);
  for (int i = 0; i < 300000 * kRandomScale; ++i) {
    const double v = std::bit_cast<double>(random());
    if (!std::isfinite(v)) continue;
    ASSERT_EQ(ExpForm(v), ShortestScientific(v)) << "bits " << std::hex << Bits(v);
  }
}

// Quantities read from decimal text, k / 10^n and k * 10^n with k of 1 to 17
// digits: the values the tallier mostly writes, whose shortest digits are
// often far fewer than 17 and whose last digit is often a tie to break.
TEST(ExpFormTest, DecimalLookingValuesMatchShortestScientific) {
  std::mt19937_64 random(20261217);
  std::uniform_int_distribution<int> digit_count(1, 17);
  std::uniform_int_distribution<int> scale(0, 22);
  for (int i = 0; i < 100000 * kRandomScale; ++i) {
    const int digits = digit_count(random);
    const std::uint64_t k = random() % static_cast<std::uint64_t>(std::pow(10.0, digits));
    const double power = std::pow(10.0, scale(random));
    const double v = (i % 2 == 0) ? static_cast<double>(k) / power : static_cast<double>(k) * power;
    ASSERT_EQ(ExpForm(v), ShortestScientific(v)) << "bits " << std::hex << Bits(v);
    ASSERT_EQ(ExpForm(-v), ShortestScientific(-v)) << "bits " << std::hex << Bits(-v);
  }
}

TEST(ExpFormTest, IntegerEdgesMatchToChars) {
  std::vector<std::int64_t> values = {
      0, 1, -1, 9, -9, 10, -10,
      std::numeric_limits<std::int64_t>::min(),
      std::numeric_limits<std::int64_t>::min() + 1,
      std::numeric_limits<std::int64_t>::max(),
  };
  std::int64_t power = 1;  // 10^0 to 10^18, the largest power of ten in 64 bits
  for (int e = 0; e <= 18; ++e) {
    for (const std::int64_t v : {power - 1, power, power + 1}) {
      values.push_back(v);
      values.push_back(-v);
    }
    if (e < 18) power *= 10;
  }
  for (const std::int64_t v : values) {
    EXPECT_EQ(IntText(v), DecimalText(v));
  }
  // Every value of up to five digits: the short ones take their own paths.
  for (std::int64_t v = -99999; v <= 99999; ++v) ASSERT_EQ(IntText(v), DecimalText(v));
}

TEST(ExpFormTest, RandomIntegersMatchToChars) {
  std::mt19937_64 random(20261218);
  for (int i = 0; i < 100000 * kRandomScale; ++i) {
    // Random widths so that every digit count comes up, not mostly 19.
    const std::uint64_t bits = random();
    const int shift = 1 + static_cast<int>(random() % 63);
    const auto v = static_cast<std::int64_t>(bits >> shift);
    ASSERT_EQ(IntText(v), DecimalText(v));
    ASSERT_EQ(IntText(-v), DecimalText(-v));
  }
}

}  // namespace
}  // namespace common
