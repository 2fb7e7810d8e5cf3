#include "common/detach.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

namespace common {
namespace {

// What the threads share; owned jointly, so that a thread still ending after
// the test has returned touches nothing freed.
struct Runs {
  explicit Runs(int threads) : perThread(threads) {}
  std::vector<std::atomic<int>> perThread;
  std::atomic<int> total{0};
};

// Many threads that end almost as soon as they start, a few at a time, so
// that most end while the next ones are being started, while two other
// threads keep allocating: each must run its own function once.
TEST(DetachTest, EveryShortThreadRunsItsOwnFunctionOnce) {
  constexpr int kThreads = 3000;
  constexpr int kInFlight = 8;
  auto runs = std::make_shared<Runs>(kThreads);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Waits until `count` functions ran; false when that takes too long.
  const auto ranAtLeast = [&](int count) {
    while (runs->total.load() < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  };
  // They reuse at once any memory that the thread layer frees too early.
  std::atomic<bool> stop{false};
  std::vector<std::thread> allocators;
  for (int a = 0; a < 2; ++a) {
    allocators.emplace_back([&stop] {
      std::vector<std::unique_ptr<std::vector<int>>> blocks;
      for (std::size_t i = 0; !stop.load(); ++i) {
        blocks.push_back(std::make_unique<std::vector<int>>(1 + i % 50));
        if (blocks.size() > 100) blocks.erase(blocks.begin(), blocks.begin() + 50);
      }
    });
  }
  bool ran = true;
  for (int i = 0; i < kThreads && ran; ++i) {
    ran = ranAtLeast(i - kInFlight);
    Detach(std::thread([runs, i] {
      runs->perThread[i].fetch_add(1);
      runs->total.fetch_add(1);
    }));
  }
  ran = ran && ranAtLeast(kThreads);
  stop = true;
  for (std::thread& allocator : allocators) allocator.join();
  EXPECT_TRUE(ran) << runs->total.load() << " thread functions ran";
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(runs->perThread[i].load(), 1) << "thread " << i;
}

}  // namespace
}  // namespace common
