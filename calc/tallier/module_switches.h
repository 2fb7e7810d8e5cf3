#ifndef CALC_TALLIER_MODULE_SWITCHES_H_
#define CALC_TALLIER_MODULE_SWITCHES_H_

// The driver's view of the module list: which calculators and output options
// this run needs.
namespace tallier {

struct ModuleSwitches {
  bool detailOutput = false;        // outputfulldetail
  bool baseRateCalculator = false;  // BaseRateCalculator
  bool airToxics = false;           // AirToxicsCalculator
  bool hcSpeciation = false;        // HCSpeciationCalculator
  bool nrHCSpeciation = false;      // NRHCSpeciationCalculator
  bool nrAirToxics = false;         // NRAirToxicsCalculator
  bool nrNonHAPTOG = false;         // nrNonHAPTOG
  bool fuelSubType = false;         // FuelSubType
};

// The switches of the modules read by zwo::ReadModules.
ModuleSwitches NeededSwitches();

// Prints the seven calculator switches, one "<name> true|false" line each.
void PrintSwitches(const ModuleSwitches& switches);

}  // namespace tallier

#endif  // CALC_TALLIER_MODULE_SWITCHES_H_
