// The decimal integer reader: signs under each policy, leading zeros, the
// ends of the 64-bit range and one past them, and every kind of text that is
// not a whole number.
#include "common/parse_int.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace common {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
// Left in place by every failure.
constexpr std::int64_t kUntouched = 42;

TEST(ParseInt64Test, ReadsOnlyTheAllowedSignAndDecimalDigits) {
  struct Case {
    std::string text;
    IntSign sign;
    IntParse result;
    std::int64_t value;
  };
  const Case cases[] = {
      {"0", IntSign::kAny, IntParse::kOk, 0},
      {"7", IntSign::kAny, IntParse::kOk, 7},
      {"-17", IntSign::kAny, IntParse::kOk, -17},
      {"+5", IntSign::kAny, IntParse::kOk, 5},
      {"-0", IntSign::kAny, IntParse::kOk, 0},
      {"007", IntSign::kAny, IntParse::kOk, 7},
      {"-007", IntSign::kAny, IntParse::kOk, -7},
      // 25 digits, the first 24 zeros: length alone is no overflow.
      {"0000000000000000000000001", IntSign::kAny, IntParse::kOk, 1},
      // 18 nines, the longest run read without an overflow test, and 19.
      {"999999999999999999", IntSign::kAny, IntParse::kOk, 999999999999999999},
      {"9999999999999999999", IntSign::kAny, IntParse::kOutOfRange, kUntouched},
      // 2^63 - 1 and -2^63, then one past each.
      {"9223372036854775807", IntSign::kAny, IntParse::kOk, kMax},
      {"+9223372036854775807", IntSign::kAny, IntParse::kOk, kMax},
      {"-9223372036854775808", IntSign::kAny, IntParse::kOk, kMin},
      {"9223372036854775808", IntSign::kAny, IntParse::kOutOfRange, kUntouched},
      {"-9223372036854775809", IntSign::kAny, IntParse::kOutOfRange, kUntouched},
      // 2^64 - 1 and 2^64 would wrap an unsigned accumulator to small numbers.
      {"18446744073709551615", IntSign::kAny, IntParse::kOutOfRange, kUntouched},
      {"18446744073709551616", IntSign::kAny, IntParse::kOutOfRange, kUntouched},
      {"-18446744073709551616", IntSign::kAny, IntParse::kOutOfRange, kUntouched},
      {"123456789012345678901234567890", IntSign::kAny, IntParse::kOutOfRange, kUntouched},
      // Trailing text decides the kind even after too many digits.
      {"123456789012345678901234567890x", IntSign::kAny, IntParse::kInvalidSyntax, kUntouched},
      {"", IntSign::kAny, IntParse::kInvalidSyntax, kUntouched},
      {"+", IntSign::kAny, IntParse::kInvalidSyntax, kUntouched},
      {"-", IntSign::kAny, IntParse::kInvalidSyntax, kUntouched},
      {"+-1", IntSign::kAny, IntParse::kInvalidSyntax, kUntouched},
      {"-+1", IntSign::kAny, IntParse::kInvalidSyntax, kUntouched},
      {"--1", IntSign::kAny, IntParse::kInvalidSyntax, kUntouched},
      {" 7", IntSign::kAny, IntParse::kInvalidSyntax, kUntouched},
      {"7 ", IntSign::kAny, IntParse::kInvalidSyntax, kUntouched},
      {"- 7", IntSign::kAny, IntParse::kInvalidSyntax, kUntouched},
      {"\t7", IntSign::kAny, IntParse::kInvalidSyntax, kUntouched},
      {"7\n", IntSign::kAny, IntParse::kInvalidSyntax, kUntouched},
      {"12a", IntSign::kAny, IntParse::kInvalidSyntax, kUntouched},
      {"1.5", IntSign::kAny, IntParse::kInvalidSyntax, kUntouched},
      {"1e3", IntSign::kAny, IntParse::kInvalidSyntax, kUntouched},
      {"0x10", IntSign::kAny, IntParse::kInvalidSyntax, kUntouched},
      {"1_000", IntSign::kAny, IntParse::kInvalidSyntax, kUntouched},
      {"1,000", IntSign::kAny, IntParse::kInvalidSyntax, kUntouched},
      // The bytes just below '0' and just above '9'.
      {"1/", IntSign::kAny, IntParse::kInvalidSyntax, kUntouched},
      {"1:", IntSign::kAny, IntParse::kInvalidSyntax, kUntouched},
      {std::string("1\0", 2), IntSign::kAny, IntParse::kInvalidSyntax, kUntouched},
      {"\xd9\xa1", IntSign::kAny, IntParse::kInvalidSyntax, kUntouched},  // ARABIC-INDIC DIGIT ONE
      // The narrower sign policies.
      {"12", IntSign::kAny, IntParse::kOk, 12},
      {"12", IntSign::kMinusOnly, IntParse::kOk, 12},
      {"12", IntSign::kNone, IntParse::kOk, 12},
      {"-12", IntSign::kMinusOnly, IntParse::kOk, -12},
      {"-9223372036854775808", IntSign::kMinusOnly, IntParse::kOk, kMin},
      {"+12", IntSign::kMinusOnly, IntParse::kInvalidSyntax, kUntouched},
      {"+12", IntSign::kNone, IntParse::kInvalidSyntax, kUntouched},
      {"-12", IntSign::kNone, IntParse::kInvalidSyntax, kUntouched},
      {"-0", IntSign::kNone, IntParse::kInvalidSyntax, kUntouched},
      {"9223372036854775807", IntSign::kNone, IntParse::kOk, kMax},
      {"9223372036854775808", IntSign::kNone, IntParse::kOutOfRange, kUntouched},
  };
  for (const Case& c : cases) {
    std::int64_t value = kUntouched;
    EXPECT_EQ(ParseInt64(c.text, &value, c.sign), c.result) << '"' << c.text << '"';
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace common
