#include "calc/tallier/chain.h"

#include "calc/airtoxics/calculator.h"
#include "calc/airtoxics/tables.h"
#include "calc/hcspeciation/calculator.h"
#include "calc/hcspeciation/tables.h"
#include "calc/nrairtoxics/calculator.h"
#include "calc/nrairtoxics/tables.h"
#include "calc/nrhcspeciation/calculator.h"
#include "calc/nrhcspeciation/tables.h"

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

std::vector<CalculatorStep> NeededSteps(const ModuleSwitches& switches) {
  std::vector<CalculatorStep> steps;
  if (switches.hcSpeciation) steps.push_back(CalculatorStep::kHCSpeciation);
  if (switches.airToxics) steps.push_back(CalculatorStep::kAirToxics);
  if (switches.nrHCSpeciation) steps.push_back(CalculatorStep::kNRHCSpeciation);
  if (switches.nrAirToxics) steps.push_back(CalculatorStep::kNRAirToxics);
  if (switches.nrNonHAPTOG) steps.push_back(CalculatorStep::kNRNonHAPTOG);
  return steps;
}

void SetUpCalculators(const ModuleSwitches& switches) {
  if (switches.hcSpeciation) hcspeciation::StartSetup();
  if (switches.nrHCSpeciation) nrhcspeciation::StartSetup();
  if (switches.nrAirToxics) nrairtoxics::StartSetup();
  if (switches.airToxics) airtoxics::StartSetup();
  if (switches.hcSpeciation) hcspeciation::FinishSetup();
  if (switches.nrHCSpeciation) nrhcspeciation::FinishSetup();
  if (switches.nrAirToxics) nrairtoxics::FinishSetup();
  if (switches.airToxics) airtoxics::FinishSetup();
}

ChainStep StartOf(CalculatorStep step) {
  switch (step) {
    case CalculatorStep::kHCSpeciation:
      return hcspeciation::StartCalculating;
    case CalculatorStep::kAirToxics:
      return airtoxics::StartCalculating;
    case CalculatorStep::kNRHCSpeciation:
      return nrhcspeciation::StartCalculating;
    case CalculatorStep::kNRAirToxics:
      return nrairtoxics::StartCalculating;
    case CalculatorStep::kNRNonHAPTOG:
      return nrairtoxics::StartCalculatingNonHAPTOG;
  }
  return nullptr;
}

}  // namespace tallier
