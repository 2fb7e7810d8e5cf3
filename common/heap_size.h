#ifndef COMMON_HEAP_SIZE_H_
#define COMMON_HEAP_SIZE_H_

#include <cstdint>

namespace common {

// The number of bytes the process currently has allocated on the heap, as the
// platform's allocator reports it (0 where it reports nothing). Thread-safe;
// may take a lock inside the allocator, so call it rarely.
std::uint64_t HeapBytesInUse();

}  // namespace common

#endif  // COMMON_HEAP_SIZE_H_
