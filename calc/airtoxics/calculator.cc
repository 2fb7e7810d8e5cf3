/*
 * Makes new fuel blocks out of a block's incoming ones by scaling emissions with ratios looked up
 * in the setup tables. RulesOfModules says what is asked for, InEffect drops the rules without
 * ratios, and the constructor takes its rules as given. The call operator applies them in a fixed
 * order to one incoming fuel block at a time. Every rule passes its scaled emissions to derived_,
 * which finds or makes the output by pollutant-process, and the outputs join the block before the
 * next source is taken.
 */
#include "calc/airtoxics/calculator.h"

#include <cstdint>
#include <vector>

#include "calc/airtoxics/tables.h"
#include "calc/parse/wrapping.h"
#include "calc/zwo/modules.h"
#include "common/find_or_null.h"

namespace airtoxics {

namespace {

using zwo::FuelBlock;
using zwo::NewEmissionScaled;
using zwo::ZWOEmission;

// Both the minor HAP and the gaseous PAH rule test for this pollutant, so one fuel block can feed
// the two.
constexpr std::int64_t kParentOfGasRatios = 87;
constexpr std::int64_t kParentOfParticleRatios = 111;

}  // namespace

Calculator::Rules Calculator::RulesOfModules() {
  Rules rules;
  rules.minorHAP = zwo::NeedsModule("ATC_UseMinorHAPRatio");
  rules.pahGas = zwo::NeedsModule("ATC_UsePAHGasRatio");
  rules.pahParticle = zwo::NeedsModule("ATC_UsePAHParticleRatio");
  rules.gas1 = zwo::NeedsModule("ATC_UseATRatioGas1");
  rules.gas2 = zwo::NeedsModule("ATC_UseATRatioGas2");
  rules.nonGas = zwo::NeedsModule("ATC_UseATRatioNonGas");
  return rules;
}

Calculator::Rules Calculator::InEffect(const Rules& asked, const Tables& t) {
  Rules on;
  on.minorHAP = asked.minorHAP && !t.minorHAPRatio.empty();
  on.pahGas = asked.pahGas && !t.PAHGasRatio.empty();
  on.pahParticle = asked.pahParticle && !t.PAHParticleRatio.empty();
  // The three chained rules look only at their ratio tables: with ratios but an empty chained-to
  // table, a rule stays on and finds no chain.
  on.gas1 = asked.gas1 && !t.ATRatio.empty();
  on.gas2 = asked.gas2 && !t.ATRatioGas2.empty();
  on.nonGas = asked.nonGas && !t.ATRatioNonGas.empty();
  return on;
}

void Calculator::operator()(zwo::ZWOBlock& block) {
  const Tables& t = *tables_;
  // Taken before the loop because MoveTo lengthens the list during it; testing the live size would
  // derive toxics from the outputs too.
  const std::size_t arrived = block.FuelBlocks.size();
  for (std::size_t i = 0; i < arrived; ++i) {
    const FuelBlock& source = block.FuelBlocks[i];
    const zwo::ZWOKey& key = source.Key;

    // The output of a ratio rule keeps the parent's process.
    const auto addByPollutant = [&](const ratioDetail& detail, const ZWOEmission& e) {
      derived_
          .FindOrMake(parse::WrapMulAdd(detail.outputPollutantID, 100, key.ProcessID), detail.outputPollutantID,
                      key.ProcessID, block, source)
          .AddEmission(NewEmissionScaled(e, detail.atRatio));
    };
    // A chained output is made on the first emission that finds its ratio.
    const auto addChained = [&](const std::vector<chainedToDetail>* chain, const auto& ratioOf) {
      if (chain == nullptr) return;
      for (const chainedToDetail& cd : *chain) {
        for (const ZWOEmission& e : source.Emissions) {
          const double* ratio = ratioOf(cd, e);
          // Only this emission is passed over, so a chained entry with no ratio for any emission
          // makes no fuel block.
          if (ratio == nullptr) continue;
          derived_.FindOrMake(cd.outputPolProcessID, cd.outputPollutantID, cd.outputProcessID, block, source)
              .AddEmission(NewEmissionScaled(e, *ratio));
        }
      }
    };

    if (on_.minorHAP && key.PollutantID == kParentOfGasRatios) {
      // The ratio depends on the emission's fuel subtype, so the lookup is repeated per emission;
      // byFuelType needs only one per fuel block.
      for (const ZWOEmission& e : source.Emissions) {
        const auto* details =
            common::FindOrNull(t.minorHAPRatio, minorHAPRatioKey{key.ProcessID, e.FuelSubTypeID, key.ModelYearID});
        if (details == nullptr) continue;
        for (const ratioDetail& detail : *details) addByPollutant(detail, e);
      }
    }
    const auto byFuelType = [&](const auto& table) {
      const auto* details = common::FindOrNull(table, PAHGasRatioKey{key.ProcessID, key.FuelTypeID, key.ModelYearID});
      if (details == nullptr) return;
      for (const ratioDetail& detail : *details) {
        for (const ZWOEmission& e : source.Emissions) addByPollutant(detail, e);
      }
    };
    if (on_.pahGas && key.PollutantID == kParentOfGasRatios) byFuelType(t.PAHGasRatio);
    if (on_.pahParticle && key.PollutantID == kParentOfParticleRatios) byFuelType(t.PAHParticleRatio);
    // The chained families differ in what picks a ratio besides the output: formulation, month and
    // model year here; source type and fuel subtype for gas2; those two and the model year for
    // nonGas.
    if (on_.gas1) {
      addChained(common::FindOrNull(t.ATRatioGas1ChainedTo, key.PolProcessID),
                 [&](const chainedToDetail& cd, const ZWOEmission& e) {
                   return common::FindOrNull(
                       t.ATRatio, ATRatioKey{e.FuelFormulationID, key.MonthID, key.ModelYearID, cd.outputPolProcessID});
                 });
    }
    if (on_.gas2) {
      addChained(common::FindOrNull(t.ATRatioGas2ChainedTo, key.PolProcessID),
                 [&](const chainedToDetail& cd, const ZWOEmission& e) {
                   return common::FindOrNull(t.ATRatioGas2,
                                             ATRatioGas2Key{cd.outputPolProcessID, key.SourceTypeID, e.FuelSubTypeID});
                 });
    }
    if (on_.nonGas) {
      addChained(common::FindOrNull(t.ATRatioNonGasChainedTo, key.PolProcessID),
                 [&](const chainedToDetail& cd, const ZWOEmission& e) {
                   return common::FindOrNull(t.ATRatioNonGas, ATRatioNonGasKey{cd.outputPolProcessID, key.SourceTypeID,
                                                                               e.FuelSubTypeID, key.ModelYearID});
                 });
    }
    // Done per source, so that equal pollutant-processes derived from two incoming fuel blocks
    // stay in separate outputs.
    derived_.MoveTo(block);
  }
}

}  // namespace airtoxics
