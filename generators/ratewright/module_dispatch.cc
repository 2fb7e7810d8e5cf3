#include "generators/ratewright/module_dispatch.h"

#include "generators/baserategenerator/module.h"
#include "generators/sourcetypephysics/update_operating_mode_distribution.h"

namespace ratewright {

namespace {

struct Module {
  std::string_view class_name;
  std::vector<std::thread> (*start)(sqlutility::SqlQueue& sql_to_write);
};

std::vector<std::thread> startRemapping(sqlutility::SqlQueue& sql_to_write) {
  std::vector<std::thread> threads;
  threads.push_back(
      sourcetypephysics::UpdateOperatingModeDistribution_RatesOpModeDistribution(sql_to_write));
  return threads;
}

// Tried in order; the first match runs.
constexpr Module kModules[] = {
    {"SourceTypePhysics.updateOperatingModeDistribution.RatesOpModeDistribution",
     &startRemapping},
    {"BaseRateGenerator.generateBaseRates",
     &baserategenerator::BaseRateGeneratorFromRatesOpModeDistribution},
};

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

std::vector<std::thread> StartModule(std::string_view class_name,
                                     sqlutility::SqlQueue& sql_to_write) {
  for (const Module& module : kModules) {
    if (EqualIgnoringCase(class_name, module.class_name)) return module.start(sql_to_write);
  }
  return {};
}

}  // namespace ratewright
