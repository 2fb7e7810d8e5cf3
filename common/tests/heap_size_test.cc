/*
 * Compares the heap reading with allocations of known size, first alone and then while four
 * threads allocate and free. Both tests use bounds instead of exact values, because other parts of
 * the process also use the heap.
 */
#include "common/heap_size.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace common {
namespace {

constexpr std::uint64_t kMiB = 1 << 20;

// Keeps an allocation observable so that the compiler cannot drop it.
std::atomic<char*> escape{nullptr};

std::unique_ptr<char[]> Allocate(std::uint64_t bytes) {
  std::unique_ptr<char[]> block(new char[bytes]);
  block[0] = 1;
  block[bytes - 1] = 1;
  escape = block.get();
  return block;
}

TEST(HeapSizeTest, FollowsALargeAllocation) {
  const std::uint64_t before = HeapBytesInUse();
  auto block = Allocate(32 * kMiB);
  const std::uint64_t during = HeapBytesInUse();
  EXPECT_GE(during, before + 32 * kMiB);
  // One MiB of slack covers allocator overhead and small allocations around the block.
  EXPECT_LE(during, before + 33 * kMiB);
  block.reset();
  EXPECT_LE(HeapBytesInUse(), during - 31 * kMiB);
}

TEST(HeapSizeTest, ReadsWhileOtherThreadsAllocate) {
  auto held = Allocate(16 * kMiB);
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&stop, t] {
      std::vector<std::unique_ptr<char[]>> blocks(64);
      for (std::uint64_t i = 0; !stop; ++i) {
        // Sizes run from 16 to 4111 bytes, and each reset frees the slot's earlier block, so the
        // threads' total stays bounded.
        blocks[i % blocks.size()].reset(new char[16 + (i * 7919 + t) % 4096]);
      }
    });
  }
  for (int k = 0; k < 200; ++k) {
    ASSERT_GE(HeapBytesInUse(), 16 * kMiB) << "reading " << k;
  }
  stop = true;
  for (auto& thread : threads) thread.join();
}

}  // namespace
}  // namespace common
