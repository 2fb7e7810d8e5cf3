#ifndef CALC_ZWO_MODULES_H_
#define CALC_ZWO_MODULES_H_

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

// The module list of a run: which calculations and output options it needs.
// Filled during start-up (ReadModules) and read-only afterwards, so any thread
// may test a switch without locking.
namespace zwo {

// Module names that switch behaviour of the calculator core.
inline constexpr std::string_view kOutputFullDetail = "outputfulldetail";
inline constexpr std::string_view kBaseRateCalculator = "BaseRateCalculator";
inline constexpr std::string_view kAirToxicsCalculator = "AirToxicsCalculator";
inline constexpr std::string_view kHCSpeciationCalculator = "HCSpeciationCalculator";
inline constexpr std::string_view kNRHCSpeciationCalculator = "NRHCSpeciationCalculator";
inline constexpr std::string_view kNRAirToxicsCalculator = "NRAirToxicsCalculator";
inline constexpr std::string_view kNRNonHAPTOG = "nrNonHAPTOG";
inline constexpr std::string_view kFuelSubType = "FuelSubType";
inline constexpr std::string_view kBRCRates = "BRC_Rates";

// The names read from the module list. Names compare exactly, case included.
const std::set<std::string, std::less<>>& NeededModules();

// Adds one name; only during start-up, before other threads start.
void AddNeededModule(std::string name);

// True when `name` is in NeededModules.
bool NeedsModule(std::string_view name);

// NeedsModule(kFuelSubType), kept as a flag for the per-fuel-block hot path.
bool FuelSubTypeMode();

// Reads "extmodules" of the folder `dir`: the first field of each line becomes a needed module
// and "Needs module <name>" is printed, followed by UnknownModuleText when
// that is not empty. Start-up only.
void ReadModules(const std::filesystem::path& dir);

// The line telling that `name` is no module name the calculator knows (and
// the known name it matches but for letter case); "" for a known or empty
// name. Pure.
std::string UnknownModuleText(std::string_view name);

}  // namespace zwo

#endif  // CALC_ZWO_MODULES_H_
