/*
 * Splits the hydrocarbon emissions of a block's arriving fuel blocks into derived pollutants and
 * appends these as new fuel blocks. For each emission the operator finds the formulation and a
 * methane ratio, scales the emission into a methane and a non-methane share, and lets
 * speciateNonMethane work on the latter. Results wait in an Outputs array with one optional slot
 * per pollutant, so the sum for 86 can read slots filled before it. The member derived_ gathers
 * the filled slots over the emissions of one source and is moved into the block before the next
 * source is taken.
 */
#include "calc/hcspeciation/calculator.h"

#include <array>
#include <cstdint>
#include <optional>

#include "calc/hcspeciation/tables.h"
#include "calc/parse/wrapping.h"
#include "calc/zwo/zworeader/tables.h"
#include "common/find_or_null.h"

namespace hcspeciation {

namespace {

using zwo::FuelBlock;
using zwo::NewEmissionScaled;
using zwo::ZWOEmission;

// The pollutants one emission can yield, in the order their fuel blocks are
// made.
enum Output { kP5, kP79, kP10079, kP80, kP87, kP86, kOutputs };
// Indexed by Output, so both lists must keep the same order: kP10079 is 2 and kPollutantOf[2] is
// 10079.
constexpr std::array<std::int64_t, kOutputs> kPollutantOf = {5, 79, 10079, 80, 87, 86};

constexpr std::int64_t kTotalHC = 1;
constexpr std::int64_t kCompanionTotalHC = 10001;
// The fuel subtype whose ratios the companion pollutant uses.
constexpr std::int64_t kCompanionRatioFuelSubType = 12;

using Outputs = std::array<std::optional<ZWOEmission>, kOutputs>;

// The offset is the pollutant times 100: process 1 with offset 7900 looks for 7901, pollutant 79
// of process 1.
bool needed(const zwo::Tables& z, std::int64_t processID, std::int64_t offset) {
  return z.NeededPolProcessIDs.count(parse::WrapAdd(processID, offset)) != 0;
}

// Fuel subtypes 50 to 52 on processes 1 and 2 of fuel type 5 from model year
// 2001 take 80 and 87 from the companion pollutant, not from pollutant 1.
bool usesCompanion(std::int64_t fuelSubTypeID, const zwo::ZWOKey& key) {
  return fuelSubTypeID >= 50 && fuelSubTypeID <= 52 && (key.ProcessID == 1 || key.ProcessID == 2) &&
         key.FuelTypeID == 5 && key.ModelYearID >= 2001;
}

const methaneTHCRatioDetail* findRatio(const Tables& t, std::int64_t processID, std::int64_t fuelSubTypeID,
                                       const zwo::ZWOKey& key) {
  // The subtype is passed apart from the key because the companion looks up subtype 12 instead of
  // the emission's own. On null the caller fills none of the slots that depend on the ratio.
  return common::FindOrNull(t.methaneTHCRatio,
                            methaneTHCRatioKey{processID, fuelSubTypeID, key.RegClassID, key.ModelYearID});
}

// Pollutants 80 and 87 from the non-methane share, for the needed ones. The
// factor is (VolToWtPercentOxy * oxySpeciation) * total oxygenate +
// speciationConstant; without a speciation entry the pollutant is zero.
void speciateNonMethane(const Tables& t, const zwo::Tables& z, const ZWOEmission& emission,
                        const ZWOEmission& nonMethane, std::int64_t fuelSubTypeID, const zwo::ZWOKey& key,
                        const zwo::FuelFormulation& formulation, double oxygenate, Outputs& out) {
  const struct {
    Output output;
    std::int64_t offset;
  } species[] = {{kP80, 8000}, {kP87, 8700}};
  for (const auto& [output, offset] : species) {
    if (!needed(z, key.ProcessID, offset)) continue;
    const HCSpeciationDetail* s = common::FindOrNull(
        t.HCSpeciation,
        HCSpeciationKey{parse::WrapAdd(key.ProcessID, offset), fuelSubTypeID, key.RegClassID, key.ModelYearID});
    if (s == nullptr) {
      // A zero emission is not the same as an empty slot: the fuel block is still made, and 86
      // still has an 80 to add.
      out[output] = NewEmissionScaled(emission, 0);
      continue;
    }
    // With VolToWtPercentOxy 0.5, oxySpeciation 0.02, oxygenate 10 and speciationConstant 0.9 the
    // factor is 0.5 * 0.02 * 10 + 0.9 = 1.0.
    const double factor = (formulation.VolToWtPercentOxy * s->oxySpeciation) * oxygenate + s->speciationConstant;
    out[output] = NewEmissionScaled(nonMethane, factor);
  }
}

}  // namespace

void Speciator::operator()(zwo::ZWOBlock& block) {
  // Counted before the loop because MoveTo appends to the same list; the new fuel blocks are not
  // visited as sources.
  const std::size_t arrived = block.FuelBlocks.size();
  for (std::size_t i = 0; i < arrived; ++i) {
    const FuelBlock& source = block.FuelBlocks[i];
    const zwo::ZWOKey& key = source.Key;
    if (key.PollutantID != kTotalHC && key.PollutantID != kCompanionTotalHC) continue;
    for (const ZWOEmission& e : source.Emissions) {
      const zwo::FuelFormulation* formulation = zwo::FuelFormulationOrReport(*zwo_, e.FuelFormulationID);
      if (formulation == nullptr) continue;
      const double oxygenate =
          ((formulation->ETBEVolume + formulation->MTBEVolume) + formulation->TAMEVolume) + formulation->ETOHVolume;
      Outputs out;
      if (key.PollutantID == kTotalHC) {
        if (const methaneTHCRatioDetail* ratio = findRatio(*tables_, key.ProcessID, e.FuelSubTypeID, key)) {
          // With r = 0.2 an emission of 10 gives 2 to pollutant 5 and 8 to the non-methane share.
          const double r = ratio->CH4THCRatio;
          // The non-methane share is the source of 80 and 87 even when 79
          // itself is not asked for.
          const ZWOEmission nonMethane = NewEmissionScaled(e, 1 - r);
          if (needed(*zwo_, key.ProcessID, 500)) out[kP5] = NewEmissionScaled(e, r);
          if (needed(*zwo_, key.ProcessID, 7900)) out[kP79] = nonMethane;
          if (!usesCompanion(e.FuelSubTypeID, key)) {
            speciateNonMethane(*tables_, *zwo_, e, nonMethane, e.FuelSubTypeID, key, *formulation, oxygenate, out);
          }
        }
      } else if (usesCompanion(e.FuelSubTypeID, key)) {
        if (const methaneTHCRatioDetail* ratio = findRatio(*tables_, key.ProcessID, kCompanionRatioFuelSubType, key)) {
          const ZWOEmission nonMethane = NewEmissionScaled(e, 1 - ratio->CH4THCRatio);
          if (needed(*zwo_, key.ProcessID, 7900)) out[kP10079] = nonMethane;
          speciateNonMethane(*tables_, *zwo_, e, nonMethane, kCompanionRatioFuelSubType, key, *formulation, oxygenate,
                             out);
        }
      }
      // Has to follow the branches above, since it reads the slots of 80 and 5. The companion
      // branch leaves kP5 empty, so there only 80 can contribute.
      if (needed(*zwo_, key.ProcessID, 8600)) {
        const std::optional<ZWOEmission> tog =
            zwo::NewEmissionSum(out[kP80] ? &*out[kP80] : nullptr, out[kP5] ? &*out[kP5] : nullptr);
        if (tog) out[kP86] = tog;
      }
      for (int output = 0; output < kOutputs; ++output) {
        if (!out[output]) continue;
        const std::int64_t pollutantID = kPollutantOf[output];
        // The first argument is pollutant * 100 + process: 10079 on process 2 gives 1007902.
        // Emissions of one source that yield the same pollutant are added to the same new fuel
        // block.
        derived_
            .FindOrMake(parse::WrapMulAdd(pollutantID, 100, key.ProcessID), pollutantID, key.ProcessID, block, source)
            .AddEmission(*out[output]);
      }
    }
    // Runs after the last emission of the source, so results of different sources stay in separate
    // fuel blocks. The references source and key point into the list that grows here, so they are
    // not used after this call.
    derived_.MoveTo(block);
  }
}

}  // namespace hcspeciation
