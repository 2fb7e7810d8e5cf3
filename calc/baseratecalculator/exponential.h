#ifndef CALC_BASERATECALCULATOR_EXPONENTIAL_H_
#define CALC_BASERATECALCULATOR_EXPONENTIAL_H_

#include <cmath>

namespace baseratecalculator {

// e to the power `x`: the package's only use of exp, so that every result
// that depends on it can be made the same bits on every platform in one place.
inline double Exponential(double x) { return std::exp(x); }

}  // namespace baseratecalculator

#endif  // CALC_BASERATECALCULATOR_EXPONENTIAL_H_
