#include "calc/zwo/permits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace zwo {
namespace {

// Runs `take` on a thread and reports whether it is still waiting a while
// later; `release` must then let it finish.
template <typename Take, typename Release>
void ExpectWaitsUntilReleased(Take take, Release release) {
  std::atomic<bool> done{false};
  std::thread waiter([&] {
    take();
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(done) << "went ahead without a permit";
  release();
  waiter.join();
  EXPECT_TRUE(done);
}

TEST(PermitsTest, AddIsCappedAtTenThousand) {
  Permits permits;
  permits.Add(20000);  // would wait for ever if it tried to put more than fit
  for (int i = 0; i < Permits::kMaxPermits; ++i) permits.Take();
  ExpectWaitsUntilReleased([&] { permits.Take(); }, [&] { permits.Give(); });
}

TEST(PermitsTest, FourthNewWithThreePermitsWaitsForARecycle) {
  AddBlockPermissions(3);
  std::vector<std::unique_ptr<ZWOBlock>> blocks;
  for (int i = 0; i < 3; ++i) blocks.push_back(New());
  EXPECT_TRUE(blocks[0]->FuelBlocks.empty());
  EXPECT_GE(blocks[0]->FuelBlocks.capacity(), ZWOBlock::kInitialFuelBlocks);
  std::unique_ptr<ZWOBlock> fourth;
  ExpectWaitsUntilReleased([&] { fourth = New(); }, [&] { Recycle(std::move(blocks[1])); });
  EXPECT_NE(fourth, nullptr);
}

TEST(PermitsTest, ActivityBlocksHaveTheirOwnPermits) {
  AddActivityBlockPermissions(1);
  std::unique_ptr<ZWOActivityBlock> first = NewActivityBlock();
  std::unique_ptr<ZWOActivityBlock> second;
  ExpectWaitsUntilReleased([&] { second = NewActivityBlock(); }, [&] { Recycle(std::move(first)); });
  EXPECT_NE(second, nullptr);
}

}  // namespace
}  // namespace zwo
