#include "calc/parse/short_decimal.h"

#include <bit>
#include <cstdint>

namespace parse {

namespace {

constexpr int kMaxDigits = 19;      // 10^19 - 1 < 2^64
constexpr int kMaxExactPower = 22;  // 10^22 is the largest power of ten a double holds exactly
constexpr int kMaxDivisorPower = 27;  // 5^27 < 2^63
constexpr int kMaxExponentDigits = 4;
constexpr std::uint64_t kExactInteger = std::uint64_t{1} << 53;

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                   1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19,
                                   1e20, 1e21, 1e22, 1e23, 1e24, 1e25, 1e26, 1e27};

constexpr std::uint64_t powerOfFive(int k) {
  std::uint64_t p = 1;
  for (int i = 0; i < k; ++i) p *= 5;
  return p;
}

constexpr std::uint64_t kPowersOfFive[] = {
    powerOfFive(0),  powerOfFive(1),  powerOfFive(2),  powerOfFive(3),  powerOfFive(4),  powerOfFive(5),
    powerOfFive(6),  powerOfFive(7),  powerOfFive(8),  powerOfFive(9),  powerOfFive(10), powerOfFive(11),
    powerOfFive(12), powerOfFive(13), powerOfFive(14), powerOfFive(15), powerOfFive(16), powerOfFive(17),
    powerOfFive(18), powerOfFive(19), powerOfFive(20), powerOfFive(21), powerOfFive(22), powerOfFive(23),
    powerOfFive(24), powerOfFive(25), powerOfFive(26), powerOfFive(27)};

// An unsigned 128-bit number in two halves; written out rather than taken
// from the compiler, which offers none on 32-bit targets.
struct Wide {
  std::uint64_t hi;
  std::uint64_t lo;
};

Wide multiply(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t aLo = a & 0xffffffffu, aHi = a >> 32;
  const std::uint64_t bLo = b & 0xffffffffu, bHi = b >> 32;
  const std::uint64_t lolo = aLo * bLo;
  const std::uint64_t hilo = aHi * bLo;
  const std::uint64_t lohi = aLo * bHi;
  const std::uint64_t hihi = aHi * bHi;
  const std::uint64_t middle = (lolo >> 32) + (hilo & 0xffffffffu) + (lohi & 0xffffffffu);
  return Wide{hihi + (hilo >> 32) + (lohi >> 32) + (middle >> 32), (middle << 32) | (lolo & 0xffffffffu)};
}

// `a` shifted left by `s` bits; false when bits would be lost.
bool shiftLeft(Wide& a, int s) {
  if (s == 0) return true;
  if (s >= 128) return a.hi == 0 && a.lo == 0;
  if (s >= 64) {
    if (a.hi != 0 || (s > 64 && (a.lo >> (128 - s)) != 0)) return false;
    a = Wide{a.lo << (s - 64), 0};
    return true;
  }
  if ((a.hi >> (64 - s)) != 0) return false;
  a = Wide{(a.hi << s) | (a.lo >> (64 - s)), a.lo << s};
  return true;
}

int compare(const Wide& a, const Wide& b) {
  if (a.hi != b.hi) return a.hi < b.hi ? -1 : 1;
  if (a.lo != b.lo) return a.lo < b.lo ? -1 : 1;
  return 0;
}

// The sign of w / 10^k minus the midpoint between the positive normal double
// with bits `bits` and the next double up, compared exactly: with the double
// m * 2^e, the midpoint is (2m + 1) * 2^(e-1), and both sides are scaled by
// 10^k, which leaves w against (2m + 1) * 5^k * 2^(e - 1 + k).
int compareWithUpperMidpoint(std::uint64_t w, int k, std::uint64_t bits) {
  const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const int e = static_cast<int>(bits >> 52) - 1075;
  Wide left{0, w};
  Wide right = multiply(2 * m + 1, kPowersOfFive[k]);
  const int t = e - 1 + k;
  if (t >= 0) {
    if (!shiftLeft(right, t)) return -1;
  } else if (!shiftLeft(left, -t)) {
    return 1;
  }
  return compare(left, right);
}

// w / 10^k rounded to the nearest double, ties to even, for 1 <= w < 2^64 and
// 1 <= k <= kMaxDivisorPower; false if the first guess was not close enough.
// The quotient of the rounded operands is within two units in the last place
// of the exact value; the midpoints on either side then settle it.
bool divideExactly(std::uint64_t w, int k, double* value) {
  std::uint64_t bits = std::bit_cast<std::uint64_t>(static_cast<double>(w) / kPowersOfTen[k]);
  for (int step = 0; step < 4; ++step) {
    const int above = compareWithUpperMidpoint(w, k, bits);
    if (above > 0) {
      ++bits;
      continue;
    }
    if (above == 0) {
      bits += bits & 1;
      *value = std::bit_cast<double>(bits);
      return true;
    }
    const int below = compareWithUpperMidpoint(w, k, bits - 1);
    if (below < 0) {
      --bits;
      continue;
    }
    if (below == 0) bits -= bits & 1;
    *value = std::bit_cast<double>(bits);
    return true;
  }
  return false;
}

bool isDigit(char c) { return static_cast<unsigned char>(c) - static_cast<unsigned>('0') <= 9; }

}  // namespace

const char* ParseShortDecimal(const char* p, const char* end, double* value) {
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  std::uint64_t w = 0;
  int digits = 0;
  int exponent = 0;
  const char* const integerStart = p;
  for (; p != end && isDigit(*p); ++p) {
    if (w == 0 && *p == '0') continue;
    if (digits == kMaxDigits) return nullptr;
    w = w * 10 + static_cast<unsigned>(*p - '0');
    ++digits;
  }
  if (p == integerStart) return nullptr;
  if (p != end && *p == '.') {
    const char* const fractionStart = ++p;
    for (; p != end && isDigit(*p); ++p) {
      --exponent;
      if (w == 0 && *p == '0') continue;
      if (digits == kMaxDigits) return nullptr;
      w = w * 10 + static_cast<unsigned>(*p - '0');
      ++digits;
    }
    if (p == fractionStart) return nullptr;
  }
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool negativeExponent = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+')) ++p;
    const char* const exponentStart = p;
    int written = 0;
    for (; p != end && isDigit(*p); ++p) {
      if (p - exponentStart == kMaxExponentDigits) return nullptr;
      written = written * 10 + (*p - '0');
    }
    if (p == exponentStart) return nullptr;
    exponent += negativeExponent ? -written : written;
  }
  double magnitude = 0;
  if (w == 0) {
    magnitude = 0;
  } else if (w <= kExactInteger && exponent >= -kMaxExactPower && exponent <= kMaxExactPower) {
    // Both operands exact: the one operation rounds once, as the text would.
    const double exact = static_cast<double>(w);
    magnitude = exponent < 0 ? exact / kPowersOfTen[-exponent] : exact * kPowersOfTen[exponent];
  } else if (exponent < 0 && exponent >= -kMaxDivisorPower) {
    if (!divideExactly(w, -exponent, &magnitude)) return nullptr;
  } else {
    return nullptr;
  }
  *value = negative ? -magnitude : magnitude;
  return p;
}

}  // namespace parse
