/*
 * Assembles the calculators between the input queue and the writer. NeededSteps turns the switches
 * into an ordered list, SetUpCalculators loads the tables those steps use, StepOf binds each step
 * to its tables as a maker of processors, and BuildChain starts threads that run the made
 * processors over each block. The tables must therefore be set up before StepOf is called, with
 * the same switches that chose the steps. Threads share tables through shared_ptr but each has its
 * own processors.
 */
#include "calc/tallier/chain.h"

#include <functional>
#include <memory>

#include "calc/airtoxics/calculator.h"
#include "calc/hcspeciation/calculator.h"
#include "calc/nrairtoxics/calculator.h"
#include "calc/nrhcspeciation/calculator.h"
#include "calc/zwo/chain_step.h"

namespace tallier {

zwo::BlockQueue& BuildChain(const std::vector<ChainStep>& steps, zwo::BlockQueue& input) {
  // With no steps the caller reads straight from `input`, and no thread or queue is added.
  if (steps.empty()) return input;
  // Never destroyed: the chain's threads wait on it until the process ends.
  auto* end = new zwo::BlockQueue(kLinkQueueCapacity);
  // Three steps give 2 * 3 = 6 threads, and each of them runs all three steps.
  const int threads = kChainStepThreads * static_cast<int>(steps.size());
  // `steps` is captured by value, so the makers do not depend on the caller's vector, which may be
  // gone while the threads still run.
  zwo::StartBlockWorkers(threads, input, *end, [steps] {
    std::vector<BlockProcessor> processors;
    processors.reserve(steps.size());
    for (const ChainStep& step : steps) processors.push_back(step());
    return [processors = std::move(processors)](zwo::ZWOBlock& block) mutable {
      for (BlockProcessor& processor : processors) processor(block);
    };
  });
  return *end;
}

// The order of these tests is the order in which a block meets the calculators, so moving a line
// changes results.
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

// A new processor of type `Processor`, made from `args`. The processors keep
// working state that cannot be copied; the function holds them by handle.
template <typename Processor, typename... Args>
BlockProcessor processorOf(const Args&... args) {
  // std::function needs a copyable target. Copies of the returned function share this one
  // processor and its working state, so they must stay on one thread.
  auto processor = std::make_shared<Processor>(args...);
  return [processor](zwo::ZWOBlock& block) { (*processor)(block); };
}

// Reads a calculator's tables into a new value when `wanted`; null otherwise.
template <typename Tables>
std::shared_ptr<const Tables> readIf(bool wanted, const std::filesystem::path& dir,
                                     void (*read)(const std::filesystem::path&, Tables&)) {
  if (!wanted) return nullptr;
  // Filled through a non-const pointer, then returned as pointer to const, so readers cannot
  // change what they share.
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
  // Non-HAP TOG takes its tables from this same member, so without nonroad air toxics it gets a
  // default-made value instead of null.
  if (switches.nrNonHAPTOG && tables.nrAirToxics == nullptr)
    tables.nrAirToxics = std::make_shared<nrairtoxics::Tables>();
  return tables;
}

ChainStep StepOf(CalculatorStep step, const CalculatorTables& tables, std::shared_ptr<const zwo::Tables> zwoTables) {
  switch (step) {
    case CalculatorStep::kHCSpeciation:
      return [t = tables.hcSpeciation, zwoTables] { return processorOf<hcspeciation::Speciator>(t, zwoTables); };
    case CalculatorStep::kAirToxics: {
      // Worked out once per StepOf call, not per thread; every processor gets the same rules. This
      // dereferences the air toxics tables, which are null unless that switch was on.
      const airtoxics::Calculator::Rules on =
          airtoxics::Calculator::InEffect(airtoxics::Calculator::RulesOfModules(), *tables.airToxics);
      return [t = tables.airToxics, on] { return processorOf<airtoxics::Calculator>(t, on); };
    }
    case CalculatorStep::kNRHCSpeciation:
      return [t = tables.nrHCSpeciation, zwoTables] { return processorOf<nrhcspeciation::Speciator>(t, zwoTables); };
    case CalculatorStep::kNRAirToxics:
      return [t = tables.nrAirToxics, zwoTables] { return processorOf<nrairtoxics::Calculator>(t, zwoTables); };
    case CalculatorStep::kNRNonHAPTOG:
      return [t = tables.nrAirToxics, zwoTables] {
        return processorOf<nrairtoxics::NonHAPTOGCalculator>(t, zwoTables);
      };
  }
  // Reached only by a value outside the enumeration; the empty function would throw when called.
  return nullptr;
}

}  // namespace tallier
