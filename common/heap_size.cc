#include "common/heap_size.h"

// The allocator's statistics are the one platform-specific service here.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#include <cstddef>
// From the sanitizer runtime (its header is not always installed).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#elif defined(_WIN32)
#include <windows.h>

#include <vector>
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

namespace common {

std::uint64_t HeapBytesInUse() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers replace the allocator, and the C library sees none of it.
  return __sanitizer_get_current_allocated_bytes();
#elif defined(_WIN32)
  // The busy blocks of every heap of the process, the C runtime's among them.
  // Each heap is walked under its own lock: other threads that allocate wait
  // for the walk instead of changing the heap under it.
  std::vector<HANDLE> heaps(64);
  for (;;) {
    const DWORD count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
    const bool fits = count <= heaps.size();
    heaps.resize(count);
    if (fits) break;
  }
  std::uint64_t total = 0;
  for (HANDLE heap : heaps) {
    if (!HeapLock(heap)) continue;
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heap, &entry)) {
      if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) total += entry.cbData;
    }
    HeapUnlock(heap);
  }
  return total;
#elif defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
  // Small blocks from the arenas plus large blocks mapped on their own.
  const struct mallinfo2 info = mallinfo2();
  return static_cast<std::uint64_t>(info.uordblks) + static_cast<std::uint64_t>(info.hblkhd);
#else
  return 0;
#endif
}

}  // namespace common
