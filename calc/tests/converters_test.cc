#include "calc/parse/converters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace parse {
namespace {

TEST(ParseIntTest, AcceptsOnlyASignAndDecimalDigits) {
  struct Case {
    std::string text;
    Conversion result;
    std::int64_t value;
  };
  const Case cases[] = {
      {"0", Conversion::kOk, 0},
      {"-17", Conversion::kOk, -17},
      {"+5", Conversion::kOk, 5},
      {"007", Conversion::kOk, 7},
      {"9223372036854775807", Conversion::kOk, std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", Conversion::kOk, std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", Conversion::kOutOfRange, 0},
      {"-9223372036854775809", Conversion::kOutOfRange, 0},
      {"", Conversion::kInvalidSyntax, 0},
      {" 7", Conversion::kInvalidSyntax, 0},
      {"7 ", Conversion::kInvalidSyntax, 0},
      {"1.5", Conversion::kInvalidSyntax, 0},
      {"1e3", Conversion::kInvalidSyntax, 0},
      {"0x10", Conversion::kInvalidSyntax, 0},
      {"1_000", Conversion::kInvalidSyntax, 0},
      {"+-1", Conversion::kInvalidSyntax, 0},
      {"++1", Conversion::kInvalidSyntax, 0},
      {"+", Conversion::kInvalidSyntax, 0},
      {"-", Conversion::kInvalidSyntax, 0},
      {"\\N", Conversion::kInvalidSyntax, 0},
      {std::string("1\0", 2), Conversion::kInvalidSyntax, 0},
  };
  for (const Case& c : cases) {
    std::int64_t value = 0;
    EXPECT_EQ(ParseInt(c.text, &value), c.result) << '"' << c.text << '"';
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
  }
}

TEST(ParseFloatTest, AcceptsDecimalSyntaxAndTheSpecialWords) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    std::string text;
    Conversion result;
    double value;
  };
  const Case cases[] = {
      {"2.5", Conversion::kOk, 2.5},
      {"+1.5e3", Conversion::kOk, 1500},
      {"-2.5E-1", Conversion::kOk, -0.25},
      {".5", Conversion::kOk, 0.5},
      {"1.", Conversion::kOk, 1},
      {"7", Conversion::kOk, 7},
      // Rounds to the nearest double: 0.1 is not exact, 2^-1074 is the smallest.
      {"0.1", Conversion::kOk, 0.1},
      {"4.9406564584124654e-324", Conversion::kOk, std::numeric_limits<double>::denorm_min()},
      // Too small for a double: rounds to zero, no failure.
      {"1e-400", Conversion::kOk, 0},
      {"1.7976931348623157e308", Conversion::kOk, std::numeric_limits<double>::max()},
      {"1e309", Conversion::kOutOfRange, 0},
      {"-1e309", Conversion::kOutOfRange, 0},
      {"inf", Conversion::kOk, kInf},
      {"+Inf", Conversion::kOk, kInf},
      {"-Infinity", Conversion::kOk, -kInf},
      {"", Conversion::kInvalidSyntax, 0},
      {" 1", Conversion::kInvalidSyntax, 0},
      {"1 ", Conversion::kInvalidSyntax, 0},
      {"1,5", Conversion::kInvalidSyntax, 0},
      {"1e", Conversion::kInvalidSyntax, 0},
      {"0x1p3", Conversion::kInvalidSyntax, 0},
      {"+-1", Conversion::kInvalidSyntax, 0},
      {"nan(1)", Conversion::kInvalidSyntax, 0},
      {"abc", Conversion::kInvalidSyntax, 0},
      {"\\N", Conversion::kInvalidSyntax, 0},
  };
  for (const Case& c : cases) {
    double value = 0;
    EXPECT_EQ(ParseFloat(c.text, &value), c.result) << '"' << c.text << '"';
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
  }
  double value = 0;
  EXPECT_EQ(ParseFloat("NaN", &value), Conversion::kOk);
  EXPECT_TRUE(std::isnan(value));
  EXPECT_EQ(ParseFloat("-0", &value), Conversion::kOk);
  EXPECT_TRUE(value == 0 && std::signbit(value));
}

