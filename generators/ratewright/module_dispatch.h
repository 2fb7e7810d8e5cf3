#ifndef GENERATORS_RATEWRIGHT_MODULE_DISPATCH_H_
#define GENERATORS_RATEWRIGHT_MODULE_DISPATCH_H_

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "generators/sqlutility/writeoutput/writeoutput.h"

namespace ratewright {

// Calls the entry point of the module whose class name equals `class_name`
// without regard to letter case, on the calling (main) thread, and returns the
// module threads it started, for the caller to join once the run is over. None
// when no module matches (after a line naming the known classes) or the
// module declined to start.
std::vector<std::thread> StartModule(std::string_view class_name,
                                     sqlutility::SqlWriters& writers);

// The tables the module of `class_name` will bulk-load into, as it spells
// them; for the remapping, whose target is a copy it makes of
// RatesOpModeDistribution, that table. None when no module matches or the
// module will decline to start (too few or bad parameters, which it reports
// itself). Reads Singleton.
std::vector<std::string> TablesLoadedBy(std::string_view class_name);

}  // namespace ratewright

#endif  // GENERATORS_RATEWRIGHT_MODULE_DISPATCH_H_
