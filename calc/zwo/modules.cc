/*
 * Keeps one process-wide set of module names, filled from a list at start-up and then queried by
 * exact name. Each name read is echoed to the console, checked against a fixed table, and stored
 * whether or not the table has it. The set and the flag beside it have no lock, which is why
 * additions must come before other threads query them.
 */
#include "calc/zwo/modules.h"

#include <cstdio>

#include "calc/parse/converters.h"
#include "calc/parse/read_file.h"
#include "common/ascii_case.h"

namespace zwo {

namespace {

// Never destroyed: pipeline threads may still test a switch while the process exits.
std::set<std::string, std::less<>>& neededModules() {
  static auto* const modules = new std::set<std::string, std::less<>>();
  return *modules;
}

// Set by AddNeededModule together with the set entry, so both give the same answer.
bool fuelSubTypeMode = false;

// Every name some part of the calculator tests for; a name that is not here
// has no effect, which is worth telling the user.
constexpr std::string_view kKnownModules[] = {
    kOutputFullDetail, kBaseRateCalculator, kAirToxicsCalculator, kHCSpeciationCalculator,
    kNRHCSpeciationCalculator, kNRAirToxicsCalculator, kNRNonHAPTOG, kFuelSubType, kBRCRates,
    "BRC_AdjustAPUEmissionRate", "BRC_AdjustEmissionRateOnly", "BRC_AdjustExtendedIdleEmissionRate",
    "BRC_AdjustMeanBaseRateAndEmissionRate", "BRC_AggregateSMFR", "BRC_ApplyActivity",
    "BRC_DiscardFuelTypeID", "BRC_DiscardModelYearID", "BRC_DiscardRegClassID",
    "BRC_DiscardSourceTypeID", "BRC_EmissionRateAdjustment", "BRC_evefficiency",
    "ATC_UseATRatioGas1", "ATC_UseATRatioGas2", "ATC_UseATRatioNonGas", "ATC_UseMinorHAPRatio",
    "ATC_UsePAHGasRatio", "ATC_UsePAHParticleRatio",
};

}  // namespace

std::string UnknownModuleText(std::string_view name) {
  if (name.empty()) return "";
  for (std::string_view known : kKnownModules) {
    if (name == known) return "";
  }
  std::string text = "Unknown module name \"" + std::string(name) + "\" in extmodules: it has no effect";
  for (std::string_view known : kKnownModules) {
    // Reached only when no exact match exists: "fuelsubtype" gets the hint "FuelSubType". The
    // first match ends the search, so at most one hint is added.
    if (common::EqualIgnoringCase(name, known)) {
      text += " (names are case-sensitive: did you mean " + std::string(known) + "?)";
      break;
    }
  }
  return text;
}

const std::set<std::string, std::less<>>& NeededModules() { return neededModules(); }

void AddNeededModule(std::string name) {
  // Compared before the insert, which moves the name away.
  if (name == kFuelSubType) fuelSubTypeMode = true;
  neededModules().insert(std::move(name));
}

bool NeedsModule(std::string_view name) { return neededModules().find(name) != neededModules().end(); }

bool FuelSubTypeMode() { return fuelSubTypeMode; }

void ReadModules(const std::filesystem::path& dir) {
  parse::ReadAndParseFile(dir, "extmodules", [](const std::vector<std::string>& fields) {
    std::string name = parse::GetString(fields[0]);
    std::string line = "Needs module " + name + "\n";
    const std::string unknown = UnknownModuleText(name);
    if (!unknown.empty()) line += unknown + "\n";
    // Name and warning go out in one write, keeping them together when other output shares the
    // console.
    std::fwrite(line.data(), 1, line.size(), stdout);
    AddNeededModule(std::move(name));
  });
}

}  // namespace zwo
