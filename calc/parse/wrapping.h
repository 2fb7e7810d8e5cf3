#ifndef CALC_PARSE_WRAPPING_H_
#define CALC_PARSE_WRAPPING_H_

#include <cstdint>

// Arithmetic on identifiers read from files. An identifier may be any 64-bit
// value, so keys derived from identifiers (pollutant * 100 + process, hour * 10
// + day, year - model year, ...) wrap around modulo 2^64 in two's complement,
// exactly as a 64-bit machine's add, subtract and multiply do, instead of
// overflowing. Derived-key arithmetic goes through these functions only.
namespace parse {

constexpr std::int64_t WrapAdd(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

constexpr std::int64_t WrapSub(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}

constexpr std::int64_t WrapMul(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}

// a * factor + b, the form of every combined identifier.
constexpr std::int64_t WrapMulAdd(std::int64_t a, std::int64_t factor, std::int64_t b) {
  return WrapAdd(WrapMul(a, factor), b);
}

}  // namespace parse

#endif  // CALC_PARSE_WRAPPING_H_
