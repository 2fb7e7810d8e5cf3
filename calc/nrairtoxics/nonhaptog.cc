/*
 * Builds pollutant 88 as signed records: emissions of pollutant 80 are copied as they are and
 * those of the integrated species are negated, with no subtraction done here.
 */
#include "calc/nrairtoxics/calculator.h"
#include "calc/nrairtoxics/tables.h"
#include "calc/parse/wrapping.h"

namespace nrairtoxics {

namespace {

constexpr std::int64_t kNonHAPTOG = 88;
constexpr std::int64_t kTOGParent = 80;

}  // namespace

void NonHAPTOGCalculator::operator()(zwo::ZWOBlock& block) {
  const std::size_t arrived = block.FuelBlocks.size();
  for (std::size_t i = 0; i < arrived; ++i) {
    const zwo::FuelBlock& source = block.FuelBlocks[i];
    const zwo::ZWOKey& key = source.Key;
    // Process 1 gives 8801; the check below skips processes the run does not need.
    const std::int64_t polProcessID = parse::WrapMulAdd(kNonHAPTOG, 100, key.ProcessID);
    if (zwo_->NeededPolProcessIDs.count(polProcessID) == 0) continue;
    const bool isParent = key.PollutantID == kTOGParent;
    if (!isParent && tables_->NRIntegratedSpecies.count(key.PollutantID) == 0) continue;
    for (const zwo::ZWOEmission& e : source.Emissions) {
      // An 80 of 10 and a species of 3 become records of 10 and -3, which add up to 7. Pollutant
      // 80 stays positive even if the species set lists it.
      const zwo::ZWOEmission share =
          isParent ? e : zwo::ZWOEmission{e.FuelSubTypeID, e.FuelFormulationID, -e.EmissionQuant, -e.EmissionRate};
      derived_.FindOrMake(polProcessID, kNonHAPTOG, key.ProcessID, block, source).AddEmission(share);
    }
    derived_.MoveTo(block);
  }
}

}  // namespace nrairtoxics
