#ifndef CALC_BASERATECALCULATOR_ADJUST_H_
#define CALC_BASERATECALCULATOR_ADJUST_H_

#include <cstdint>

#include "calc/baseratecalculator/tables.h"
#include "calc/zwo/blocks.h"

// The adjustments of one streamed block of base rates: extended idle,
// auxiliary and shore power, start and general temperature with humidity,
// fuel and criteria ratios, air conditioning, I/M coverage, the optional
// multiplier, the alternative criteria fuel block and electric-vehicle
// efficiency, in that fixed order. Reads only the setup tables and the fuel
// tables; writes only into the block. Thread-safe for distinct blocks.
namespace baseratecalculator {

// The module switches that the adjustments test, read once on the driver's thread.
struct AdjustmentSwitches {
  bool emissionRateAdjustment = false;  // BRC_EmissionRateAdjustment
  bool evEfficiency = false;            // BRC_evefficiency

  static AdjustmentSwitches FromModules();
};

// The air conditioning factor and I/M coverage that apply to a fuel block's
// key, null where none does. They decide which of the block's rates the
// adjustments read.
struct RateUses {
  const double* acFactor = nullptr;  // a factor above 0, never for starts
  const double* imCoverage = nullptr;
};

RateUses FindRateUses(const Tables& tables, const zwo::ZWOKey& key);

// The rates whose values can reach a fuel block's MeanBaseRate or
// EmissionRate through AdjustBlock with `uses`, as bits in the order of the
// base rate files: MeanBaseRate, MeanBaseRateIM, EmissionRate, EmissionRateIM,
// then their four ACAdj twins in the same order. Only those two rates feed the
// accumulated sums, so a line's other rates need not be read at all.
unsigned RatesRead(const RateUses& uses);

// Whether the adjustments read the op mode's two fractions of a fuel block
// with `key`: only the start temperature adjustment does.
inline bool ReadsOpModeFractions(const zwo::ZWOKey& key) { return key.ProcessID == 2; }

// Adjusts the block's single fuel block, which carries its op mode and base
// rates, by `tables`, and appends its alternative criteria fuel block when one
// is made. `uses` are FindRateUses of that fuel block's key.
void AdjustBlock(const Tables& tables, zwo::ZWOBlock& block, const AdjustmentSwitches& switches,
                 const RateUses& uses);

// As above, finding the rate uses itself.
inline void AdjustBlock(const Tables& tables, zwo::ZWOBlock& block, const AdjustmentSwitches& switches) {
  AdjustBlock(tables, block, switches, FindRateUses(tables, block.FuelBlocks[0].Key));
}

// A start rate `v` at temperature `temperature`, with `w` the op mode's
// fraction for v's family.
double startTempAdjust(const StartTempAdjustmentDetail& detail, double v, std::int64_t polProcessID, double w,
                       double temperature);

// The humidity factor K; 1 without a humidity detail or with an unknown equation.
double calculateNOxK(const ZoneMonthHourDetail& weather, const NOxHumidityAdjustDetail* humidity);

// The general temperature (and, for NOx, humidity) multiplier.
double generalTempAdjust(const TemperatureAdjustmentDetail& detail, std::int64_t processID,
                         std::int64_t pollutantID, std::int64_t fuelTypeID, std::int64_t sourceTypeID,
                         std::int64_t regClassID, std::int64_t modelYearID, bool taUsingDefault, double k,
                         double temperature, double heatIndex);

}  // namespace baseratecalculator

#endif  // CALC_BASERATECALCULATOR_ADJUST_H_
