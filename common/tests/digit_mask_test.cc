#include "common/digit_mask.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace common {
namespace {

// Every byte value at every position, among digits and among other bytes.
TEST(DigitMaskTest, MarksExactlyTheBytesThatAreNotDigits) {
  for (int value = 0; value < 256; ++value) {
    const bool digit = value >= '0' && value <= '9';
    for (int position = 0; position < 16; ++position) {
      for (const char filler : {'5', 'x'}) {
        char bytes[16];
        for (char& b : bytes) b = filler;
        bytes[position] = static_cast<char>(value);
        std::uint32_t want = filler == 'x' ? 0xffffu : 0u;
        want = digit ? want & ~(1u << position) : want | 1u << position;
        ASSERT_EQ(NonDigitMask16(bytes), want) << "byte " << value << " at " << position;
      }
    }
  }
}

}  // namespace
}  // namespace common
