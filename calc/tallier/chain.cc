#include "calc/tallier/chain.h"

#include <functional>
#include <memory>

#include "calc/airtoxics/calculator.h"
#include "calc/hcspeciation/calculator.h"
#include "calc/nrairtoxics/calculator.h"
#include "calc/nrhcspeciation/calculator.h"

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

namespace {

// Reads a calculator's tables into a new value when `wanted`; null otherwise.
template <typename Tables>
std::shared_ptr<const Tables> readIf(bool wanted, const std::filesystem::path& dir,
                                     void (*read)(const std::filesystem::path&, Tables&)) {
  if (!wanted) return nullptr;
  auto tables = std::make_shared<Tables>();
  read(dir, *tables);
  return tables;
}

}  // namespace

CalculatorTables SetUpCalculators(const ModuleSwitches& switches, const std::filesystem::path& dir) {
  CalculatorTables tables;
  tables.hcSpeciation = readIf(switches.hcSpeciation, dir, hcspeciation::ReadTables);
  tables.nrHCSpeciation = readIf(switches.nrHCSpeciation, dir, nrhcspeciation::ReadTables);
  tables.nrAirToxics = readIf(switches.nrAirToxics, dir, nrairtoxics::ReadTables);
  tables.airToxics = readIf(switches.airToxics, dir, airtoxics::ReadTables);
  if (switches.hcSpeciation) hcspeciation::FinishSetup();
  if (switches.nrHCSpeciation) nrhcspeciation::FinishSetup();
  if (switches.nrAirToxics) nrairtoxics::FinishSetup();
  if (switches.airToxics) airtoxics::FinishSetup();
  if (switches.nrNonHAPTOG && tables.nrAirToxics == nullptr)
    tables.nrAirToxics = std::make_shared<nrairtoxics::Tables>();
  return tables;
}

ChainStep StartOf(CalculatorStep step, const CalculatorTables& tables, std::shared_ptr<const zwo::Tables> zwoTables) {
  using std::placeholders::_1;
  using std::placeholders::_2;
  using std::placeholders::_3;
  switch (step) {
    case CalculatorStep::kHCSpeciation:
      return std::bind(hcspeciation::StartCalculating, tables.hcSpeciation, zwoTables, _1, _2, _3);
    case CalculatorStep::kAirToxics:
      return std::bind(airtoxics::StartCalculating, tables.airToxics, _1, _2, _3);
    case CalculatorStep::kNRHCSpeciation:
      return std::bind(nrhcspeciation::StartCalculating, tables.nrHCSpeciation, zwoTables, _1, _2, _3);
    case CalculatorStep::kNRAirToxics:
      return std::bind(nrairtoxics::StartCalculating, tables.nrAirToxics, zwoTables, _1, _2, _3);
    case CalculatorStep::kNRNonHAPTOG:
      return std::bind(nrairtoxics::StartCalculatingNonHAPTOG, tables.nrAirToxics, zwoTables, _1, _2, _3);
  }
  return nullptr;
}

}  // namespace tallier
