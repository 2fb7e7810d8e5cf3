#ifndef CALC_TALLIER_CHAIN_H_
#define CALC_TALLIER_CHAIN_H_

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "calc/airtoxics/tables.h"
#include "calc/hcspeciation/tables.h"
#include "calc/nrairtoxics/tables.h"
#include "calc/nrhcspeciation/tables.h"
#include "calc/tallier/module_switches.h"
#include "calc/zwo/blocks.h"
#include "calc/zwo/zworeader/tables.h"

namespace tallier {

// One calculator of the chain, as a maker of processors: each call returns a
// new one, the working state of one thread, which adds to a block what the
// calculator derives.
using BlockProcessor = std::function<void(zwo::ZWOBlock&)>;
using ChainStep = std::function<BlockProcessor()>;

constexpr int kChainStepThreads = 2;
constexpr std::size_t kLinkQueueCapacity = 100;

// Starts kChainStepThreads threads per step. Each makes one processor of every
// step, then, for the rest of the run, takes a block from `input`, runs the
// processors on it in the steps' order and puts it into one new queue of
// kLinkQueueCapacity blocks, which BuildChain returns; without steps it
// returns `input`. A block passes the whole chain on one thread: one
// hand-over instead of one per step, and it stays in that processor's cache.
// The new queue lives as long as the process.
zwo::BlockQueue& BuildChain(const std::vector<ChainStep>& steps, zwo::BlockQueue& input);

// The calculator steps of the chain, in the chain's fixed order: onroad HC
// speciation first, so that the air toxics see its pollutant 87; nonroad HC
// speciation before nonroad air toxics; non-HAP TOG last, after everything
// that makes pollutant 80 and the integrated species.
enum class CalculatorStep { kHCSpeciation, kAirToxics, kNRHCSpeciation, kNRAirToxics, kNRNonHAPTOG };

// The steps that `switches` ask for, in the chain's order.
std::vector<CalculatorStep> NeededSteps(const ModuleSwitches& switches);

// The setup tables of the chain's calculators, null for a calculator that is
// not asked for. Read-only once made; each step's threads share them and keep
// them alive, so they outlive every reader by construction.
struct CalculatorTables {
  std::shared_ptr<const hcspeciation::Tables> hcSpeciation;
  std::shared_ptr<const nrhcspeciation::Tables> nrHCSpeciation;
  std::shared_ptr<const nrairtoxics::Tables> nrAirToxics;  // also non-HAP TOG's
  std::shared_ptr<const airtoxics::Tables> airToxics;
};

// Reads the setup files of the folder `dir` for the calculators that
// `switches` ask for (onroad HC speciation, nonroad HC speciation, nonroad air
// toxics, onroad air toxics, in this order), then finishes their setups in
// the same order. Nonroad air toxics is read only when it is needed itself;
// non-HAP TOG alone gets empty tables. Runs on the calling thread.
CalculatorTables SetUpCalculators(const ModuleSwitches& switches, const std::filesystem::path& dir);

// The processor maker of `step`, with its tables from `tables` (which must
// hold them: see SetUpCalculators) and the run's `zwoTables`, which its
// processors share and keep alive like their own.
ChainStep StepOf(CalculatorStep step, const CalculatorTables& tables, std::shared_ptr<const zwo::Tables> zwoTables);

}  // namespace tallier

#endif  // CALC_TALLIER_CHAIN_H_
