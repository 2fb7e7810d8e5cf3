#ifndef COMMON_PREFETCH_H_
#define COMMON_PREFETCH_H_

#if defined(_MSC_VER) && !defined(__clang__) && (defined(_M_X64) || defined(_M_IX86))
#include <xmmintrin.h>
#endif

namespace common {

// Asks the processor to start loading the memory at `address` into its cache
// because the caller will read it soon. Only a hint: never faults, whatever
// the address, and does nothing where the compiler offers no way to ask.
inline void Prefetch(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(address);
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
  _mm_prefetch(static_cast<const char*>(address), _MM_HINT_T0);
#else
  (void)address;
#endif
}

}  // namespace common

#endif  // COMMON_PREFETCH_H_
