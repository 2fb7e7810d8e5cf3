#ifndef CALC_ZWO_HASH_H_
#define CALC_ZWO_HASH_H_

#include <cstddef>
#include <cstdint>

namespace zwo {

// Mixes `value` into `seed`. Keys of the calculator's tables differ mostly in
// a few small fields; this spreads each over the whole word. Pure.
inline std::size_t HashMix(std::size_t seed, std::uint64_t value) {
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
  return seed;
}

// The hash of a key made of integer fields, in field order. Pure.
template <typename... Fields>
std::size_t HashFields(Fields... fields) {
  std::size_t seed = 0;
  ((seed = HashMix(seed, static_cast<std::uint64_t>(fields))), ...);
  return seed;
}

}  // namespace zwo

#endif  // CALC_ZWO_HASH_H_
