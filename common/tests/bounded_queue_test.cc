#include "common/bounded_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace common {
namespace {

TEST(BoundedQueueTest, PutWaitsWhileFullUntilATake) {
  BoundedQueue<int> queue(2);
  ASSERT_TRUE(queue.Put(1));
  ASSERT_TRUE(queue.Put(2));
  std::atomic<bool> third_put_done{false};
  std::thread producer([&] {
    queue.Put(3);
    third_put_done = true;
  });
  // The producer cannot finish before a slot frees up.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(third_put_done);
  EXPECT_EQ(queue.Take(), 1);
  producer.join();
  EXPECT_TRUE(third_put_done);
  EXPECT_EQ(queue.Take(), 2);
  EXPECT_EQ(queue.Take(), 3);
}

TEST(BoundedQueueTest, WaitingProducerIsWokenOnlyAtTheRefillMark) {
  BoundedQueue<int> queue(4, 1);
  for (int i = 1; i <= 4; ++i) ASSERT_TRUE(queue.Put(i));
  std::atomic<bool> fifth_put_done{false};
  std::thread producer([&] {
    queue.Put(5);
    fifth_put_done = true;
  });
  // Let the producer reach its wait on the full queue.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(queue.Take(), 1);
  EXPECT_EQ(queue.Take(), 2);
  // Two items left, above the mark of one: the producer sleeps on.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(fifth_put_done);
  EXPECT_EQ(queue.Take(), 3);
  producer.join();
  EXPECT_TRUE(fifth_put_done);
  EXPECT_EQ(queue.Take(), 4);
  EXPECT_EQ(queue.Take(), 5);
}

TEST(BoundedQueueTest, WaitingConsumersAreWokenOnlyAtTheWakeMarkOnRequestOrByClose) {
  BoundedQueue<int> queue(8, 7, 3);
  std::atomic<int> taken{0};
  auto consume = [&] {
    while (queue.Take()) ++taken;
  };
  auto waitUntilTaken = [&](int count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (taken < count && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  };
  std::thread first(consume);
  std::thread second(consume);
  // Let both consumers reach their wait on the empty queue.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(queue.Put(1));
  ASSERT_TRUE(queue.Put(2));
  // Two items, below the mark of three: the consumers sleep on.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(taken, 0);
  ASSERT_TRUE(queue.Put(3));
  waitUntilTaken(3);
  EXPECT_EQ(taken, 3) << "the third item did not wake the consumers";
  // One item, below the mark again, until the producer asks.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(queue.Put(4));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(taken, 3);
  queue.WakeConsumers();
  waitUntilTaken(4);
  EXPECT_EQ(taken, 4) << "WakeConsumers did not wake the consumers";
  // One item, then Close: the consumers take it and end.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(queue.Put(5));
  queue.Close();
  first.join();
  second.join();
  EXPECT_EQ(taken, 5);
}

TEST(BoundedQueueTest, TryTakeNeverWaitsAndFreesRoomLikeTake) {
  BoundedQueue<int> queue(1);
  EXPECT_FALSE(queue.TryTake().has_value()) << "empty: nothing, at once";
  ASSERT_TRUE(queue.Put(1));
  std::thread producer([&] { queue.Put(2); });  // waits: the queue is full
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(queue.TryTake(), 1);
  producer.join();  // returns only once the producer was woken
  EXPECT_EQ(queue.TryTake(), 2);
  EXPECT_FALSE(queue.TryTake().has_value());
}

TEST(BoundedQueueTest, CloseDrainsThenEndsAndRefusesPuts) {
  BoundedQueue<std::unique_ptr<int>> queue(4);
  queue.Put(std::make_unique<int>(7));
  queue.Close();
  EXPECT_FALSE(queue.Put(std::make_unique<int>(8)));
  auto first = queue.Take();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(**first, 7);
  EXPECT_FALSE(queue.Take().has_value());
}

TEST(BoundedQueueTest, CloseWakesWaitingConsumers) {
  BoundedQueue<int> queue(1);
  std::thread consumer([&] { EXPECT_FALSE(queue.Take().has_value()); });
  queue.Close();
  consumer.join();
}

TEST(BoundedQueueTest, ManyProducersAndConsumersLoseNothing) {
  BoundedQueue<int> queue(3);
  constexpr int kProducers = 4, kItems = 5000;
  std::atomic<long long> sum{0};
  std::atomic<int> count{0};
  std::vector<std::thread> consumers;
  for (int c = 0; c < 3; ++c) {
    consumers.emplace_back([&] {
      while (auto item = queue.Take()) {
        sum += *item;
        ++count;
      }
    });
  }
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&] {
      for (int i = 1; i <= kItems; ++i) queue.Put(i);
    });
  }
  for (auto& t : producers) t.join();
  queue.Close();
  for (auto& t : consumers) t.join();
  EXPECT_EQ(count, kProducers * kItems);
  EXPECT_EQ(sum, kProducers * (kItems * (kItems + 1LL) / 2));
}

}  // namespace
}  // namespace common
