/*
 * Checks the conversion of text fields to values. ParseInt and ParseFloat return a Conversion and
 * write through a pointer, the Get functions turn null and bad fields into zero, false or empty,
 * and ComplaintLog does the like but keeps its messages until Report. SkipPlainDecimal and
 * SkipPlainDecimalFields, which find where plain decimals end, are compared with ParseFloat,
 * std::from_chars and a simple loop on seeded random text. The complaint budget belongs to the
 * whole process, so the tests that count or print complaints must allow for what ran before them.
 */
#include "calc/parse/converters.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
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
  // The limits are not symmetric: 9223372036854775807 is the largest value that fits, while the
  // negative side reaches one further, to -9223372036854775808. The last row gives its length of 2
  // explicitly, because a string made from the bare literal would end at the NUL byte and read as
  // a valid "1".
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
    // Reset for each row, so a failing row passes whether ParseInt leaves the target alone or
    // stores zero in it.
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
  // The two ends of the range differ: 1e309 is out of range, but 1e-400 succeeds as zero.
  // Hexadecimal and "nan(1)" are refused here although strtod would take them.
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
  // These two stand outside the table because equality cannot check them: NaN does not equal
  // itself, and -0 equals 0, so only the sign bit tells them apart.
  double value = 0;
  EXPECT_EQ(ParseFloat("NaN", &value), Conversion::kOk);
  EXPECT_TRUE(std::isnan(value));
  EXPECT_EQ(ParseFloat("-0", &value), Conversion::kOk);
  EXPECT_TRUE(value == 0 && std::signbit(value));
}

TEST(SkipPlainDecimalTest, TakesOnlyShortPlainDecimals) {
  // Text after the number may follow, so "5E+99x" gives 5, but an exponent without digits refuses
  // the whole: "1.5e" gives 0, not 3. An exponent of 99 passes and one of 100 does not. Length
  // counts too: 40 nines pass and 41 fail, and "0." with 30 zeros and "1e-99" is 2 + 30 + 5 = 37
  // characters and passes, while 35 zeros make 42 and fail.
  struct Case {
    std::string text;
    std::size_t taken;  // 0: refused
  } cases[] = {
      {"0", 1},
      {"-7.25", 5},
      {"1.1289516293734114\t2", 18},
      {"2.7394102103728279e-05", 22},
      {"5E+99x", 5},
      {"12345678901234567890.5", 22},
      {"1.5e", 0},
      {"1.5e-", 0},
      {"1e100", 0},
      {"1.", 0},
      {".5", 0},
      {"-", 0},
      {"+1", 0},
      {"", 0},
      {"inf", 0},
      {"\\N", 0},
      {std::string(40, '9'), 40},
      {std::string(41, '9'), 0},
      {"0." + std::string(35, '0') + "1e-99", 0},
      {"0." + std::string(30, '0') + "1e-99", 37},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const char* end = SkipPlainDecimal(c.text.data(), c.text.data() + c.text.size());
    // A null result means refused and is mapped to 0, which cannot be mistaken for a success
    // because a number has at least one character.
    EXPECT_EQ(end == nullptr ? 0 : static_cast<std::size_t>(end - c.text.data()), c.taken);
  }
}

// What SkipPlainDecimal takes, ParseFloat reads alone without fail, to the
// same bits as from_chars stopping right there.
TEST(SkipPlainDecimalTest, WhatItTakesParsesWhole) {
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 random(20261216);
  // Digits fill 40 of the 47 places, which makes long runs of digits likely and signs, dots and
  // exponents rare enough to leave valid numbers.
  const std::string alphabet = "0123456789012345678901234567890123456789..--eE+";
  std::size_t taken = 0;
  for (int i = 0; i < 200000; ++i) {
    // Lengths run from 1 to 44, past the 40 characters at which the table above still has a number
    // accepted.
    std::string text(1 + random() % 44, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    const char* end = SkipPlainDecimal(text.data(), text.data() + text.size());
    if (end == nullptr) continue;
    ++taken;
    // ParseFloat sees only the part that was taken, while from_chars below gets the whole text and
    // must stop at the same place by itself. This catches a skip that ends too early, such as
    // after the 12 of "12.5", which would still parse.
    const std::string_view field(text.data(), static_cast<std::size_t>(end - text.data()));
    double parsed = 0;
    ASSERT_EQ(ParseFloat(field, &parsed), Conversion::kOk) << field;
    double scanned = 0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), scanned);
    ASSERT_EQ(error, std::errc()) << text;
    ASSERT_EQ(stop, end) << text;
    // Compares bits because == would let 0 and -0 pass as the same.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(scanned), std::bit_cast<std::uint64_t>(parsed)) << text;
  }
  // Without this floor the test would also pass if SkipPlainDecimal refused everything.
  EXPECT_GT(taken, 10000u);  // the alphabet makes plain decimals common
}

// SkipPlainDecimal field by field, as SkipPlainDecimalFields must answer.
const char* SkipFieldByField(const char* p, const char* end, std::size_t count, const char** starts) {
  for (std::size_t field = 0; field < count; ++field) {
    // Stored before the field is checked, so after a refusal the array may be partly filled.
    starts[field] = p;
    const char* q = SkipPlainDecimal(p, end);
    if (q == nullptr) return nullptr;
    // A number must fill its field: "5x" is refused here although SkipPlainDecimal takes the 5.
    if (q != end && *q != '\t') return nullptr;
    // The text ended before the last wanted field, as with "1\t2" and a count of 3.
    if (field + 1 < count && q == end) return nullptr;
    p = q + 1;
    // Returns the end of the last wanted field without stepping over its tab. What follows is not
    // looked at, so "1\t2\tx" with a count of 2 succeeds.
    if (field + 1 == count) return q;
  }
  // Reached only for a count of 0, which the test below does not ask for.
  return p;
}

