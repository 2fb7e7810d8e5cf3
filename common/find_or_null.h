#ifndef COMMON_FIND_OR_NULL_H_
#define COMMON_FIND_OR_NULL_H_

// The lookup most readers of a table want: the value of a key, or null.
namespace common {

// A pointer to the value of `key` in `map` (a std::map, std::unordered_map or
// common::HashTable; const when `map` is), or null when the key is missing.
// The pointer is valid as long as the map's references are. Thread-safe as
// far as the map's find is.
template <typename Map, typename Key>
auto* FindOrNull(Map& map, const Key& key) {
  if constexpr (requires { map.FindValue(key); }) {
    return map.FindValue(key);
  } else {
    const auto found = map.find(key);
    return found == map.end() ? nullptr : &found->second;
  }
}

}  // namespace common

#endif  // COMMON_FIND_OR_NULL_H_
