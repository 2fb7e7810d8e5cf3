/*
 * Translates the module list into plain flags that the rest of the driver passes around.
 * NeededSwitches asks once per module, so the list must have been read before; later changes to it
 * do not reach the returned struct. PrintSwitches writes the flags to standard output.
 */
#include "calc/tallier/module_switches.h"

#include <cstdio>

#include "calc/zwo/modules.h"

namespace tallier {

ModuleSwitches NeededSwitches() {
  using zwo::NeedsModule;
  ModuleSwitches switches;
  switches.detailOutput = NeedsModule(zwo::kOutputFullDetail);
  switches.baseRateCalculator = NeedsModule(zwo::kBaseRateCalculator);
  switches.airToxics = NeedsModule(zwo::kAirToxicsCalculator);
  switches.hcSpeciation = NeedsModule(zwo::kHCSpeciationCalculator);
  switches.nrHCSpeciation = NeedsModule(zwo::kNRHCSpeciationCalculator);
  switches.nrAirToxics = NeedsModule(zwo::kNRAirToxicsCalculator);
  switches.nrNonHAPTOG = NeedsModule(zwo::kNRNonHAPTOG);
  switches.fuelSubType = NeedsModule(zwo::kFuelSubType);
  return switches;
}

// The table's order is the order of the output lines. fuelSubType gets no line, although
// HowManyBlocksAllowed uses it.
void PrintSwitches(const ModuleSwitches& s) {
  const struct {
    const char* name;
    bool value;
  } lines[] = {{"needsDetailOutput", s.detailOutput},   {"needsBaseRateCalculator", s.baseRateCalculator},
               {"needsAirToxics", s.airToxics},         {"needsHCSpeciation", s.hcSpeciation},
               {"needsNRHCSpeciation", s.nrHCSpeciation}, {"needsNRAirToxics", s.nrAirToxics},
               {"needsNRNonHAPTOG", s.nrNonHAPTOG}};
  for (const auto& line : lines) std::printf("%s %s\n", line.name, line.value ? "true" : "false");
}

}  // namespace tallier
