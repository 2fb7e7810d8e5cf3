#include "calc/parse/short_decimal.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "calc/parse/converters.h"

namespace parse {
namespace {

// The quick reading of `text`, which must take all of it, or nothing.
bool quick(const std::string& text, double* value) {
  const char* const end = text.data() + text.size();
  const char* stop = ParseShortDecimal(text.data(), end, value);
  return stop == end;
}

// Checks that the quick reading, when it takes `text`, has ParseFloat's bits;
// returns whether it took it.
bool matchesParseFloat(const std::string& text) {
  double fast = 0;
  if (!quick(text, &fast)) return false;
  double slow = 0;
  EXPECT_EQ(ParseFloat(text, &slow), Conversion::kOk) << text;
  EXPECT_EQ(std::bit_cast<std::uint64_t>(fast), std::bit_cast<std::uint64_t>(slow)) << text;
  return true;
}

TEST(ShortDecimalTest, RoundsThePlainFormsAndStopsAtTheFieldsEnd) {
  struct Case {
    std::string text;
    double value;
    std::size_t length;  // bytes read
  };
  const Case cases[] = {
      {"0", 0.0, 1},
      {"2.5", 2.5, 3},
      {"2.5\t7", 2.5, 3},
      {"-17.25", -17.25, 6},
      {"0.1", 0.1, 3},
      {"007.50", 7.5, 6},
      {"1e3", 1000.0, 3},
      {"1.5E-3", 0.0015, 6},
      {"25e+2", 2500.0, 5},
      {"0.0058646137344397827", 0.0058646137344397827, 21},
      {"2.7394102103728279e-05", 2.7394102103728279e-05, 22},
      {"1.1289516293734114", 1.1289516293734114, 18},
      {"9007199254740992", 9007199254740992.0, 16},
      // Halfway between two doubles: ties go to the even one.
      {"4503599627370496.5", 4503599627370496.0, 18},
      {"4503599627370497.5", 4503599627370498.0, 18},
      // 19 digits, the most the quick way takes.
      {"0.1234567890123456789", 0.1234567890123456789, 21},
  };
  for (const Case& c : cases) {
    double value = -1;
    const char* stop = ParseShortDecimal(c.text.data(), c.text.data() + c.text.size(), &value);
    ASSERT_NE(stop, nullptr) << c.text;
    EXPECT_EQ(static_cast<std::size_t>(stop - c.text.data()), c.length) << c.text;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(c.value)) << c.text;
  }
  double zero = 1;
  ASSERT_TRUE(quick("-0.000", &zero));
  EXPECT_TRUE(std::signbit(zero));
}

TEST(ShortDecimalTest, LeavesEverythingElseToParseFloat) {
  const std::string texts[] = {
      "",   "-",    ".5",   "5.",  "+1",  "1e",  "1e+", "inf", "nan", "\\N", "1.5e99999", "12345678901234567890",
      // Beyond the powers of ten it divides by, or an integer too long to be exact.
      "1.5e-30", "9007199254740993", "1e300",
  };
  for (const std::string& text : texts) {
    double value = 42;
    EXPECT_EQ(ParseShortDecimal(text.data(), text.data() + text.size(), &value), nullptr) << '"' << text << '"';
    EXPECT_EQ(value, 42) << '"' << text << '"';
  }
}

// Random decimals of the shapes the rate files hold (up to 19 significant
// digits, leading zeros, a point anywhere, an exponent or not), with their
// signs: every one the quick way takes must read as ParseFloat reads it.
TEST(ShortDecimalTest, AgreesWithParseFloatOnRandomDecimals) {
  std::mt19937_64 random(20261216);
  std::uniform_int_distribution<int> digitCount(1, 19), zeros(0, 12), exponent(-40, 30), coin(0, 3);
  std::uniform_int_distribution<int> digit(0, 9);
  int taken = 0;
  constexpr int kCount = 3000000;
  for (int i = 0; i < kCount; ++i) {
    std::string digits(static_cast<std::size_t>(zeros(random)), '0');
    const int n = digitCount(random);
    for (int d = 0; d < n; ++d) digits += static_cast<char>('0' + digit(random));
    std::string text = coin(random) == 0 ? "-" : "";
    const std::size_t point = std::uniform_int_distribution<std::size_t>(1, digits.size())(random);
    text += digits.substr(0, point);
    if (point < digits.size()) text += "." + digits.substr(point);
    if (coin(random) == 0) text += "e" + std::to_string(exponent(random));
    if (matchesParseFloat(text)) ++taken;
  }
  // Most of these shapes are the quick way's own.
  EXPECT_GT(taken, kCount / 2);
}

// The shortest text of random doubles, as the model writes them: all taken
// from 1e-10 up, and all exact.
TEST(ShortDecimalTest, TakesTheShortestTextOfDoubles) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> power(-10, 5);
  for (int i = 0; i < 1000000; ++i) {
    const double x = mantissa(random) * std::pow(10.0, power(random));
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", x);
    EXPECT_TRUE(matchesParseFloat(text)) << text;
    std::snprintf(text, sizeof text, "%.16g", x);
    EXPECT_TRUE(matchesParseFloat(text)) << text;
  }
}

// Exact midpoints between neighbouring doubles, (2m + 1) / 2^k written as
// w = (2m + 1) * 5^k with the point k places from the right, and the decimals
// one unit on either side of them: the cases where a rounding slip shows.
TEST(ShortDecimalTest, RoundsHalfwayCasesToEven) {
  std::mt19937_64 random(11);
  std::uniform_int_distribution<std::uint64_t> m(std::uint64_t{1} << 52, (std::uint64_t{1} << 53) - 1);
  constexpr std::uint64_t kTwentyDigits = 10000000000000000000u;
  for (int i = 0; i < 200000; ++i) {
    for (int k = 1; k <= 4; ++k) {
      std::uint64_t five = 1;
      for (int f = 0; f < k; ++f) five *= 5;
      const std::uint64_t w = (2 * m(random) + 1) * five;
      for (std::uint64_t near : {w - 1, w, w + 1}) {
        std::string text = std::to_string(near);
        text.insert(text.size() - static_cast<std::size_t>(k), ".");
        EXPECT_EQ(matchesParseFloat(text), near < kTwentyDigits) << text;
      }
    }
  }
}

}  // namespace
}  // namespace parse
