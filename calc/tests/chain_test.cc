/*
 * Checks how BuildChain links steps by queues and threads, and which steps NeededSteps picks for
 * given switches. A step is a factory that hands out block processors. The test steps append a
 * tagged fuel block, so the tags in a finished block show the order of processing, while an atomic
 * counter shows how many processors were made. Blocks enter by the input queue and leave by the
 * queue that BuildChain returns.
 */
#include "calc/tallier/chain.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace tallier {
namespace {

// A calculator step whose processors append one fuel block with pollutant
// `tag`, counting the processors made.
ChainStep TaggingStep(std::int64_t tag, std::atomic<int>& made) {
  // The counter is held by reference and must outlive the step. It rises when the factory runs,
  // not when a block is processed.
  return [tag, &made] {
    ++made;
    return BlockProcessor([tag](zwo::ZWOBlock& block) { block.Add().Key.PollutantID = tag; });
  };
}

TEST(ChainTest, WithoutStepsTheInputIsTheEndOfTheChain) {
  zwo::BlockQueue input(10);
  // Compares addresses: without steps the same queue object comes back, not a new link.
  EXPECT_EQ(&BuildChain({}, input), &input);
}

TEST(ChainTest, BlocksPassEveryStepInOrder) {
  // The chain's threads outlive the test, so do the queues and counters.
  auto* input = new zwo::BlockQueue(10);
  auto* made = new std::atomic<int>[2]{0, 0};
  zwo::BlockQueue& end = BuildChain({TaggingStep(1, made[0]), TaggingStep(2, made[1])}, *input);
  EXPECT_NE(&end, input);
  EXPECT_EQ(end.Capacity(), kLinkQueueCapacity);
  for (int i = 0; i < 3; ++i) input->Put(std::make_unique<zwo::ZWOBlock>());
  for (int i = 0; i < 3; ++i) {
    std::unique_ptr<zwo::ZWOBlock> block = *end.Take();
    // Guards the indexing below. Tag 1 must precede tag 2 in each block, whichever threads carried
    // it; the order between blocks is not checked.
    ASSERT_EQ(block->FuelBlocks.size(), 2u);
    EXPECT_EQ(block->FuelBlocks[0].Key.PollutantID, 1);
    EXPECT_EQ(block->FuelBlocks[1].Key.PollutantID, 2);
  }
  // Two threads per step, each with a processor of every step.
  const int threads = 2 * kChainStepThreads;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // All three blocks may be through before the last thread has made its processors, so the
  // counters are polled for up to ten seconds instead of being read once.
  while ((made[0] < threads || made[1] < threads) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(made[0], threads);
  EXPECT_EQ(made[1], threads);
}

TEST(ChainTest, NeededStepsComeInTheChainsFixedOrder) {
  using S = CalculatorStep;
  // The second row shows switches that call for no step. The row with all five gives the full
  // order, and the later ones show that leaving steps out keeps the order of the rest.
  const struct {
    ModuleSwitches switches;
    std::vector<CalculatorStep> steps;
  } cases[] = {
      {{}, {}},
      {{.detailOutput = true, .baseRateCalculator = true, .fuelSubType = true}, {}},
      {{.airToxics = true, .hcSpeciation = true, .nrHCSpeciation = true, .nrAirToxics = true, .nrNonHAPTOG = true},
       {S::kHCSpeciation, S::kAirToxics, S::kNRHCSpeciation, S::kNRAirToxics, S::kNRNonHAPTOG}},
      {{.hcSpeciation = true, .nrNonHAPTOG = true}, {S::kHCSpeciation, S::kNRNonHAPTOG}},
      {{.airToxics = true, .nrAirToxics = true}, {S::kAirToxics, S::kNRAirToxics}},
      {{.airToxics = true, .nrHCSpeciation = true}, {S::kAirToxics, S::kNRHCSpeciation}},
  };
  for (const auto& c : cases) EXPECT_EQ(NeededSteps(c.switches), c.steps);
}

}  // namespace
}  // namespace tallier
