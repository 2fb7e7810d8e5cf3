#ifndef COMMON_DIGIT_MASK_H_
#define COMMON_DIGIT_MASK_H_

#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define COMMON_DIGIT_MASK_SSE2 1
#endif

namespace common {

// The bytes of the sixteen at `p` that are not ASCII digits: bit i stands for
// p[i]. For scanners of numbers that look at many bytes at once; one vector
// comparison where the processor has one. Pure; thread-safe.
inline std::uint32_t NonDigitMask16(const char* p) {
#ifdef COMMON_DIGIT_MASK_SSE2
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // Signed bytes: those from 0x80 up compare below '0'.
  const __m128i below = _mm_cmplt_epi8(bytes, _mm_set1_epi8('0'));
  const __m128i above = _mm_cmpgt_epi8(bytes, _mm_set1_epi8('9'));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(below, above)));
#else
  std::uint32_t mask = 0;
  for (int i = 0; i < 16; ++i) {
    if (static_cast<unsigned char>(p[i]) - static_cast<unsigned>('0') > 9) mask |= 1u << i;
  }
  return mask;
#endif
}

}  // namespace common

#endif  // COMMON_DIGIT_MASK_H_
