#ifndef CALC_BASERATECALCULATOR_WRAPPING_H_
#define CALC_BASERATECALCULATOR_WRAPPING_H_

#include <cstdint>

namespace baseratecalculator {

// Identifier arithmetic on values read from files, which may be anything:
// wraps around in two's complement instead of overflowing.
inline std::int64_t WrappingAdd(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

inline std::int64_t WrappingMul(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}

}  // namespace baseratecalculator

#endif  // CALC_BASERATECALCULATOR_WRAPPING_H_
