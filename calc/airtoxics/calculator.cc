#include "calc/airtoxics/calculator.h"

#include <cstdint>
#include <vector>

#include "calc/airtoxics/tables.h"
#include "calc/zwo/modules.h"
#include "calc/zwo/wrapping.h"

namespace airtoxics {

namespace {

using zwo::FuelBlock;
using zwo::NewEmissionScaled;
using zwo::ZWOEmission;

constexpr std::int64_t kParentOfGasRatios = 87;
constexpr std::int64_t kParentOfParticleRatios = 111;

template <typename Table, typename Key>
const typename Table::mapped_type* find(const Table& table, const Key& key) {
  const auto found = table.find(key);
  return found == table.end() ? nullptr : &found->second;
}

bool ruleOn(std::string_view flag, bool tableFilled) { return tableFilled && zwo::NeedsModule(flag); }

}  // namespace

Calculator::Calculator()
    : useMinorHAP_(ruleOn("ATC_UseMinorHAPRatio", !minorHAPRatio.empty())),
      usePAHGas_(ruleOn("ATC_UsePAHGasRatio", !PAHGasRatio.empty())),
      usePAHParticle_(ruleOn("ATC_UsePAHParticleRatio", !PAHParticleRatio.empty())),
      useGas1_(ruleOn("ATC_UseATRatioGas1", !ATRatio.empty())),
      useGas2_(ruleOn("ATC_UseATRatioGas2", !ATRatioGas2.empty())),
      useNonGas_(ruleOn("ATC_UseATRatioNonGas", !ATRatioNonGas.empty())) {}

void Calculator::operator()(zwo::ZWOBlock& block) {
  const std::size_t arrived = block.FuelBlocks.size();
  for (std::size_t i = 0; i < arrived; ++i) {
    const FuelBlock& source = block.FuelBlocks[i];
    const zwo::ZWOKey& key = source.Key;

    // The output of a ratio rule keeps the parent's process.
    const auto addByPollutant = [&](const ratioDetail& detail, const ZWOEmission& e) {
      derived_
          .FindOrMake(zwo::PolProcessIDOf(detail.outputPollutantID, key.ProcessID), detail.outputPollutantID,
                      key.ProcessID, block, source)
          .AddEmission(NewEmissionScaled(e, detail.atRatio));
    };
    // A chained output is made on the first emission that finds its ratio.
    const auto addChained = [&](const std::vector<chainedToDetail>* chain, const auto& ratioOf) {
      if (chain == nullptr) return;
      for (const chainedToDetail& cd : *chain) {
        for (const ZWOEmission& e : source.Emissions) {
          const double* ratio = ratioOf(cd, e);
          if (ratio == nullptr) continue;
          derived_.FindOrMake(cd.outputPolProcessID, cd.outputPollutantID, cd.outputProcessID, block, source)
              .AddEmission(NewEmissionScaled(e, *ratio));
        }
      }
    };

    if (useMinorHAP_ && key.PollutantID == kParentOfGasRatios) {
      for (const ZWOEmission& e : source.Emissions) {
        const auto* details = find(minorHAPRatio, minorHAPRatioKey{key.ProcessID, e.FuelSubTypeID, key.ModelYearID});
        if (details == nullptr) continue;
        for (const ratioDetail& detail : *details) addByPollutant(detail, e);
      }
    }
    const auto byFuelType = [&](const auto& table) {
      const auto* details = find(table, PAHGasRatioKey{key.ProcessID, key.FuelTypeID, key.ModelYearID});
      if (details == nullptr) return;
      for (const ratioDetail& detail : *details) {
        for (const ZWOEmission& e : source.Emissions) addByPollutant(detail, e);
      }
    };
    if (usePAHGas_ && key.PollutantID == kParentOfGasRatios) byFuelType(PAHGasRatio);
    if (usePAHParticle_ && key.PollutantID == kParentOfParticleRatios) byFuelType(PAHParticleRatio);
    if (useGas1_) {
      addChained(find(ATRatioGas1ChainedTo, key.PolProcessID), [&](const chainedToDetail& cd, const ZWOEmission& e) {
        return find(ATRatio, ATRatioKey{e.FuelFormulationID, key.MonthID, key.ModelYearID, cd.outputPolProcessID});
      });
    }
    if (useGas2_) {
      addChained(find(ATRatioGas2ChainedTo, key.PolProcessID), [&](const chainedToDetail& cd, const ZWOEmission& e) {
        return find(ATRatioGas2, ATRatioGas2Key{cd.outputPolProcessID, key.SourceTypeID, e.FuelSubTypeID});
      });
    }
    if (useNonGas_) {
      addChained(find(ATRatioNonGasChainedTo, key.PolProcessID), [&](const chainedToDetail& cd, const ZWOEmission& e) {
        return find(ATRatioNonGas,
                    ATRatioNonGasKey{cd.outputPolProcessID, key.SourceTypeID, e.FuelSubTypeID, key.ModelYearID});
      });
    }
    derived_.MoveTo(block);
  }
}

void StartCalculating(int howManyThreads, zwo::BlockQueue& inputBlocks, zwo::BlockQueue& outputBlocks) {
  zwo::StartBlockWorkers(howManyThreads, inputBlocks, outputBlocks, [] { return Calculator(); });
}

}  // namespace airtoxics
