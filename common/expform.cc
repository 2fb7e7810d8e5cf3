#include "common/expform.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include <dragonbox/dragonbox.h>

namespace common {

namespace {

// "00" to "99": two digits per division halves the divisions.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Entry i is the smallest number with i + 1 digits: 0, 10, 100, ... 10^19.
constexpr std::array<std::uint64_t, 20> kSmallestWithDigits = [] {
  std::array<std::uint64_t, 20> smallest{};
  std::uint64_t power = 10;
  for (std::size_t i = 1; i < smallest.size(); ++i) {
    smallest[i] = power;
    power *= 10;
  }
  return smallest;
}();

char* CopyText(char* out, const char* text) {
  const std::size_t n = std::strlen(text);
  std::memcpy(out, text, n);
  return out + n;
}

void WritePair(char* out, std::uint32_t pair) { std::memcpy(out, &kDigitPairs[2 * pair], 2); }

// The number of decimal digits of `v`, 1 for 0. The bit width times log10(2)
// (just under 1233 / 4096) is the digit count or one less.
int DigitCount(std::uint64_t v) {
  const int guess = static_cast<int>((std::bit_width(v) * 1233) >> 12);
  return guess + (v >= kSmallestWithDigits[guess] ? 1 : 0);
}

// Writes the eight digits of `v` < 10^8, leading zeros included, at `out`.
// The two halves' pairs do not wait on each other.
void WriteEightDigits(char* out, std::uint32_t v) {
  const std::uint32_t high = v / 10000;
  const std::uint32_t low = v % 10000;
  WritePair(out, high / 100);
  WritePair(out + 2, high % 100);
  WritePair(out + 4, low / 100);
  WritePair(out + 6, low % 100);
}

// Writes the `digits` digits of `v` (its DigitCount) so that the last one
// lands just before `end`. Blocks of eight digits are split off first so
// that the pairs are cut in 32-bit arithmetic, which 32-bit builds do
// without a library call.
void WriteDigitsBefore(char* end, std::uint64_t v, int digits) {
  while (digits > 8) {
    end -= 8;
    WriteEightDigits(end, static_cast<std::uint32_t>(v % 100000000));
    v /= 100000000;
    digits -= 8;
  }
  std::uint32_t rest = static_cast<std::uint32_t>(v);
  if (digits == 8) {
    WriteEightDigits(end - 8, rest);
    return;
  }
  while (rest >= 100) {
    end -= 2;
    WritePair(end, rest % 100);
    rest /= 100;
  }
  if (rest >= 10) {
    WritePair(end - 2, rest);
  } else {
    end[-1] = static_cast<char>('0' + rest);
  }
}

char* WriteExponent(char* out, int exponent) {
  *out++ = 'e';
  *out++ = exponent < 0 ? '-' : '+';
  std::uint32_t magnitude = static_cast<std::uint32_t>(exponent < 0 ? -exponent : exponent);
  if (magnitude >= 100) {
    *out++ = static_cast<char>('0' + magnitude / 100);
    magnitude %= 100;
  }
  WritePair(out, magnitude);
  return out + 2;
}

}  // namespace

char* WriteExpForm(char* out, double v) {
  if (std::isnan(v)) return CopyText(out, "NaN");
  if (std::isinf(v)) return CopyText(out, v > 0 ? "+Inf" : "-Inf");
  if (std::signbit(v)) *out++ = '-';
  if (v == 0) return CopyText(out, "0e+00");
  // The shortest digits that read back to `v` under round-to-nearest-even,
  // and of those the closest to `v`, ties to an even last digit: the choice
  // the shortest std::to_chars form makes, so the text stays as it was.
  namespace policy = jkj::dragonbox::policy;
  const auto decimal = jkj::dragonbox::to_decimal(
      v, policy::sign::ignore, policy::trailing_zero::remove,
      policy::decimal_to_binary_rounding::nearest_to_even,
      policy::binary_to_decimal_rounding::to_even, policy::cache::full);
  const int digits = DigitCount(decimal.significand);
  // All digits go one place right of the point's position; the first then
  // moves left over it.
  WriteDigitsBefore(out + 1 + digits, decimal.significand, digits);
  out[0] = out[1];
  if (digits > 1) {
    out[1] = '.';
    out += 1 + digits;
  } else {
    out += 1;
  }
  return WriteExponent(out, decimal.exponent + digits - 1);
}

void AppendExpForm(std::string& out, double v) {
  char text[kMaxNumberText];
  out.append(text, WriteExpForm(text, v));
}

std::string ExpForm(double v) {
  std::string text;
  AppendExpForm(text, v);
  return text;
}

char* WriteInt(char* out, std::int64_t v) {
  // Negated in unsigned arithmetic, where the magnitude of INT64_MIN fits.
  std::uint64_t magnitude = static_cast<std::uint64_t>(v);
  if (v < 0) {
    *out++ = '-';
    magnitude = 0 - magnitude;
  }
  // Most integer columns are identifiers of one or two digits.
  if (magnitude < 10) {
    *out = static_cast<char>('0' + magnitude);
    return out + 1;
  }
  if (magnitude < 100) {
    WritePair(out, static_cast<std::uint32_t>(magnitude));
    return out + 2;
  }
  // And most others (formulations, years) have three or four: no need to count.
  const int digits = magnitude < 1000 ? 3 : magnitude < 10000 ? 4 : DigitCount(magnitude);
  WriteDigitsBefore(out + digits, magnitude, digits);
  return out + digits;
}

void AppendInt(std::string& out, std::int64_t v) {
  char text[kMaxNumberText];
  out.append(text, WriteInt(text, v));
}

}  // namespace common
