// The bound on the grouper's server connections.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "confluxer/sql_connect/connection_slots.h"

namespace sql_connect {
namespace {

TEST(ConnectionBudgetTest, LeavesAMarginUnderTheServerAndAccountLimits) {
  struct Case {
    std::int64_t max_connections, others, user_limit;
    int budget;
  };
  const std::vector<Case> cases = {
      {151, 1, 0, 148},  // 151 - 1 - 2
      {20, 0, 0, 18},
      {20, 5, 100, 13},  // the account's limit is not the tighter one
      {500, 10, 4, 3},   // 4 - 1 left for the user's own client
      {20, 19, 0, 1},    // nothing left: still one, to wait on
      {20, 30, 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConnectionBudget(c.max_connections, c.others, c.user_limit), c.budget)
        << c.max_connections << " " << c.others << " " << c.user_limit;
  }
}

TEST(ConnectionSlotsTest, TakeWaitsForAFreeSlotAndStopsWhenAsked) {
  ConnectionSlots slots(2);
  const auto never = [] { return false; };
  ASSERT_TRUE(slots.Take(never));
  ASSERT_TRUE(slots.Take(never));
  EXPECT_FALSE(slots.Take([] { return true; }));

  std::atomic<bool> taken{false};
  std::thread waiter([&] { taken = slots.Take(never, std::chrono::milliseconds(5)); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(taken.load());
  slots.Give();
  waiter.join();
  EXPECT_TRUE(taken.load());
}

TEST(ConnectionSlotsTest, ARefusedConnectionLowersTheLimitToTheOthersSlots) {
  ConnectionSlots slots(5);
  const auto never = [] { return false; };
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(slots.Take(never));
  EXPECT_TRUE(slots.GiveBackAfterRefusal());  // two others hold slots
  EXPECT_EQ(slots.limit(), 2);
  EXPECT_FALSE(slots.Take([] { return true; }));
  EXPECT_TRUE(slots.GiveBackAfterRefusal());  // one other left
  EXPECT_EQ(slots.limit(), 1);
  EXPECT_FALSE(slots.GiveBackAfterRefusal());  // the only holder has nobody to wait for
  EXPECT_EQ(slots.limit(), 1);
}

}  // namespace
}  // namespace sql_connect
