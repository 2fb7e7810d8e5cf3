#ifndef COMMON_PARSE_INT_H_
#define COMMON_PARSE_INT_H_

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

// The one decimal integer reader of this code base. It is strict on purpose:
// no white space, no base prefix, no trailing text, no silent wrap-around, so
// each caller adds its own rules (blank, trimming, range, message) on top and
// they stay visible where they apply. Inline: the calculator reads millions of
// integer fields through it.
namespace common {

enum class IntParse { kOk, kInvalidSyntax, kOutOfRange };

// Which signs may start the number.
enum class IntSign {
  kAny,        // "+" or "-"
  kMinusOnly,  // what the database server writes
  kNone,       // counts, ports and seconds
};

// Reads the whole of `text` as an optional sign (as `sign` allows) followed by
// one or more decimal digits, leading zeros allowed. A well-formed number
// outside the 64-bit range is kOutOfRange; anything else not of that form is
// kInvalidSyntax, whatever its length. Sets `*value` only on kOk. Pure;
// thread-safe.
inline IntParse ParseInt64(std::string_view text, std::int64_t* value, IntSign sign = IntSign::kAny) {
  const char* p = text.data();
  const char* const end = p + text.size();
  bool negative = false;
  if (p != end && sign != IntSign::kNone && (*p == '-' || (*p == '+' && sign == IntSign::kAny))) {
    negative = *p == '-';
    ++p;
  }
  if (p == end) return IntParse::kInvalidSyntax;
  // Eighteen digits stay below 10^18 < 2^63, so the common short field needs
  // no overflow test per digit.
  constexpr std::ptrdiff_t kSafeDigits = 18;
  const char* const safe_end = end - p > kSafeDigits ? p + kSafeDigits : end;
  std::uint64_t magnitude = 0;
  for (; p != safe_end; ++p) {
    const unsigned digit = static_cast<unsigned char>(*p) - static_cast<unsigned>('0');
    if (digit > 9) return IntParse::kInvalidSyntax;
    magnitude = magnitude * 10 + digit;
  }
  // Beyond that the magnitude saturates: the text must still be read to its
  // end, since trailing garbage makes it a syntax error, not a range error.
  constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max();
  for (; p != end; ++p) {
    const unsigned digit = static_cast<unsigned char>(*p) - static_cast<unsigned>('0');
    if (digit > 9) return IntParse::kInvalidSyntax;
    magnitude = magnitude > (kSaturated - digit) / 10 ? kSaturated : magnitude * 10 + digit;
  }
  constexpr std::uint64_t kMaxPositive = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (magnitude > kMaxPositive + (negative ? 1 : 0)) return IntParse::kOutOfRange;
  // Unsigned negation then conversion: defined, and exact for the minimum too.
  *value = static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
  return IntParse::kOk;
}

}  // namespace common

#endif  // COMMON_PARSE_INT_H_
