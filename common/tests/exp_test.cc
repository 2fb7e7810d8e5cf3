#include "common/exp.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace common {
namespace {

// Reference: exp computed in 160-bit fixed point and rounded to a double by
// integer arithmetic alone, so it depends on no floating-point library. A
// correctly rounded result is unique, which is what lets Exp give the same
// bits on every platform this test runs on.
class Fixed {
 public:
  static constexpr int kFractionBits = 160;
  static constexpr int kLimbs = 6;  // 192 bits, two's complement

  static Fixed Bit(int position) {
    Fixed f;
    f.limb_[position / 32] = std::uint32_t{1} << (position % 32);
    return f;
  }
  static Fixed One() { return Bit(kFractionBits); }

  // A finite normal double with |x| >= 2^-100, exactly.
  static Fixed FromDouble(double x) {
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int shift = biased - 1075 + kFractionBits;  // mantissa * 2^shift
    Fixed f;
    for (int i = 0; i < 53; ++i) {
      if ((mantissa >> i) & 1) f.SetBit(i + shift);
    }
    return x < 0 ? f.Negated() : f;
  }

  bool IsNegative() const { return limb_[kLimbs - 1] >> 31; }
  bool IsZero() const {
    for (auto l : limb_) {
      if (l != 0) return false;
    }
    return true;
  }
  bool GetBit(int position) const { return (limb_[position / 32] >> (position % 32)) & 1; }
  void SetBit(int position) { limb_[position / 32] |= std::uint32_t{1} << (position % 32); }

  Fixed operator+(const Fixed& other) const {
    Fixed sum;
    std::uint64_t carry = 0;
    for (int i = 0; i < kLimbs; ++i) {
      carry += std::uint64_t{limb_[i]} + other.limb_[i];
      sum.limb_[i] = static_cast<std::uint32_t>(carry);
      carry >>= 32;
    }
    return sum;
  }
  Fixed Negated() const {
    Fixed inverted;
    for (int i = 0; i < kLimbs; ++i) inverted.limb_[i] = ~limb_[i];
    return inverted + Bit(0);
  }
  Fixed operator-(const Fixed& other) const { return *this + other.Negated(); }

  // Both operands non-negative.
  Fixed TimesSmall(std::uint32_t factor) const {
    Fixed product;
    std::uint64_t carry = 0;
    for (int i = 0; i < kLimbs; ++i) {
      carry += std::uint64_t{limb_[i]} * factor;
      product.limb_[i] = static_cast<std::uint32_t>(carry);
      carry >>= 32;
    }
    return product;
  }
  Fixed DividedBySmall(std::uint32_t divisor) const {
    Fixed quotient;
    std::uint64_t remainder = 0;
    for (int i = kLimbs - 1; i >= 0; --i) {
      const std::uint64_t current = (remainder << 32) | limb_[i];
      quotient.limb_[i] = static_cast<std::uint32_t>(current / divisor);
      remainder = current % divisor;
    }
    return quotient;
  }
  // Fixed-point product, truncated; both operands non-negative and below 2^31.
  Fixed operator*(const Fixed& other) const {
    std::array<std::uint64_t, 2 * kLimbs + 1> wide{};
    for (int i = 0; i < kLimbs; ++i) {
      std::uint64_t carry = 0;
      for (int j = 0; j < kLimbs; ++j) {
        const std::uint64_t t = std::uint64_t{limb_[i]} * other.limb_[j] + (wide[i + j] & 0xffffffff) + carry;
        wide[i + j] = t & 0xffffffff;
        carry = t >> 32;
      }
      wide[i + kLimbs] += carry;
    }
    Fixed product;
    for (int i = 0; i < kLimbs; ++i) product.limb_[i] = static_cast<std::uint32_t>(wide[i + kFractionBits / 32]);
    return product;
  }
  // Signed comparison.
  bool operator<(const Fixed& other) const { return (*this - other).IsNegative(); }

