/*
 * Connects the class name from the command line with the module to start and the tables it loads.
 * StartModule and TablesLoadedBy both search kModules through findModule, so the tables checked
 * before a run belong to the module that is then started.
 */
#include "generators/ratewright/module_dispatch.h"

#include "common/ascii_case.h"
#include "generators/baserategenerator/inputs.h"
#include "generators/baserategenerator/module.h"
#include "generators/configuration/configuration.h"
#include "generators/sourcetypephysics/update_operating_mode_distribution.h"

namespace ratewright {

namespace {

// main asks for `tables` before it calls `start`, so `tables` may rely on the configuration but
// not on anything `start` sets up.
struct Module {
  std::string_view class_name;
  std::vector<std::thread> (*start)(sqlutility::SqlWriters& writers);
  std::vector<std::string> (*tables)();
};

std::vector<std::thread> startRemapping(sqlutility::SqlWriters& writers) {
  std::vector<std::thread> threads;
  // A std::thread can be moved but not copied, which rules out returning a braced list.
  threads.push_back(
      sourcetypephysics::UpdateOperatingModeDistribution_RatesOpModeDistribution(writers));
  return threads;
}

std::vector<std::string> remappingTables() { return {"RatesOpModeDistribution"}; }

// The output tables of the process and year in the parameters, and the idle
// fractions' table when the distributions come from the driving cycles.
std::vector<std::string> baseRateTables() {
  const configuration::Configuration& config = configuration::Singleton;
  baserategenerator::ExternalFlags flags;
  std::string error;
  // Parameters that do not parse give an empty list, and main then skips the load check; the
  // module reads the parameters itself when started.
  if (baserategenerator::ParseExternalFlags(config.parameters, flags, error) !=
      baserategenerator::FlagsResult::kOk) {
    return {};
  }
  // Process 1 and year 2020 outside project mode give baseRate_1_2020, baseRateByAge_1_2020 and
  // drivingIdleFraction; process 2 gives only the first two kinds.
  const std::string suffix = std::to_string(flags.process_id) + "_" + std::to_string(flags.year_id);
  std::vector<std::string> tables = {"baseRate_" + suffix, "baseRateByAge_" + suffix};
  if (!config.is_project && (flags.process_id == 1 || flags.process_id == 9)) {
    tables.push_back("drivingIdleFraction");
  }
  return tables;
}

// Tried in order; the first match runs.
constexpr Module kModules[] = {
    {"SourceTypePhysics.updateOperatingModeDistribution.RatesOpModeDistribution",
     &startRemapping, &remappingTables},
    {"BaseRateGenerator.generateBaseRates",
     &baserategenerator::BaseRateGeneratorFromRatesOpModeDistribution, &baseRateTables},
};

// The pointer refers to the static table and stays valid for the whole run; null means an unknown
// name.
const Module* findModule(std::string_view class_name) {
  for (const Module& module : kModules) {
    if (common::EqualIgnoringCase(class_name, module.class_name)) return &module;
  }
  return nullptr;
}

}  // namespace

std::vector<std::thread> StartModule(std::string_view class_name,
                                     sqlutility::SqlWriters& writers) {
  if (const Module* module = findModule(class_name)) return module->start(writers);
  configuration::PrintLine("No module has the class name \"" + std::string(class_name) +
                           "\"; the known classes are " + std::string(kModules[0].class_name) +
                           " and " + std::string(kModules[1].class_name) +
                           " (in any letter case). Nothing was run.");
  // No counter was raised, so main finds the board done at once, joins nothing and ends with
  // status 0.
  return {};
}

std::vector<std::string> TablesLoadedBy(std::string_view class_name) {
  const Module* module = findModule(class_name);
  return module != nullptr ? module->tables() : std::vector<std::string>();
}

}  // namespace ratewright