TEST(SkipPlainDecimalTest, FieldsInOneSweepAnswerAsOneByOne) {
  std::mt19937 random(1216);
  const std::string alphabet = "0123456789012345678901234567890123456789..--eE+\tx";
  // Mixes numbers that are accepted with near misses such as "1." and "1e123", and holds the 40
  // and 41 character cases on both sides of the length limit.
  const std::vector<std::string> shapes = {"1.1289516293734114", "2.7394102103728279e-05", "-0.5", "7", "1e5",
                                           "3E+07", "0.000", "12", "1.", ".5", "1e", "1e123", "\\N", "",
                                           std::string(40, '8'), std::string(41, '8')};
  for (int i = 0; i < 200000; ++i) {
    std::string line;
    const std::size_t fields = 1 + random() % 12;
    for (std::size_t f = 0; f < fields; ++f) {
      if (f > 0) line += '\t';
      // About a third of the fields are noise of up to 11 characters. The noise can hold tabs
      // itself, so a line may have more fields than were asked for.
      if (random() % 3 == 0) {
        for (std::size_t n = random() % 12; n > 0; --n) line += alphabet[random() % alphabet.size()];
      } else {
        line += shapes[random() % shapes.size()];
      }
    }
    // Drawn independently of the number of fields, so the sweep is asked for fewer as well as more
    // fields than the line has. It is at most 10, which fits the arrays of 12.
    const std::size_t count = 1 + random() % 10;
    const char* const begin = line.data();
    const char* const end = begin + line.size();
    const char* want[12];
    const char* got[12];
    const char* wantEnd = SkipFieldByField(begin, end, count, want);
    const char* gotEnd = SkipPlainDecimalFields(begin, end, count, got);
    ASSERT_EQ(gotEnd, wantEnd) << line << " count " << count;
    // After a refusal only the null result has to agree; the starts are not compared.
    if (gotEnd == nullptr) continue;
    for (std::size_t f = 0; f < count; ++f) ASSERT_EQ(got[f], want[f]) << line << " field " << f;
  }
}

TEST(ConvertersTest, NullReadsAsZeroOrEmptyWithoutComplaint) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(GetInt("\\N"), 0);
  EXPECT_EQ(GetFloat("\\N"), 0.0);
  EXPECT_EQ(GetString("\\N"), "");
  EXPECT_FALSE(GetBool("\\N"));
  // Complaints go to stdout, so empty output shows that null does not count as a failed
  // conversion.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  // Null is exactly a backslash and a capital N; a trailing space or a small n makes it ordinary
  // text.
  EXPECT_TRUE(IsNull("\\N"));
  EXPECT_FALSE(IsNull("\\N "));
  EXPECT_FALSE(IsNull("\\n"));
}

TEST(ConvertersTest, ValuesAndFailuresReadAsZero) {
  EXPECT_EQ(GetInt("42"), 42);
  EXPECT_EQ(GetInt("-3"), -3);
  // Failing reads like this one can use up part of the process-wide complaint budget, so the tests
  // below cannot assume that it is untouched.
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
  // The budget of complaints belongs to the process and is never reset.
  if (ComplaintCount() + 3 > kMaxComplaints) {
    GTEST_SKIP() << "earlier tests of this process spent the complaint budget; run this test on its own";
  }
  // Longer than the 64 characters a message shows, so the expected text has 64 letters followed by
  // three dots.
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
  // The three failing reads above have printed nothing so far; their lines appear only in the
  // second capture, around Report.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  ::testing::internal::CaptureStdout();
  log.Report();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Unable to convert \"4x\" to an integer: invalid syntax\n"
            "Unable to convert \"1e999\" to a floating-point number: value out of range\n"
            "Unable to convert \"" + std::string(64, 'z') + "...\" to a floating-point number: invalid syntax\n");
  // Report also clears the log, so Empty goes from false to true.
  EXPECT_TRUE(log.Empty());
}

// The limit holds for the whole run, whichever threads fail.
TEST(ConvertersTest, AtMostTenComplaintsAcrossThreads) {
  // Earlier tests may have spent part of the budget, so the expected number of lines is measured
  // from here.
  const std::int64_t before = ComplaintCount();
  ASSERT_LE(before, kMaxComplaints);
  ::testing::internal::CaptureStdout();
  std::vector<std::thread> threads;
  std::atomic<int> nonZero{0};
  // Eight threads make 50 rounds of two failing reads, 800 failures in all competing for the few
  // complaints left.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&nonZero] {
      for (int i = 0; i < 50; ++i) {
        // Wrong values are only counted inside the threads, in an atomic, and are checked after
        // the join.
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
    // Whole lines are compared, so output of two threads mixed within one line would fail.
    const bool intComplaint = line == "Unable to convert \"bad\" to an integer: invalid syntax";
    const bool floatComplaint =
        line == "Unable to convert \"1e999\" to a floating-point number: value out of range";
    EXPECT_TRUE(intComplaint || floatComplaint) << line;
  }
  // If the budget was already spent before this test, the right number of lines is zero.
  EXPECT_EQ(lineCount, kMaxComplaints - before);
}

}  // namespace
}  // namespace parse
