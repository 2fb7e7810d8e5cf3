#include "common/count_event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace common {
namespace {

// Long enough for a thread that is not blocked to have finished its step.
constexpr auto kSettle = std::chrono::milliseconds(50);

TEST(CountEventTest, TakeWaitsForAPositiveCountAndTakesOne) {
  CountEvent event;
  std::atomic<int> taken{0};
  std::vector<std::thread> takers;
  for (int i = 0; i < 3; ++i) {
    takers.emplace_back([&] {
      event.Take();
      ++taken;
    });
  }
  std::this_thread::sleep_for(kSettle);
  EXPECT_EQ(taken, 0);
  event.Add(1);  // one waiter woken
  std::this_thread::sleep_for(kSettle);
  EXPECT_EQ(taken, 1);
  event.Add(2);  // both others
  for (std::thread& taker : takers) taker.join();
  EXPECT_EQ(taken, 3);
  EXPECT_EQ(event.Count(), 0);
}

TEST(CountEventTest, InitialCountIsTakenWithoutWaiting) {
  CountEvent event(2);
  event.Take();
  event.Take();
  EXPECT_EQ(event.Count(), 0);
}

TEST(CountEventTest, WaitZeroWaitsUntilTheOutstandingWorkIsDone) {
  const struct {
    const char* what;
    bool by_take;  // the last unit of work leaves through Take, not Add(-n)
  } cases[] = {{"lowered by Add", false}, {"lowered by Take", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CountEvent event;
    event.Add(3);
    std::atomic<bool> zero{false};
    std::thread waiter([&] {
      event.WaitZero();
      zero = true;
    });
    event.Add(-2);
    std::this_thread::sleep_for(kSettle);
    EXPECT_FALSE(zero) << "went on with work outstanding";
    if (c.by_take) {
      event.Take();
    } else {
      event.Add(-1);
    }
    waiter.join();
    EXPECT_TRUE(zero);
  }
}

TEST(CountEventTest, WaitZeroReturnsAtOnceAtZero) {
  CountEvent event;
  event.WaitZero();
  event.Add(4);
  event.Add(-4);
  event.WaitZero();
  EXPECT_EQ(event.Count(), 0);
}

TEST(CountEventTest, WaiterMayDestroyTheEventAsSoonAsItsWaitReturns) {
  // The last Add runs on another thread; the sanitizer builds catch it if it
  // touches the event after the waiter freed it.
  for (int i = 0; i < 200; ++i) {
    auto event = std::make_unique<CountEvent>();
    event->Add(1);
    std::thread worker([raw = event.get()] { raw->Add(-1); });
    event->WaitZero();
    event.reset();
    worker.join();
  }
}

}  // namespace
}  // namespace common
