/*
 * Splits each pollutant 1 emission of nonroad equipment into a methane and a non-methane share and
 * appends the pollutants derived from them as new fuel blocks. The category is found once per fuel
 * block, the formulation and methane ratio once per emission, and an emission that lacks either of
 * these two is skipped whole. Results go through optional slots, filled so that 80 and 5 are ready
 * when 86 is summed, and derived_ then collects them until the source block is done.
 */
#include "calc/nrhcspeciation/calculator.h"

#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "calc/nrhcspeciation/tables.h"
#include "calc/parse/wrapping.h"
#include "calc/zwo/zworeader/tables.h"
#include "common/find_or_null.h"

namespace nrhcspeciation {

namespace {

using zwo::FuelBlock;
using zwo::NewEmissionScaled;
using zwo::ZWOEmission;

// The pollutants one emission can yield, in the order their fuel blocks are
// made.
enum Output { kP5, kP79, kP80, kP87, kP86, kOutputs };
// Must follow the order of Output, which indexes it: kP80 is 2 and kPollutantOf[2] is 80.
constexpr std::array<std::int64_t, kOutputs> kPollutantOf = {5, 79, 80, 87, 86};

constexpr std::int64_t kTotalHC = 1;

using Outputs = std::array<std::optional<ZWOEmission>, kOutputs>;

// The offset is the pollutant times 100, so process 1 with offset 8700 looks for 8701.
bool needed(const zwo::Tables& z, std::int64_t processID, std::int64_t offset) {
  return z.NeededPolProcessIDs.count(parse::WrapAdd(processID, offset)) != 0;
}

char categoryOf(const zwo::Tables& z, const zwo::ZWOKey& key) {
  const char* category = common::FindOrNull(z.NRHPCategory, zwo::NRHPCategoryKey{key.HPID, key.EngTechID});
  // Without an entry the category is 0, and the later lookups still run with that value.
  return category != nullptr ? *category : 0;
}

const methaneTHCRatioDetail* findRatio(const Tables& t, const zwo::ZWOKey& key, std::int64_t fuelSubTypeID,
                                       char category) {
  const methaneTHCRatioDetail* found =
      common::FindOrNull(t.methaneTHCRatio, methaneTHCRatioKey{key.ProcessID, key.EngTechID, fuelSubTypeID, category});
  if (found != nullptr) return found;
  // The category is printed as a number, so 'A' shows as 65. The inner cast to unsigned char keeps
  // a byte above 127 from turning into a huge number where char is signed.
  std::printf("Unable to find nrMethaneTHCRatio entry for  %" PRId64 " %" PRId64 " %" PRId64 " %u  HP  %" PRId64 "\n",
              key.ProcessID, key.EngTechID, fuelSubTypeID, static_cast<unsigned>(static_cast<unsigned char>(category)),
              key.HPID);
  return nullptr;
}

}  // namespace

void Speciator::operator()(zwo::ZWOBlock& block) {
  // Fixed before the loop, since MoveTo lengthens the list; only fuel blocks present on arrival
  // are sources.
  const std::size_t arrived = block.FuelBlocks.size();
  for (std::size_t i = 0; i < arrived; ++i) {
    const FuelBlock& source = block.FuelBlocks[i];
    const zwo::ZWOKey& key = source.Key;
    if (key.PollutantID != kTotalHC) continue;
    const std::int64_t processID = key.ProcessID;
    const char category = categoryOf(*zwo_, key);
    for (const ZWOEmission& e : source.Emissions) {
      const zwo::FuelFormulation* formulation = zwo::FuelFormulationOrReport(*zwo_, e.FuelFormulationID);
      if (formulation == nullptr) continue;
      // The ratio goes by the formulation's fuel subtype, the speciation
      // constants by the emission's.
      const methaneTHCRatioDetail* ratio = findRatio(*tables_, key, formulation->FuelSubTypeID, category);
      // Without a ratio no output is made, not even a zero, unlike a missing speciation constant
      // below.
      if (ratio == nullptr) continue;
      const double r = ratio->CH4THCRatio;
      // The non-methane share is the source of 80 and 87 even when 79 itself
      // is not asked for.
      const ZWOEmission nonMethane = NewEmissionScaled(e, 1 - r);
      // Starts with all slots empty for each emission; a slot left empty makes no fuel block.
      Outputs out;
      // With r = 0.1 an emission of 50 gives 5 here and leaves a non-methane share of 45.
      if (needed(*zwo_, processID, 500)) out[kP5] = NewEmissionScaled(e, r);
      if (needed(*zwo_, processID, 7900)) out[kP79] = nonMethane;
      const struct {
        Output output;
        std::int64_t pollutantID;
        std::int64_t offset;
      } species[] = {{kP80, 80, 8000}, {kP87, 87, 8700}};
      for (const auto& [output, pollutantID, offset] : species) {
        if (!needed(*zwo_, processID, offset)) continue;
        const HCSpeciationDetail* found = common::FindOrNull(
            tables_->HCSpeciation, NRHCSpeciationKey{pollutantID, processID, key.EngTechID, e.FuelSubTypeID, category});
        // Continuing that example, a constant of 1.1 makes 80 equal to 45 * 1.1 = 49.5. A missing
        // entry gives an explicit zero, so the slot is filled all the same.
        out[output] =
            found == nullptr ? NewEmissionScaled(e, 0) : NewEmissionScaled(nonMethane, found->speciationConstant);
      }
      // Needs the slots of 80 and 5 filled first: 49.5 + 5 = 54.5 in the example. An empty slot is
      // passed as null.
      if (needed(*zwo_, processID, 8600)) {
        const std::optional<ZWOEmission> tog =
            zwo::NewEmissionSum(out[kP80] ? &*out[kP80] : nullptr, out[kP5] ? &*out[kP5] : nullptr);
        if (tog) out[kP86] = tog;
      }
      for (int output = 0; output < kOutputs; ++output) {
        if (!out[output]) continue;
        const std::int64_t pollutantID = kPollutantOf[output];
        // Emissions of this source with the same pollutant join one fuel block, keyed by pollutant
        // * 100 + process.
        derived_.FindOrMake(parse::WrapMulAdd(pollutantID, 100, processID), pollutantID, processID, block, source)
            .AddEmission(*out[output]);
      }
    }
    // Called once the source's emissions are finished; source and key refer into the list it
    // extends and are taken anew in the next pass.
    derived_.MoveTo(block);
  }
}

}  // namespace nrhcspeciation
