#ifndef COMMON_EXP_H_
#define COMMON_EXP_H_

namespace common {

// e raised to x, rounded to the nearest double (ties to even). Computed in
// plain double arithmetic only, so every platform, compiler and word size that
// follows IEEE-754 double arithmetic without contraction returns the same bits:
// unlike the C library's exp, whose last bit differs between C runtimes.
// exp(NaN) is NaN, overflow gives +inf, underflow 0 or a subnormal.
// Thread-safe; the first call builds a small table.
double Exp(double x);

}  // namespace common

#endif  // COMMON_EXP_H_