 private:
  std::array<std::uint32_t, kLimbs> limb_{};
};

const Fixed& Ln2() {
  // ln 2 = sum over n >= 1 of 1 / (n 2^n); truncation errs by under 2^-150.
  static const Fixed ln2 = [] {
    Fixed sum;
    for (int n = 1; n < Fixed::kFractionBits; ++n) {
      sum = sum + Fixed::Bit(Fixed::kFractionBits - n).DividedBySmall(n);
    }
    return sum;
  }();
  return ln2;
}

struct Reference {
  std::uint64_t bits;
  bool ambiguous;  // exp(x) lies too close to a midpoint to decide here
};

// exp(x) correctly rounded, for a finite x with 2^-100 <= |x| and x <= 746.
Reference ReferenceExp(double x) {
  // x = k ln2 + r with 0 <= r < ln2, so exp(x) = 2^k exp(r), exp(r) in [1, 2).
  int k = static_cast<int>(std::floor(x / 0.6931471805599453));
  const Fixed fx = Fixed::FromDouble(x);
  auto k_ln2 = [](int k) {
    const Fixed m = Ln2().TimesSmall(static_cast<std::uint32_t>(k < 0 ? -k : k));
    return k < 0 ? m.Negated() : m;
  };
  Fixed r = fx - k_ln2(k);
  while (r.IsNegative()) r = fx - k_ln2(--k);
  while (!(r < Ln2())) r = fx - k_ln2(++k);

  Fixed sum = Fixed::One();
  Fixed term = Fixed::One();
  for (std::uint32_t n = 1; !term.IsZero(); ++n) {
    term = (term * r).DividedBySmall(n);
    sum = sum + term;
  }

  // Keep 53 bits for a normal result, fewer below 2^-1022 (subnormal).
  const int drop = 108 + (k < -1022 ? -1022 - k : 0);
  std::uint64_t mantissa = 0;
  for (int i = 63; i >= 0; --i) {
    mantissa = (mantissa << 1) | (drop + i < 192 && sum.GetBit(drop + i) ? 1 : 0);
  }
  Fixed rest;
  for (int i = 0; i < drop; ++i) {
    if (sum.GetBit(i)) rest.SetBit(i);
  }
  Fixed distance = rest - Fixed::Bit(drop - 1);  // from the midpoint
  const bool above_midpoint = !distance.IsNegative();
  if (distance.IsNegative()) distance = distance.Negated();
  const bool ambiguous = distance < Fixed::Bit(24);  // far above the summed truncation errors
  if (above_midpoint) ++mantissa;

  if (drop > 108) return {mantissa, ambiguous};  // subnormal (or the smallest normal)
  if (mantissa == (std::uint64_t{1} << 53)) {
    mantissa >>= 1;
    ++k;
  }
  if (k + 1023 >= 2047) return {std::bit_cast<std::uint64_t>(std::numeric_limits<double>::infinity()), ambiguous};
  return {(static_cast<std::uint64_t>(k + 1023) << 52) | (mantissa & ((std::uint64_t{1} << 52) - 1)), ambiguous};
}

std::string Hex(double x) {
  char text[40];
  std::snprintf(text, sizeof text, "%a", x);
  return text;
}

TEST(ExpTest, SpecialAndBoundaryValues) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double x;
    double expected;
  } cases[] = {
      {0.0, 1.0},
      {-0.0, 1.0},
      {0x1p-60, 1.0},                          // 1 + 2^-60 rounds to 1
      {-0x1p-60, 1.0},                         // 1 - 2^-60 rounds to 1
      {-0x1p-53, 1.0 - 0x1p-53},               // 1 - 2^-53 + 2^-107: next below 1
      {0x1p-1074, 1.0},
      {1.0, 0x1.5bf0a8b145769p+1},             // e = 2.71828182845904523536...
      {0x1.62e42fefa39efp+9, 0x1.fffffffffff2ap+1023},  // largest x below ln(DBL_MAX)
      {0x1.62e42fefa39f0p+9, inf},             // beyond ln(DBL_MAX + ulp/2)
      {710.0, inf},
      {inf, inf},
      {-745.13321910194110842, 0x1p-1074},     // just above ln(2^-1075): smallest subnormal
      {-745.14, 0.0},                          // below ln(2^-1075)
      {-inf, 0.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(Exp(c.x)), std::bit_cast<std::uint64_t>(c.expected))
        << "Exp(" << Hex(c.x) << ") = " << Hex(Exp(c.x)) << ", expected " << Hex(c.expected);
  }
  EXPECT_TRUE(std::isnan(Exp(std::numeric_limits<double>::quiet_NaN())));
}

TEST(ExpTest, CorrectlyRoundedOverManyArguments) {
  std::mt19937_64 random(12345);
  auto unit = [&random] { return static_cast<double>(random() >> 11) * 0x1p-53; };  // [0, 1)
  std::vector<double> arguments;
  for (int i = 0; i < 40000; ++i) arguments.push_back(-745.2 + unit() * (709.8 + 745.2));
  for (int i = 0; i < 30000; ++i) {  // magnitudes from 2^-50 to 2^3, both signs
    const double x = std::ldexp(1.0 + unit(), static_cast<int>(random() % 54) - 51);
    arguments.push_back(random() & 1 ? x : -x);
  }
  for (int i = 0; i < 20000; ++i) {  // next to the multiples of ln2/64 and ln2/128
    const double step = std::round(-137000 + unit() * 268000) * (0.6931471805599453 / 128);
    arguments.push_back(std::nextafter(step, (i & 1) ? 1000.0 : -1000.0));
  }
  for (int i = 0; i < 10000; ++i) arguments.push_back(-745.2 + unit() * 37.2);  // subnormal results
  // Found by search: exp of each lies within about 2^-66 of the midpoint of two
  // doubles, where a one-step evaluation to ~2^-66 picks the wrong neighbour.
  for (double x : {-0x1.9b7c8636dc36bp+8, 0x1.08cf8a4bd12ccp+8, -0x1.3dfced11c33e7p-8, -0x1.666f8dddcdap+0,
                   0x1.17e63afc054f8p+9, -0x1.2d7ae0bc530d2p-1, -0x1.44f047c2adcp-5, -0x1.0245c10cdbdbep+9,
                   0x1.9c37d1a57f4e6p-8, 0x1.99ad671a79dep-3, 0x1.f4089f6353p+4, -0x1.448bb2f4862f8p+6,
                   -0x1.6ff7e9b44454ap-8, 0x1.d5f53d8bdab98p-2, -0x1.3c33d6738ccep-3}) {
    arguments.push_back(x);
  }

  int mismatches = 0;
  int ambiguous = 0;
  for (double x : arguments) {
    const Reference reference = ReferenceExp(x);
    if (reference.ambiguous) {
      ++ambiguous;
      continue;
    }
    const double got = Exp(x);
    if (std::bit_cast<std::uint64_t>(got) != reference.bits && ++mismatches <= 10) {
      ADD_FAILURE() << "Exp(" << Hex(x) << ") = " << Hex(got) << ", correctly rounded "
                    << Hex(std::bit_cast<double>(reference.bits));
    }
  }
  EXPECT_EQ(mismatches, 0) << "of " << arguments.size();
  EXPECT_EQ(ambiguous, 0);
}

}  // namespace
}  // namespace common
