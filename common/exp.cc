#include "common/exp.h"

#include <array>
#include <bit>
#include <cstdint>
#include <limits>

// exp(x) = 2^k * 2^(j/64) * exp(r) with x = (64k + j) * ln2/64 + r and
// |r| <= ln2/128. The reduction and the products are carried in double-double
// (an unevaluated sum hi + lo of two doubles). A fast evaluation good to about
// 2^-66 decides the rounding almost always; when the result lies too close to
// the midpoint of two doubles, an evaluation good to about 2^-95 decides it.
// Every step is an IEEE-754 operation on doubles in a fixed order, which is
// what makes the result the same on every build.

namespace common {
namespace {

struct DoubleDouble {
  double hi;
  double lo;
};

// hi + lo == a + b exactly, hi the rounded sum. Needs |a| >= |b| or a == 0.
DoubleDouble FastTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

DoubleDouble TwoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// hi + lo == a * b exactly (Dekker's product; no fused multiply-add needed).
DoubleDouble TwoProduct(double a, double b) {
  constexpr double kSplitter = 134217729.0;  // 2^27 + 1
  const double ca = kSplitter * a;
  const double a_hi = ca - (ca - a);
  const double a_lo = a - a_hi;
  const double cb = kSplitter * b;
  const double b_hi = cb - (cb - b);
  const double b_lo = b - b_hi;
  const double p = a * b;
  return {p, ((a_hi * b_hi - p) + a_hi * b_lo + a_lo * b_hi) + a_lo * b_lo};
}

DoubleDouble Add(DoubleDouble a, DoubleDouble b) {
  DoubleDouble s = TwoSum(a.hi, b.hi);
  const DoubleDouble t = TwoSum(a.lo, b.lo);
  s = FastTwoSum(s.hi, s.lo + t.hi);
  return FastTwoSum(s.hi, s.lo + t.lo);
}

DoubleDouble Multiply(DoubleDouble a, DoubleDouble b) {
  const DoubleDouble p = TwoProduct(a.hi, b.hi);
  return FastTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

DoubleDouble Divide(DoubleDouble a, double d) {
  const double q1 = a.hi / d;
  const DoubleDouble p = TwoProduct(q1, d);
  const double remainder = ((a.hi - p.hi) - p.lo) + a.lo;
  return FastTwoSum(q1, remainder / d);
}

// exp(r) by its Taylor series in double-double, for |r| < 1.
DoubleDouble TaylorExp(DoubleDouble r) {
  DoubleDouble sum{1.0, 0.0};
  DoubleDouble term{1.0, 0.0};
  for (int n = 1; n < 40; ++n) {
    term = Divide(Multiply(term, r), n);
    sum = Add(sum, term);
    if (term.hi < 0x1p-110 && term.hi > -0x1p-110) break;
  }
  return sum;
}

constexpr int kTableBits = 6;
constexpr int kTableSize = 1 << kTableBits;
constexpr double kInvStep = 0x1.71547652b82fep+6;  // 64/ln2, only to choose the step
// ln2/64 = kStep1 + kStep2 + kStep3 to about 2^-150; kStep1 has 36 significant
// bits, so its product with any step count up to 2^17 is exact.
constexpr double kStep1 = 0x1.62e42fefa0000p-7;
constexpr double kStep2 = 0x1.cf79abc9e3b39p-46;
constexpr double kStep3 = 0x1.007e5ed5e81e7p-99;

// 2^(j/64) for j in [0, 64) in double-double.
using PowerTable = std::array<DoubleDouble, kTableSize>;

PowerTable BuildPowerTable() {
  PowerTable table;
  for (int j = 0; j < kTableSize; ++j) {
    const double step = j;
    DoubleDouble argument = Add({step * kStep1, 0.0}, TwoProduct(step, kStep2));
    argument = Add(argument, {step * kStep3, 0.0});
    table[j] = TaylorExp(argument);
  }
  return table;
}

const PowerTable& Powers() {
  static const PowerTable table = BuildPowerTable();
  return table;
}

// 2^k for a k within the normal exponent range [-1022, 1023].
double PowerOfTwo(int k) {
  return std::bit_cast<double>(static_cast<std::uint64_t>(k + 1023) << 52);
}

}  // namespace

double Exp(double x) {
  if (x != x) return x;  // NaN
  if (x > 709.8) return std::numeric_limits<double>::infinity();  // beyond ln(DBL_MAX)
  if (x < -745.2) return 0.0;  // below ln(2^-1075), -inf too
  if (x < 0x1p-54 && x > -0x1p-54) return 1.0 + x;  // exp(x) rounds to 1

  // x = step_count * ln2/64 + r, computed so that r is exact to about 2^-110.
  const double step_count = (x * kInvStep + 0x1.8p52) - 0x1.8p52;
  const double a = x - step_count * kStep1;  // both products and the difference exact
  const DoubleDouble p = TwoProduct(step_count, kStep2);
  const DoubleDouble d = TwoSum(a, -p.hi);
  const DoubleDouble r = FastTwoSum(d.hi, (d.lo - p.lo) - step_count * kStep3);

  const auto steps = static_cast<std::int64_t>(step_count);
  const int k = static_cast<int>(steps >> kTableBits);  // floor division
  const DoubleDouble& power = Powers()[steps & (kTableSize - 1)];

  // y = 2^(j/64) * exp(r) lies in [0.99, 2); the result is y * 2^k.
  DoubleDouble y;
  bool rounding_known = false;
  if (k > -1022) {
    const double rh = r.hi;
    const double poly =
        rh * rh *
        (0.5 + rh * (1.0 / 6 + rh * (1.0 / 24 + rh * (1.0 / 120 + rh * (1.0 / 720 + rh * (1.0 / 5040))))));
    DoubleDouble e = FastTwoSum(1.0, rh);
    e = FastTwoSum(e.hi, e.lo + ((poly + r.lo * rh) + r.lo));
    y = Multiply(power, e);
    // The evaluation is within 2^-62 of the exact value (with a wide margin),
    // and y.hi is y rounded; it is exp's rounding too unless the error might
    // cross the midpoint to a neighbour. Below 1.0 the neighbour is half as far.
    constexpr double kErrorBound = 0x1p-62;
    const double half_ulp_above = y.hi >= 1.0 ? 0x1p-53 : 0x1p-54;
    const double half_ulp_below = y.hi > 1.0 ? 0x1p-53 : 0x1p-54;
    rounding_known = y.lo + kErrorBound < half_ulp_above && y.lo - kErrorBound > -half_ulp_below;
  }
  if (!rounding_known) y = Multiply(power, TaylorExp(r));

  if (k > -1022 || (k == -1022 && y.hi >= 1.0)) {
    if (k <= 1023) return y.hi * PowerOfTwo(k);
    return y.hi * PowerOfTwo(1023) * 2.0;  // overflows to inf when it should
  }

  // A subnormal result: round y * 2^(k+1074), a value below 2^52, to an integer
  // number of the smallest subnormal 2^-1074, in one rounding.
  const double scale = PowerOfTwo(k + 1074);
  const double yh = y.hi * scale;
  const double yl = y.lo * scale;
  double units = (yh + 0x1p52) - 0x1p52;  // yh to the nearest integer, ties to even
  const double fraction = yh - units;      // exact, in [-0.5, 0.5]
  if (fraction == 0.5 && yl > 0) units += 1.0;
  if (fraction == -0.5 && yl < 0) units -= 1.0;
  return units * 0x1p-1074;
}

}  // namespace common
