#include "calc/tallier/chain.h"

namespace tallier {

zwo::BlockQueue& BuildChain(const std::vector<ChainStep>& steps, zwo::BlockQueue& input) {
  zwo::BlockQueue* current = &input;
  for (const ChainStep& step : steps) {
    // Never destroyed: the step's threads wait on it until the process ends.
    auto* link = new zwo::BlockQueue(kLinkQueueCapacity);
    step(kChainStepThreads, *current, *link);
    current = link;
  }
  return *current;
}

}  // namespace tallier
