#include "generators/ratewright/module_dispatch.h"

#include "generators/sourcetypephysics/update_operating_mode_distribution.h"

namespace ratewright {

namespace {

struct Module {
  std::string_view class_name;
  std::thread (*start)(sqlutility::SqlQueue& sql_to_write);
};

// Tried in order; the first match runs. The base rate module is not part of
// this program yet, so its class name starts nothing, like any unknown name.
constexpr Module kModules[] = {
    {"SourceTypePhysics.updateOperatingModeDistribution.RatesOpModeDistribution",
     &sourcetypephysics::UpdateOperatingModeDistribution_RatesOpModeDistribution},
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

std::optional<std::thread> StartModule(std::string_view class_name,
                                       sqlutility::SqlQueue& sql_to_write) {
  for (const Module& module : kModules) {
    if (EqualIgnoringCase(class_name, module.class_name)) return module.start(sql_to_write);
  }
  return std::nullopt;
}

}  // namespace ratewright