TEST(ConvertersTest, NullReadsAsZeroOrEmptyWithoutComplaint) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(GetInt("\\N"), 0);
  EXPECT_EQ(GetFloat("\\N"), 0.0);
  EXPECT_EQ(GetString("\\N"), "");
  EXPECT_FALSE(GetBool("\\N"));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(IsNull("\\N"));
  EXPECT_FALSE(IsNull("\\N "));
  EXPECT_FALSE(IsNull("\\n"));
}

TEST(ConvertersTest, ValuesAndFailuresReadAsZero) {
  EXPECT_EQ(GetInt("42"), 42);
  EXPECT_EQ(GetInt("-3"), -3);
  EXPECT_EQ(GetInt("x"), 0);
  EXPECT_EQ(GetInt(""), 0);
  EXPECT_EQ(GetFloat("2.5"), 2.5);
  EXPECT_EQ(GetFloat("1e999"), 0.0);
  EXPECT_EQ(GetString(" a b "), " a b ");
  EXPECT_EQ(GetString(""), "");
}

TEST(ConvertersTest, GetBoolIsTrueOnlyForTheOneLetterYesWords) {
  for (const char* text : {"Y", "y", "1", "T", "t"}) EXPECT_TRUE(GetBool(text)) << text;
  for (const char* text : {"yes", "N", "0", "", "\\N", "Y ", "true", "F"}) EXPECT_FALSE(GetBool(text)) << text;
}

// A log converts like GetInt and GetFloat but holds the complaints back until
// Report, which prints them in the order they were noted.
TEST(ComplaintLogTest, ConvertsLikeTheConvertersAndReportsLater) {
  ASSERT_LE(ComplaintCount() + 3, kMaxComplaints);
  const std::string longField = std::string(70, 'z');
  ComplaintLog log;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(log.GetInt("42"), 42);
  EXPECT_EQ(log.GetInt("+7"), 7);
  EXPECT_EQ(log.GetInt("\\N"), 0);
  EXPECT_EQ(log.GetInt("4x"), 0);
  EXPECT_EQ(log.GetFloat("2.5"), 2.5);
  EXPECT_EQ(log.GetFloat("\\N"), 0.0);
  EXPECT_EQ(log.GetFloat("1e999"), 0.0);
  EXPECT_EQ(log.GetFloat(longField), 0.0);
  EXPECT_FALSE(log.Empty());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  ::testing::internal::CaptureStdout();
  log.Report();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Unable to convert \"4x\" to an integer: invalid syntax\n"
            "Unable to convert \"1e999\" to a floating-point number: value out of range\n"
            "Unable to convert \"" + std::string(64, 'z') + "...\" to a floating-point number: invalid syntax\n");
  EXPECT_TRUE(log.Empty());
}

// The limit holds for the whole run, whichever threads fail.
TEST(ConvertersTest, AtMostTenComplaintsAcrossThreads) {
  const std::int64_t before = ComplaintCount();
  ASSERT_LE(before, kMaxComplaints);
  ::testing::internal::CaptureStdout();
  std::vector<std::thread> threads;
  std::atomic<int> nonZero{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&nonZero] {
      for (int i = 0; i < 50; ++i) {
        if (GetInt("bad") != 0) ++nonZero;
        if (GetFloat("1e999") != 0.0) ++nonZero;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(nonZero, 0);
  EXPECT_EQ(ComplaintCount(), kMaxComplaints);
  std::istringstream lines(printed);
  std::int64_t lineCount = 0;
  for (std::string line; std::getline(lines, line); ++lineCount) {
    const bool intComplaint = line == "Unable to convert \"bad\" to an integer: invalid syntax";
    const bool floatComplaint =
        line == "Unable to convert \"1e999\" to a floating-point number: value out of range";
    EXPECT_TRUE(intComplaint || floatComplaint) << line;
  }
  EXPECT_EQ(lineCount, kMaxComplaints - before);
}

}  // namespace
}  // namespace parse
