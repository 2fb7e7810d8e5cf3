#ifndef CALC_ZWO_WRAPPING_H_
#define CALC_ZWO_WRAPPING_H_

#include <cstdint>

// Arithmetic on identifiers read from files, which may hold any 64-bit value:
// it wraps around in two's complement instead of overflowing, so a bad key
// gives a defined identifier that simply matches nothing.
namespace zwo {

inline std::int64_t WrappingAdd(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

inline std::int64_t WrappingMul(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}

// The pollutant-process identifier: pollutant * 100 + process.
inline std::int64_t PolProcessIDOf(std::int64_t pollutantID, std::int64_t processID) {
  return WrappingAdd(WrappingMul(pollutantID, 100), processID);
}

}  // namespace zwo

#endif  // CALC_ZWO_WRAPPING_H_
