/*
 * Corrects the base rates of a block's first fuel block for county, weather, fuel and vehicle.
 * AdjustBlock runs the steps in a fixed order: idle and auxiliary power fractions, start
 * temperature, fuel ratios, temperature and humidity, then air conditioning and IM coverage, which
 * blend the twin rates into the plain MeanBaseRate and EmissionRate. Steps before the blending
 * must therefore treat the twins like the plain rates, while later steps touch the plain rates
 * alone. FindRateUses settles beforehand which blends apply, and RatesRead derives from that which
 * rates matter. Some blocks gain a second fuel block with alternative rates.
 */
#include "calc/baseratecalculator/adjust.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "calc/parse/wrapping.h"
#include "calc/zwo/modules.h"
#include "calc/zwo/zworeader/tables.h"
#include "common/exp.h"
#include "common/find_or_null.h"

namespace baseratecalculator {

namespace {

using zwo::ZWOBaseRate;

// Leaves the EmissionRate family alone. The three twins are scaled along with MeanBaseRate because
// the air conditioning and IM steps may still mix them into it.
void scaleMeanFamily(std::vector<ZWOBaseRate>& rates, double f) {
  for (ZWOBaseRate& r : rates) {
    r.MeanBaseRate *= f;
    r.MeanBaseRateIM *= f;
    r.MeanBaseRateACAdj *= f;
    r.MeanBaseRateIMACAdj *= f;
  }
}

// With one factor on all eight rates, scaling before the blending gives the same as scaling the
// blended result, apart from rounding.
void scaleAll(ZWOBaseRate& r, double f) {
  r.MeanBaseRate *= f;
  r.MeanBaseRateIM *= f;
  r.EmissionRate *= f;
  r.EmissionRateIM *= f;
  r.MeanBaseRateACAdj *= f;
  r.MeanBaseRateIMACAdj *= f;
  r.EmissionRateACAdj *= f;
  r.EmissionRateIMACAdj *= f;
}

// The county's share of gasoline under the GPA rules. A run whose county has
// no county row takes 0, which applies the plain ratios.
double gpaFractOf(const Tables& t, std::int64_t countyID) {
  // Yields 0 for an unknown county, so the blends below reduce to their plain ratio.
  const CountyDetail* county = common::FindOrNull(t.County, countyID);
  return county != nullptr ? county->GPAFract : 0.0;
}

// Moves linearly from ratio at share 0 to ratioGPA at share 1: ratios 1.0 and 1.2 with a share of
// 0.5 give 1.1.
double criteriaFactor(const CriteriaRatioDetail& d, double gpaFract) {
  return (d.ratioGPA - d.ratio) * gpaFract + d.ratio;
}

// With bounds 3 and 18, a value of 1 becomes 3 and 20 becomes 18. The upper bound is applied last
// and would win if the bounds crossed.
double clampHumidity(double value, const NOxHumidityAdjustDetail& d) {
  double h = value;
  if (d.humidityLowBound > h) h = d.humidityLowBound;
  if (h > d.humidityUpBound) h = d.humidityUpBound;
  return h;
}

// A formulation missing from the table counts as having no alternative ratios.
bool isSubTypeWithAltRatios(const zwo::Tables& z, std::int64_t fuelFormulationID) {
  const zwo::FuelFormulation* formulation = common::FindOrNull(z.FuelFormulations, fuelFormulationID);
  return formulation != nullptr && (formulation->FuelSubTypeID == 51 || formulation->FuelSubTypeID == 52);
}

// The exponential of a start temperature adjustment, which depends only on
// the detail, the pollutant and process and the temperature; 0 for the
// polynomial form, which has none.
double startTempExp(const StartTempAdjustmentDetail& detail, std::int64_t polProcessID, double temperature) {
  // The exponent counts degrees below 72, so it is 0 and the result 1 from 72 upwards; at 62 it is
  // 10 times term A. The test must match the one in startTempAdjustWith, or the wrong exponential
  // is used there.
  if (polProcessID == 11202 || polProcessID == 11802) {
    return common::Exp((72 - std::min(temperature, 72.0)) * detail.tempAdjustTermA);
  }
  if (detail.isLog) return common::Exp((std::min(temperature, 75.0) - 75) * detail.tempAdjustTermA);
  return 0;
}

// startTempAdjust with `e` = startTempExp(detail, polProcessID, temperature).
double startTempAdjustWith(const StartTempAdjustmentDetail& detail, double v, std::int64_t polProcessID, double w,
                           double temperature, double e) {
  const double ta = detail.tempAdjustTermA;
  const double tb = detail.tempAdjustTermB;
  const double tc = detail.tempAdjustTermC;
  // This form multiplies the rate and ignores the weight w, unlike the two below, which add a
  // weighted amount to v.
  if (polProcessID == 11202 || polProcessID == 11802) return (tb * v) * e + tc;
  // At 75 and above e is 1, so (tb + tc) * w is still added.
  if (detail.isLog) return (e * tb + tc) * w + v;
  // Here d is never positive, and from 75 upwards it is 0, which returns v unchanged. At 65 with
  // term A -0.02, the other terms 0, w 0.5 and v 1, the result is -0.02 * (-10 * 0.5) + 1 = 1.1.
  const double d = std::min(temperature, 75.0) - 75;
  return ((d * tc + tb) * d + ta) * (d * w) + v;
}

void applyStartTemperature(const Tables& tables, zwo::FuelBlock& fb, const ZoneMonthHourDetail& weather,
                           const PollutantProcessMappedModelYearDetail& mapped) {
  const zwo::ZWOKey& key = fb.Key;
  zwo::ZWOOpMode& opMode = *fb.OpMode;
  // The row depends on the op mode too, so blocks with the same key can be adjusted differently.
  const StartTempAdjustmentDetail* detail = common::FindOrNull(
      tables.StartTempAdjustment,
      StartTempAdjustmentKey{key.FuelTypeID, key.PolProcessID, mapped.modelYearGroupID, opMode.OpModeID});
  if (detail == nullptr) return;
  const double t = weather.temperature;
  // The mean values and the emission rates carry separate op mode fractions; swapping them would
  // weight the added amount wrongly.
  const double wMean = opMode.GeneralFraction;
  const double wRate = opMode.GeneralFractionRate;
  const std::int64_t pp = key.PolProcessID;
  // The same for every value of the block.
  const double e = startTempExp(*detail, pp, t);
  for (ZWOBaseRate& r : opMode.BaseRates) {
    r.MeanBaseRate = startTempAdjustWith(*detail, r.MeanBaseRate, pp, wMean, t, e);
    r.MeanBaseRateIM = startTempAdjustWith(*detail, r.MeanBaseRateIM, pp, wMean, t, e);
    r.EmissionRate = startTempAdjustWith(*detail, r.EmissionRate, pp, wRate, t, e);
    r.EmissionRateIM = startTempAdjustWith(*detail, r.EmissionRateIM, pp, wRate, t, e);
    r.MeanBaseRateACAdj = startTempAdjustWith(*detail, r.MeanBaseRateACAdj, pp, wMean, t, e);
    r.MeanBaseRateIMACAdj = startTempAdjustWith(*detail, r.MeanBaseRateIMACAdj, pp, wMean, t, e);
    r.EmissionRateACAdj = startTempAdjustWith(*detail, r.EmissionRateACAdj, pp, wRate, t, e);
    r.EmissionRateIMACAdj = startTempAdjustWith(*detail, r.EmissionRateIMACAdj, pp, wRate, t, e);
  }
}

void applyGeneralFuelRatio(const Tables& t, zwo::FuelBlock& fb, double gpaFract) {
  if (t.GeneralFuelRatio.empty()) return;
  const zwo::ZWOKey& key = fb.Key;
  // Hashes the fields that stay fixed over the block once; each rate then only mixes in its
  // formulation. The combined value must equal the table's own hash of the full key, or the lookup
  // misses.
  const std::size_t others = GeneralFuelRatioOthersHash(key.PolProcessID, key.SourceTypeID);
  for (ZWOBaseRate& r : fb.OpMode->BaseRates) {
    const GeneralFuelRatioKey ratioKey{r.FuelFormulationID, key.PolProcessID, key.SourceTypeID};
    const GeneralFuelRatioDetail* ratios =
        t.GeneralFuelRatio.FindValueHashed(WithFormulation(others, r.FuelFormulationID), ratioKey);
    if (ratios == nullptr) continue;
    for (const GeneralFuelRatioInnerDetail& d : ratios->details) {
      // Both ranges include their ends. The loop goes on after a match, so overlapping rows
      // multiply: factors 1.1 and 0.9 together scale by 0.99.
      if (d.minModelYearID <= key.ModelYearID && key.ModelYearID <= d.maxModelYearID && d.minAgeID <= key.AgeID &&
          key.AgeID <= d.maxAgeID) {
        scaleAll(r, d.fuelEffectRatio + (d.fuelEffectRatioGPA - d.fuelEffectRatio) * gpaFract);
      }
    }
  }
}

void applyCriteriaRatio(const Tables& t, zwo::FuelBlock& fb, double gpaFract) {
  const zwo::ZWOKey& key = fb.Key;
  // Only processes 1 and 2 take criteria ratios; alternativeRates has the same condition because
  // it divides this factor out again.
  if ((key.ProcessID != 1 && key.ProcessID != 2) || t.CriteriaRatio.empty()) return;
  const std::size_t others = CriteriaRatioOthersHash(key.PolProcessID, key.SourceTypeID, key.ModelYearID, key.AgeID);
  for (ZWOBaseRate& r : fb.OpMode->BaseRates) {
    const CriteriaRatioDetail* ratio = t.CriteriaRatio.FindValueHashed(
        WithFormulation(others, r.FuelFormulationID),
        CriteriaRatioKey{r.FuelFormulationID, key.PolProcessID, key.SourceTypeID, key.ModelYearID, key.AgeID});
    if (ratio != nullptr) scaleAll(r, criteriaFactor(*ratio, gpaFract));
  }
}

void applyTemperatureAndHumidity(const Tables& t, zwo::FuelBlock& fb, const ZoneMonthHourDetail* weather,
                                 bool hasFuelType) {
  const zwo::ZWOKey& key = fb.Key;
  const TemperatureAdjustmentDetail* detail = common::FindOrNull(
      t.TemperatureAdjustment, TemperatureAdjustmentKey{key.PolProcessID, key.FuelTypeID, key.ModelYearID});
  const bool taUsingDefault = detail == nullptr;
  // The fallback row is flagged as well as used, since generalTempAdjust treats one regulatory
  // class differently when the terms are defaults.
  if (taUsingDefault) detail = &defaultTemperatureAdjustment;
  if (weather == nullptr || !hasFuelType) return;
  // Without a humidity row for the fuel type this is 1. Only the pollutant 3 branch of
  // generalTempAdjust uses it.
  const double k = calculateNOxK(*weather, common::FindOrNull(t.NOxHumidityAdjust, key.FuelTypeID));
  const double factor = generalTempAdjust(*detail, key.ProcessID, key.PollutantID, key.FuelTypeID, key.SourceTypeID,
                                          key.RegClassID, key.ModelYearID, taUsingDefault, k, weather->temperature,
                                          weather->heatIndex);
  for (ZWOBaseRate& r : fb.OpMode->BaseRates) scaleAll(r, factor);
}

void applyAirConditioning(const RateUses& uses, zwo::FuelBlock& fb) {
  if (uses.acFactor == nullptr) return;
  const double a = *uses.acFactor;
  for (ZWOBaseRate& r : fb.OpMode->BaseRates) {
    // The ACAdj twins are amounts to add, not replacements. The IM rates get their share too, so
    // that the IM step after this blends two values that both include air conditioning.
    r.MeanBaseRate += a * r.MeanBaseRateACAdj;
    r.MeanBaseRateIM += a * r.MeanBaseRateIMACAdj;
    r.EmissionRate += a * r.EmissionRateACAdj;
    r.EmissionRateIM += a * r.EmissionRateIMACAdj;
  }
}

void applyIMCoverage(const RateUses& uses, zwo::FuelBlock& fb) {
  if (uses.imCoverage == nullptr) return;
  const double v = *uses.imCoverage;
  for (ZWOBaseRate& r : fb.OpMode->BaseRates) {
    // Weighted mean of the two rates: coverage 0.25 with an IM rate of 8 and a plain rate of 12
    // gives 2 + 9 = 11. The IM twins are not updated and no longer match the plain rates
    // afterwards.
    r.MeanBaseRate = r.MeanBaseRateIM * v + r.MeanBaseRate * (1 - v);
    r.EmissionRate = r.EmissionRateIM * v + r.EmissionRate * (1 - v);
  }
}

void applyEmissionRateAdjustment(const Tables& t, zwo::FuelBlock& fb) {
  const zwo::ZWOKey& key = fb.Key;
  const double* multiplier = common::FindOrNull(
      t.EmissionRateAdjustment,
      EmissionRateAdjustmentKey{key.PolProcessID, key.SourceTypeID, key.RegClassID, key.FuelTypeID, key.ModelYearID});
  if (multiplier == nullptr) return;
  for (ZWOBaseRate& r : fb.OpMode->BaseRates) {
    // The twins can be left out because they have already been blended in.
    r.MeanBaseRate *= *multiplier;
    r.EmissionRate *= *multiplier;
  }
}

// The copies of the base rates whose formulation has alternative criteria
// ratios, scaled by the alternative ratio over the criteria ratio. Empty when
// the fuel block gets no alternative fuel block.
std::vector<ZWOBaseRate> alternativeRates(const Tables& t, const zwo::FuelBlock& fb, double gpaFract) {
  std::vector<ZWOBaseRate> copies;
  const zwo::ZWOKey& key = fb.Key;
  // Model year 2000 and earlier get no alternative rates.
  if ((key.ProcessID != 1 && key.ProcessID != 2) || t.AltCriteriaRatio.empty() || key.ModelYearID <= 2000) {
    return copies;
  }
  for (const ZWOBaseRate& r : fb.OpMode->BaseRates) {
    if (!isSubTypeWithAltRatios(*t.ReaderTables, r.FuelFormulationID)) continue;
    const CriteriaRatioKey ratioKey{r.FuelFormulationID, key.PolProcessID, key.SourceTypeID, key.ModelYearID,
                                    key.AgeID};
    // Both tables hash the key alike.
    const std::size_t hash = CriteriaRatioHash()(ratioKey);
    const CriteriaRatioDetail* alt = t.AltCriteriaRatio.FindValueHashed(hash, ratioKey);
    const CriteriaRatioDetail* crit = t.CriteriaRatio.FindValueHashed(hash, ratioKey);
    // Both ratios are needed, as the copy exchanges one for the other.
    if (alt == nullptr || crit == nullptr) continue;
    const double altFactor = criteriaFactor(*alt, gpaFract);
    const double critFactor = criteriaFactor(*crit, gpaFract);
    // The rates already contain the criteria factor, so this quotient replaces it by the
    // alternative one: 1.5 over 1.25 scales by 1.2. A criteria factor that is not positive gives
    // copies of 0.
    const double ratio = critFactor > 0 ? altFactor / critFactor : 0.0;
    // Reserving at the first match spares blocks without alternatives an allocation.
    if (copies.empty()) copies.reserve(fb.OpMode->BaseRates.size());
    ZWOBaseRate copy = r;
    copy.MeanBaseRate *= ratio;
    copy.EmissionRate *= ratio;
    copies.push_back(copy);
  }
  return copies;
}

void appendAlternativeFuelBlock(zwo::ZWOBlock& block, std::vector<ZWOBaseRate> rates) {
  // Refers into the block's own list, which AddFuelBlock may move, so that call has to stay last.
  const zwo::FuelBlock& fb = block.FuelBlocks[0];
  zwo::FuelBlock alt = block.NewFuelBlock(&fb);
  alt.Key.PollutantID = parse::WrapAdd(fb.Key.PollutantID, 10000);
  // Keeps the pattern of pollutant times 100 plus process for the shifted pollutant: pollutant 1
  // with process 2 becomes pollutant 10001 and 1000102.
  alt.Key.PolProcessID = parse::WrapAdd(parse::WrapMulAdd(fb.Key.PollutantID, 100, fb.Key.ProcessID), 1000000);
  alt.SetupForBaseRates(block.EmissionsPerFuelBlock);
  alt.OpMode->OpModeID = fb.OpMode->OpModeID;
  alt.OpMode->GeneralFraction = fb.OpMode->GeneralFraction;
  alt.OpMode->GeneralFractionRate = fb.OpMode->GeneralFractionRate;
  // Set after SetupForBaseRates, which the op mode used here relies on.
  alt.OpMode->BaseRates = std::move(rates);
  block.AddFuelBlock(std::move(alt));
}

void applyEVEfficiency(const Tables& t, zwo::FuelBlock& fb) {
  const zwo::ZWOKey& key = fb.Key;
  const EVEfficiencyDetail* detail = common::FindOrNull(
      t.EVEfficiency,
      EVEfficiencyKey{key.PolProcessID, key.SourceTypeID, key.RegClassID, key.FuelTypeID, key.ModelYearID});
  if (detail == nullptr) return;
  const double p = detail->chargingEfficiency * detail->batteryEfficiency;
  // Dividing by 0 would ruin the rates, so the fuel block is reported and keeps its values.
  if (p == 0) {
    std::printf("ERROR: cannot apply an efficiency of 0 (divide by 0 error)\n");
    return;
  }
  for (ZWOBaseRate& r : fb.OpMode->BaseRates) {
    // Efficiencies 0.9 and 0.8 give 0.72, which raises a rate of 3.6 to 5.
    r.MeanBaseRate /= p;
    r.EmissionRate /= p;
  }
}

}  // namespace

AdjustmentSwitches AdjustmentSwitches::FromModules() {
  // The values are matched to the fields by position, so their order here must follow the
  // struct's.
  return AdjustmentSwitches{zwo::NeedsModule("BRC_EmissionRateAdjustment"), zwo::NeedsModule("BRC_evefficiency")};
}

// A null pointer in the result means that the blend is skipped. The others point into the tables,
// which must stay unchanged while the result is in use.
RateUses FindRateUses(const Tables& t, const zwo::ZWOKey& key) {
  RateUses uses;
  if (key.ProcessID != 2) {
    const double* factor =
        common::FindOrNull(t.ZoneACFactor, ZoneACFactorKey{key.HourID, key.SourceTypeID, key.ModelYearID});
    // A factor of 0 or less counts as no air conditioning, so the ACAdj twins are not needed for
    // it.
    if (factor != nullptr && *factor > 0) uses.acFactor = factor;
  }
  uses.imCoverage = common::FindOrNull(
      t.IMCoverage, IMCoverageKey{key.PolProcessID, key.ModelYearID, key.SourceTypeID, key.FuelTypeID});
  return uses;
}

// The bits follow the order of the rates in scaleAll, lowest bit first. With air conditioning but
// no IM coverage the mask is 0101'0101.
unsigned RatesRead(const RateUses& uses) {
  constexpr unsigned kPlain = 0b0000'0101;       // MeanBaseRate, EmissionRate
  constexpr unsigned kIM = 0b0000'1010;          // their IM twins
  constexpr unsigned kACAdj = 0b0101'0000;       // their ACAdj twins
  constexpr unsigned kIMACAdj = 0b1010'0000;     // the IM twins' ACAdj twins
  unsigned read = kPlain;
  if (uses.imCoverage != nullptr) read |= kIM;
  if (uses.acFactor != nullptr) read |= kACAdj;
  // These twins reach a plain rate only through both blends: air conditioning adds them to the IM
  // rates, and IM coverage carries those over.
  if (uses.imCoverage != nullptr && uses.acFactor != nullptr) read |= kIMACAdj;
  return read;
}

double startTempAdjust(const StartTempAdjustmentDetail& detail, double v, std::int64_t polProcessID, double w,
                       double temperature) {
  // For a single value; applyStartTemperature shares one exponential over a whole block instead.
  return startTempAdjustWith(detail, v, polProcessID, w, temperature, startTempExp(detail, polProcessID, temperature));
}

double calculateNOxK(const ZoneMonthHourDetail& weather, const NOxHumidityAdjustDetail* humidity) {
  if (humidity == nullptr) return 1;
  // The name must match exactly; an unknown equation gives the neutral factor 1.
  if (humidity->humidityNOxEq == "CFR 86") {
    const double h = clampHumidity(weather.specificHumidity, *humidity);
    // Neutral at a humidity of 10.71. At 15.71 with term A 0.02 the factor is 1 - 5 * 0.02 = 0.9.
    return 1 - (h - 10.71) * humidity->humidityTermA;
  }
  if (humidity->humidityNOxEq == "CFR 1065") {
    const double h = clampHumidity(weather.molWaterFraction, *humidity);
    return 1 / (h * humidity->humidityTermA + humidity->humidityTermB);
  }
  return 1;
}

// The first matching branch decides, so their order matters; whatever matches none takes the
// quadratic at the end.
double generalTempAdjust(const TemperatureAdjustmentDetail& detail, std::int64_t processID,
                         std::int64_t pollutantID, std::int64_t fuelTypeID, std::int64_t sourceTypeID,
                         std::int64_t regClassID, std::int64_t modelYearID, bool taUsingDefault, double k,
                         double temperature, double heatIndex) {
  const double ta = detail.tempAdjustTermA;
  const double tb = detail.tempAdjustTermB;
  const double tc = detail.tempAdjustTermC;
  const double t = temperature;
  if ((processID == 1 || processID == 2) && (pollutantID == 118 || pollutantID == 112)) {
    // Both sides give 1 at 72, so the factor has no jump there.
    return t <= 72 ? common::Exp((72 - t) * ta) : 1;
  }
  if (processID == 1 && fuelTypeID == 9 && pollutantID == 91) {
    const double d = t - 72;
    double x = 0;
    // Source types from 40 up use term C whatever the heat index. Those below use term B, and get
    // no correction once the heat index exceeds 67.
    if (sourceTypeID >= 40) {
      x = (tc * d + ta) * d;
    } else if (!(heatIndex > 67)) {
      x = (tb * d + ta) * d;
    }
    // Keeps the factor from dropping below 1.
    if (x < 0) x = 0;
    return 1 + x;
  }
  if ((processID == 1 || processID == 90 || processID == 91) && pollutantID == 3) {
    double x = 0;
    if (fuelTypeID == 2) {
      bool slope = true;
      switch (regClassID) {
        case 42: x = (77 - t) * ta; break;
        case 46: x = (77 - t) * tb; break;
        case 47: x = (77 - t) * tc; break;
        case 48:
          // Earlier model years and default terms leave x at 0, so only the humidity factor k
          // remains.
          if (modelYearID >= 2027 && !taUsingDefault) {
            x = 0.008396619 * (77 - t);
          } else {
            slope = false;
          }
          break;
        default: slope = false; break;
      }
      // The slopes apply only up to 77. Class 42 at 67 with term A 0.01 gets x = 0.1, and above 77
      // it gets 0.
      if (slope && t > 77) x = 0;
    } else {
      const double d = t - 75;
      x = (tb * d + ta) * d;
    }
    return k * (x + 1);
  }
  const double d = t - 75;
  // Neutral at 75. At 85 with term A 0.01 and term B 0.001 it gives (0.01 + 0.01) * 10 + 1 = 1.2.
  return (tb * d + ta) * d + 1;
}

void AdjustBlock(const Tables& t, zwo::ZWOBlock& block, const AdjustmentSwitches& switches, const RateUses& uses) {
  // The block must already hold a fuel block with an op mode. This reference and the two taken
  // from it may dangle once an alternative fuel block is appended, so they are not used after
  // that.
  zwo::FuelBlock& fb = block.FuelBlocks[0];
  zwo::ZWOKey& key = fb.Key;
  std::vector<ZWOBaseRate>& rates = fb.OpMode->BaseRates;
  const std::int64_t opModeID = fb.OpMode->OpModeID;

  const ZoneMonthHourDetail* weather =
      common::FindOrNull(t.ZoneMonthHour, ZoneMonthHourKey{key.MonthID, key.ZoneID, key.HourID});
  const bool hasFuelType = t.ReaderTables->FuelTypes.count(key.FuelTypeID) != 0;

  if (key.ProcessID == 90) {
    if (const double* f = common::FindOrNull(t.ExtendedIdleEmissionRateFraction,
                                             ExtendedIdleFractionKey{key.ModelYearID, key.FuelTypeID})) {
      scaleMeanFamily(rates, *f);
    }
  }
  if (key.ProcessID == 91 && opModeID == 201) {
    if (const double* f =
            common::FindOrNull(t.apuEmissionRateFraction, APUFractionKey{key.ModelYearID, key.FuelTypeID})) {
      scaleMeanFamily(rates, *f);
    }
  }
  if (key.ProcessID == 91 && opModeID == 203 && !t.ShorepowerEmissionRateFraction.empty()) {
    // Changes the process even if no fraction is found below. PolProcessID stays as it was, so
    // lookups by it still use the old value, while generalTempAdjust sees 93 and no longer takes
    // its branch for process 91.
    key.ProcessID = 93;
    if (const double* f = common::FindOrNull(t.ShorepowerEmissionRateFraction,
                                             ShorepowerFractionKey{key.ModelYearID, key.FuelTypeID})) {
      scaleMeanFamily(rates, *f);
    }
  }
  // Only starts use the model year group, so only they look it up.
  if (key.ProcessID == 2 && weather != nullptr && hasFuelType) {
    if (const PollutantProcessMappedModelYearDetail* mapped =
            common::FindOrNull(t.PollutantProcessMappedModelYear,
                               PollutantProcessMappedModelYearKey{key.PolProcessID, key.ModelYearID})) {
      applyStartTemperature(t, fb, *weather, *mapped);
    }
  }
  // The county's share, which the three ratio steps use.
  const double gpaFract = gpaFractOf(t, key.CountyID);
  applyGeneralFuelRatio(t, fb, gpaFract);
  applyCriteriaRatio(t, fb, gpaFract);
  applyTemperatureAndHumidity(t, fb, weather, hasFuelType);
  // Has to precede the IM step, which reads the IM rates that this one completes.
  applyAirConditioning(uses, fb);
  applyIMCoverage(uses, fb);
  if (switches.emissionRateAdjustment) applyEmissionRateAdjustment(t, fb);
  // Copies the finished plain rates, so the alternatives inherit every adjustment made so far.
  std::vector<ZWOBaseRate> alternatives = alternativeRates(t, fb, gpaFract);
  if (!alternatives.empty()) appendAlternativeFuelBlock(block, std::move(alternatives));
  if (switches.evEfficiency && !t.EVEfficiency.empty()) {
    // Runs over the list afresh to include the appended fuel block, which is looked up under its
    // own shifted PolProcessID.
    for (zwo::FuelBlock& each : block.FuelBlocks) applyEVEfficiency(t, each);
  }
}

}  // namespace baseratecalculator
