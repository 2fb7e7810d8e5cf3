#ifndef CALC_BASERATECALCULATOR_EXPONENTIAL_H_
#define CALC_BASERATECALCULATOR_EXPONENTIAL_H_

#include "common/exp.h"

namespace baseratecalculator {

// e to the power `x`, the same bits on every platform: the package's only
// use of exp.
inline double Exponential(double x) { return common::Exp(x); }

}  // namespace baseratecalculator

#endif  // CALC_BASERATECALCULATOR_EXPONENTIAL_H_
