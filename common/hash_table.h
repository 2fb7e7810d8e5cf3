#ifndef COMMON_HASH_TABLE_H_
#define COMMON_HASH_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

#include "common/hash.h"
#include "common/prefetch.h"

// The lookup table of the programs' tables: an index of small slots (a power
// of two of them, at most half used) probed from the key's hash, over entries
// stored in insertion order. A lookup costs one probe of the index in the
// common case, which matters where a dozen tables are read per input line.
// Entries never move, so references to them stay valid as the table grows,
// as in std::unordered_map; entries are never removed one by one. Iteration
// follows insertion order, so output that walks a table does not depend on
// the hash. Not thread-safe for writes; any number of threads may read at
// once.
namespace common {

template <typename Key, typename Value, typename Hash = FieldHash>
class HashTable {
 public:
  using key_type = Key;
  using mapped_type = Value;
  using value_type = std::pair<const Key, Value>;
  using iterator = typename std::deque<value_type>::iterator;
  using const_iterator = typename std::deque<value_type>::const_iterator;

  HashTable() = default;
  // A copy's entries are its own: the copy finds them, not the original's.
  HashTable(const HashTable& other) : slots_(other.slots_), entries_(other.entries_) { link(); }
  HashTable& operator=(const HashTable& other) {
    if (this != &other) *this = HashTable(other);
    return *this;
  }
  // Moving keeps every entry where it is.
  HashTable(HashTable&&) = default;
  HashTable& operator=(HashTable&&) = default;

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  void clear() {
    entries_.clear();
    addresses_.clear();
    slots_.clear();
  }

  iterator find(const Key& key) {
    const std::size_t at = indexOf(key, Hash()(key));
    return at == kNone ? entries_.end() : entries_.begin() + static_cast<std::ptrdiff_t>(at);
  }
  const_iterator find(const Key& key) const {
    const std::size_t at = indexOf(key, Hash()(key));
    return at == kNone ? entries_.end() : entries_.begin() + static_cast<std::ptrdiff_t>(at);
  }
  // The value of `key`, or null: what a lookup needs, without iterators.
  const Value* FindValue(const Key& key) const {
    if (entries_.empty()) return nullptr;
    return FindValueHashed(Hash()(key), key);
  }
  // FindValue for a key whose Hash is `hash`.
  const Value* FindValueHashed(std::size_t hash, const Key& key) const {
    if (entries_.empty()) return nullptr;
    const std::size_t at = indexOf(key, hash);
    return at == kNone ? nullptr : &addresses_[at]->second;
  }
  std::size_t count(const Key& key) const { return FindValue(key) == nullptr ? 0 : 1; }

  // Throws std::out_of_range when `key` is missing.
  Value& at(const Key& key) { return const_cast<Value&>(std::as_const(*this).at(key)); }
  const Value& at(const Key& key) const {
    const Value* value = FindValue(key);
    if (value == nullptr) throw std::out_of_range("no such key in the table");
    return *value;
  }

  // Adds `key` with a value made from `args` unless it is there; returns its
  // entry and whether it was added.
  template <typename... Args>
  std::pair<iterator, bool> try_emplace(const Key& key, Args&&... args) {
    return TryEmplaceHashed(Hash()(key), key, std::forward<Args>(args)...);
  }

  Value& operator[](const Key& key) { return try_emplace(key).first->second; }

  // For a caller that hashes many keys ahead of using them: asks for the slot
  // where the search for a key whose hash is `hash` starts, so that the waits
  // for memory of many searches overlap. Only a hint.
  void PrefetchSlot(std::size_t hash) const {
    if (!slots_.empty()) common::Prefetch(&slots_[SpreadHash(hash) & (slots_.size() - 1)]);
  }

  // try_emplace for a key whose Hash is `hash`.
  template <typename... Args>
  std::pair<iterator, bool> TryEmplaceHashed(std::size_t hash, const Key& key, Args&&... args) {
    const std::size_t found = indexOf(key, hash);
    if (found != kNone) return {entries_.begin() + static_cast<std::ptrdiff_t>(found), false};
    if (2 * (entries_.size() + 1) > slots_.size()) grow();
    entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                          std::forward_as_tuple(std::forward<Args>(args)...));
    addresses_.push_back(&entries_.back());
    place(Slot{SpreadHash(hash), static_cast<std::uint32_t>(entries_.size() - 1)});
    return {entries_.end() - 1, true};
  }

 private:
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  static constexpr std::uint32_t kFree = std::numeric_limits<std::uint32_t>::max();
  static constexpr std::size_t kFirstSlots = 16;

  struct Slot {
    std::uint32_t hash = 0;  // SpreadHash(hash), to pass over most other keys unread
    std::uint32_t index = kFree;
  };

  std::size_t indexOf(const Key& key, std::size_t hash) const {
    if (slots_.empty()) return kNone;
    const std::size_t mask = slots_.size() - 1;
    const std::uint32_t bits = SpreadHash(hash);
    for (std::size_t i = bits & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.index == kFree) return kNone;
      if (slot.hash == bits && addresses_[slot.index]->first == key) return slot.index;
    }
  }

  void place(Slot slot) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = slot.hash & mask;
    while (slots_[i].index != kFree) i = (i + 1) & mask;
    slots_[i] = slot;
  }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? kFirstSlots : 2 * old.size(), Slot());
    for (const Slot& slot : old) {
      if (slot.index != kFree) place(slot);
    }
  }

  // Fills addresses_ from entries_.
  void link() {
    addresses_.clear();
    addresses_.reserve(entries_.size());
    for (value_type& entry : entries_) addresses_.push_back(&entry);
  }

  std::vector<Slot> slots_;
  std::deque<value_type> entries_;
  // The address of each entry, by index: a lookup reads one pointer where the
  // deque's own indexing adds arithmetic and a load of its own.
  std::vector<value_type*> addresses_;
};

}  // namespace common

#endif  // COMMON_HASH_TABLE_H_
