#include "calc/tallier/chain.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "common/detach.h"

namespace tallier {
namespace {

// A calculator step that appends one fuel block with pollutant `tag` and
// records how many threads it was started with.
ChainStep TaggingStep(std::int64_t tag, std::vector<int>& threadCounts) {
  return [tag, &threadCounts](int threads, zwo::BlockQueue& in, zwo::BlockQueue& out) {
    threadCounts.push_back(threads);
    for (int i = 0; i < threads; ++i) {
      common::Detach(std::thread([tag, &in, &out] {
        for (;;) {
          std::unique_ptr<zwo::ZWOBlock> block = *in.Take();
          block->Add().Key.PollutantID = tag;
          out.Put(std::move(block));
        }
      }));
    }
  };
}

TEST(ChainTest, WithoutStepsTheInputIsTheEndOfTheChain) {
  zwo::BlockQueue input(10);
  EXPECT_EQ(&BuildChain({}, input), &input);
}

TEST(ChainTest, BlocksPassEveryStepInOrder) {
  // The steps' threads outlive the test, so do the queues.
  auto* input = new zwo::BlockQueue(10);
  std::vector<int> threadCounts;
  zwo::BlockQueue& end = BuildChain({TaggingStep(1, threadCounts), TaggingStep(2, threadCounts)}, *input);
  EXPECT_NE(&end, input);
  EXPECT_EQ(threadCounts, (std::vector<int>{kChainStepThreads, kChainStepThreads}));
  EXPECT_EQ(end.Capacity(), kLinkQueueCapacity);
  for (int i = 0; i < 3; ++i) input->Put(std::make_unique<zwo::ZWOBlock>());
  for (int i = 0; i < 3; ++i) {
    std::unique_ptr<zwo::ZWOBlock> block = *end.Take();
    ASSERT_EQ(block->FuelBlocks.size(), 2u);
    EXPECT_EQ(block->FuelBlocks[0].Key.PollutantID, 1);
    EXPECT_EQ(block->FuelBlocks[1].Key.PollutantID, 2);
  }
}

TEST(ChainTest, NeededStepsComeInTheChainsFixedOrder) {
  using S = CalculatorStep;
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
