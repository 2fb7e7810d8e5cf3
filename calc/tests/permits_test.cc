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

// A recycled block is handed out again; nothing of its earlier content may
// leak into the fuel blocks it gets next. The blocks still held at the end keep
// their permits, so the other tests' budgets are unchanged.
TEST(PermitsTest, RecycledBlocksComeBackEmpty) {
  AddBlockPermissions(1);
  std::unique_ptr<ZWOBlock> block = New();
  FuelBlock& used = block->Add();
  used.Key.CountyID = 26161;
  used.SetAsInput();
  used.Add(10, 1001, 4.0, 0.5);
  used.Add(11, 1101, 2.0, 0.25);
  block->Add().Add(10, 1002, 1.0, 1.0);
  std::vector<std::unique_ptr<ZWOBlock>> written;
  written.push_back(std::move(block));
  Recycle(written);
  EXPECT_TRUE(written.empty());

  std::unique_ptr<ZWOBlock> again = New(ZWOBlock::kInitialFuelBlocks, 4);
  EXPECT_TRUE(again->FuelBlocks.empty());
  EXPECT_EQ(again->EmissionsPerFuelBlock, 4u);
  for (int i = 0; i < 3; ++i) {
    const FuelBlock& fresh = again->Add();
    EXPECT_EQ(fresh.Key, ZWOKey{});
    EXPECT_TRUE(fresh.Emissions.empty());
    EXPECT_EQ(fresh.TotalEmissionQuant, 0.0);
    EXPECT_EQ(fresh.TotalEmissionRate, 0.0);
    EXPECT_FALSE(fresh.HasBeenWritten);
    EXPECT_TRUE(fresh.NeedsGFRE);
  }

  AddActivityBlockPermissions(1);
  std::unique_ptr<ZWOActivityBlock> activityBlock = NewActivityBlock();
  activityBlock->Add().Add(10, 1001, 3.0);
  Recycle(std::move(activityBlock));
  std::unique_ptr<ZWOActivityBlock> activityAgain = NewActivityBlock(ZWOBlock::kInitialFuelBlocks, 4);
  EXPECT_TRUE(activityAgain->ActivityFuelBlocks.empty());
  EXPECT_EQ(activityAgain->EmissionsPerFuelBlock, 4u);
  const ActivityFuelBlock& freshActivity = activityAgain->Add();
  EXPECT_TRUE(freshActivity.Activity.empty());
  EXPECT_EQ(freshActivity.TotalActivity, 0.0);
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
