/*
 * Turns the needed calculators into a cap on live blocks by dividing a fixed budget by their
 * summed cost.
 */
#include "calc/tallier/block_budget.h"

namespace tallier {

namespace {

constexpr double kBudget = 2000.0;
constexpr std::int64_t kMinBlocks = 100;

}  // namespace

std::int64_t HowManyBlocksAllowed(const ModuleSwitches& s) {
  double factor = s.airToxics ? 2.0 : 1.0;
  if (s.hcSpeciation) factor += 1.0;
  if (s.nrHCSpeciation) factor += 1.0;
  if (s.nrAirToxics) factor += 4.0;
  if (s.nrNonHAPTOG) factor += 1.0;
  if (s.fuelSubType) factor *= 1.25;
  // All switches on: 9 * 1.25 = 11.25, which gives 177.
  const auto blocks = static_cast<std::int64_t>(kBudget / factor);
  return blocks < kMinBlocks ? kMinBlocks : blocks;
}

}  // namespace tallier
