#ifndef CALC_TALLIER_CHAIN_H_
#define CALC_TALLIER_CHAIN_H_

#include <functional>
#include <vector>

#include "calc/zwo/blocks.h"

namespace tallier {

// Starts one calculator of the chain: `threads` workers that, for the rest of
// the run, take each block from `in`, add what the calculator derives and put
// the same block into `out`. Returns at once.
using ChainStep = std::function<void(int threads, zwo::BlockQueue& in, zwo::BlockQueue& out)>;

constexpr int kChainStepThreads = 2;
constexpr std::size_t kLinkQueueCapacity = 100;

// Starts `steps` in order, each with kChainStepThreads threads, from `input`
// through one new link queue per step. Returns the queue that the last step
// feeds, or `input` when there are no steps. The link queues live as long as
// the process.
zwo::BlockQueue& BuildChain(const std::vector<ChainStep>& steps, zwo::BlockQueue& input);

}  // namespace tallier

#endif  // CALC_TALLIER_CHAIN_H_
