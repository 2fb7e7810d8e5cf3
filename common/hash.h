#ifndef COMMON_HASH_H_
#define COMMON_HASH_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

// The one way keys are hashed in this code base: a key lists its fields in
// order and they are mixed one by one. The generator writes some tables in
// the order of a std::unordered_map keyed with this hash, so changing the
// mixer changes its output files.
namespace common {

// Mixes `value` into `seed`. Keys differ mostly in a few small fields; this
// spreads each over the whole word. Pure.
inline std::size_t HashMix(std::size_t seed, std::uint64_t value) {
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
  return seed;
}

// The word a field contributes: an integer or enumeration its own value
// (wrapped to 64 bits), a string its std::hash. Pure.
template <typename Field>
std::uint64_t HashWord(const Field& field) {
  if constexpr (std::is_convertible_v<const Field&, std::string_view>) {
    return std::hash<std::string_view>()(std::string_view(field));
  } else {
    return static_cast<std::uint64_t>(field);
  }
}

// The hash of a key made of `fields`, in field order. Pure.
template <typename... Fields>
std::size_t HashFields(const Fields&... fields) {
  std::size_t seed = 0;
  ((seed = HashMix(seed, HashWord(fields))), ...);
  return seed;
}

// The 32 bits of `hash` that pick a slot of an open-addressing index. The
// mixer leaves keys that differ in one small field (model years in a row) on
// neighbouring values, which in adjacent slots would merge into long runs
// that every miss walks to the end; a final mix scatters them. Pure.
inline std::uint32_t SpreadHash(std::size_t hash) {
  std::uint64_t x = hash;
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return static_cast<std::uint32_t>(x);
}

// The hash functor of every key: an integer is its own one field; a key
// record offers Fields(), its fields in key order as a tuple or array
// (std::tie serves any record), and equality over the same fields.
struct FieldHash {
  template <typename Key>
  std::size_t operator()(const Key& key) const {
    if constexpr (std::is_integral_v<Key>) {
      return HashFields(key);
    } else {
      return std::apply([](const auto&... fields) { return HashFields(fields...); }, key.Fields());
    }
  }
};

// The hash functor of a key of which only the fields `Members` (pointers to
// data members, in mixing order) vary where the table is used.
template <auto... Members>
struct MemberHash {
  template <typename Key>
  std::size_t operator()(const Key& key) const {
    return HashFields(key.*Members...);
  }
};

}  // namespace common

#endif  // COMMON_HASH_H_
