/*
 * Derives nonroad pollutants by multiplying incoming emissions with ratios or rates from the setup
 * tables. The operator drops the fuel blocks that handles rules out, finds the horsepower
 * category, and then chooses the tables for each emission by its parent pollutant. The outputs of
 * one emission collect in outputs_, which is cleared for the next one, while derived_ gathers them
 * over a whole source block and is moved into the block at the end of that source.
 */
#include "calc/nrairtoxics/calculator.h"

#include <optional>

#include "calc/nrairtoxics/tables.h"
#include "calc/parse/wrapping.h"
#include "calc/zwo/zworeader/tables.h"
#include "common/find_or_null.h"

namespace nrairtoxics {

namespace {

using zwo::FuelBlock;
using zwo::ZWOEmission;

constexpr std::int64_t kParentOfGasRatios = 87;
constexpr std::int64_t kParentOfParticleRatios = 110;
constexpr std::int64_t kParentOfEmissionRates = 99;
constexpr std::int64_t kEmissionRateProcess = 1;

bool contains(const ProcessSet& set, std::int64_t processID) { return set.count(processID) != 0; }

// Whether any table can derive something from a fuel block of this key.
bool handles(const Tables& t, const zwo::ZWOKey& key) {
  // The sets list the processes that occur in the tables, so a fuel block whose process is absent
  // can be dropped before its category and formulations are looked up.
  switch (key.PollutantID) {
    case kParentOfGasRatios:
      return contains(t.NRATRatioProcesses, key.ProcessID) || contains(t.NRPAHGasRatioProcesses, key.ProcessID);
    case kParentOfParticleRatios:
      return contains(t.NRPAHParticleRatioProcesses, key.ProcessID);
    case kParentOfEmissionRates:
      return key.ProcessID == kEmissionRateProcess && (contains(t.NRMetalEmissionRateProcesses, kEmissionRateProcess) ||
                                                       contains(t.NRDioxinEmissionRateProcesses, kEmissionRateProcess));
    default:
      return false;
  }
}

}  // namespace

double GallonsFactor(std::int64_t fuelTypeID) {
  switch (fuelTypeID) {
    case 1:
      return 0.000357313520289105;
    // These three fuel types share one factor.
    case 2:
    case 23:
    case 24:
      return 0.00031051048171602504;
    case 3:
      return 0.36141383937438976;
    case 4:
      return 0.0004891556290622981;
    default:
      return 1;
  }
}

void Calculator::operator()(zwo::ZWOBlock& block) {
  const Tables& t = *tables_;
  const zwo::Tables& z = *zwo_;
  // Taken before the loop so that the fuel blocks MoveTo appends do not become parents themselves.
  const std::size_t arrived = block.FuelBlocks.size();
  for (std::size_t i = 0; i < arrived; ++i) {
    const FuelBlock& source = block.FuelBlocks[i];
    const zwo::ZWOKey& key = source.Key;
    if (!handles(t, key)) continue;
    const char* categoryEntry = common::FindOrNull(z.NRHPCategory, zwo::NRHPCategoryKey{key.HPID, key.EngTechID});
    // 0 stands for no category. The setup reader stores no lines with an empty category.
    const char category = categoryEntry != nullptr ? *categoryEntry : 0;
    const NRProcFuelEngHPKey procFuelEngHP{key.ProcessID, key.FuelTypeID, key.EngTechID, category};

    for (const ZWOEmission& e : source.Emissions) {
      const zwo::FuelFormulation* formulation = zwo::FuelFormulationOrReport(z, e.FuelFormulationID);
      if (formulation == nullptr) continue;
      // The vector is a member reused from emission to emission; without the clear, outputs of the
      // previous emission would be added again.
      outputs_.clear();
      // Ratios scale the emission alone; emission rates are per gallon and
      // scale it by (atRatio * the gallons factor).
      const auto scaleByNeeded = [&](const std::vector<NRProcFuelEngHPDetail>* details, std::optional<double> gallons) {
        // Null means the table has no entry for this key; outputs_ then stays as it is.
        if (details == nullptr) return;
        for (const NRProcFuelEngHPDetail& detail : *details) {
          if (z.NeededPolProcessIDs.count(detail.polProcessID) == 0) continue;
          // For fuel type 3 and an atRatio of 2 the scale is 2 * 0.36141... = about 0.7228;
          // without a gallons value it is 2.
          const ZWOEmission output = zwo::NewEmissionScaled(e, gallons ? detail.atRatio * *gallons : detail.atRatio);
          bool replaced = false;
          // Keeps each pollutant at most once in outputs_. A later entry overwrites the emission
          // in place, so the pollutant keeps the position of its first appearance, and nothing is
          // summed.
          for (auto& [pollutantID, emission] : outputs_) {
            if (pollutantID != detail.pollutantID) continue;
            emission = output;
            replaced = true;
          }
          if (!replaced) outputs_.emplace_back(detail.pollutantID, output);
        }
      };
      switch (key.PollutantID) {
        case kParentOfGasRatios:
          // This table goes by the formulation's fuel subtype, the others by the fuel type. The
          // order of the two calls matters: if both tables name the same pollutant, the PAH gas
          // ratio replaces this result.
          scaleByNeeded(common::FindOrNull(t.NRATRatio, NRATRatioKey{key.ProcessID, key.EngTechID,
                                                                     formulation->FuelSubTypeID, category}),
                        std::nullopt);
          scaleByNeeded(common::FindOrNull(t.NRPAHGasRatio, procFuelEngHP), std::nullopt);
          break;
        case kParentOfParticleRatios:
          scaleByNeeded(common::FindOrNull(t.NRPAHParticleRatio, procFuelEngHP), std::nullopt);
          break;
        case kParentOfEmissionRates: {
          const double gallons = GallonsFactor(key.FuelTypeID);
          // Same key as procFuelEngHP, because handles lets pollutant 99 through for process 1
          // only.
          const NRProcFuelEngHPKey rateKey{kEmissionRateProcess, key.FuelTypeID, key.EngTechID, category};
          // Dioxins go first, so a metal rate for the same pollutant would replace the dioxin one.
          scaleByNeeded(common::FindOrNull(t.NRDioxinEmissionRate, rateKey), gallons);
          scaleByNeeded(common::FindOrNull(t.NRMetalEmissionRate, rateKey), gallons);
          break;
        }
      }
      for (const auto& [pollutantID, emission] : outputs_) {
        derived_
            .FindOrMake(parse::WrapMulAdd(pollutantID, 100, key.ProcessID), pollutantID, key.ProcessID, block, source)
            .AddEmission(emission);
      }
    }
    // Empties the working state into the block once per source, which keeps the results of
    // different sources apart.
    derived_.MoveTo(block);
  }
}

}  // namespace nrairtoxics
