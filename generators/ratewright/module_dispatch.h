#ifndef GENERATORS_RATEWRIGHT_MODULE_DISPATCH_H_
#define GENERATORS_RATEWRIGHT_MODULE_DISPATCH_H_

#include <string_view>
#include <thread>
#include <vector>

#include "generators/sqlutility/writeoutput/writeoutput.h"

namespace ratewright {

// Calls the entry point of the module whose class name equals `class_name`
// without regard to letter case, on the calling (main) thread, and returns the
// module threads it started, for the caller to join once the run is over. None
// when no module matches or the module declined to start.
std::vector<std::thread> StartModule(std::string_view class_name,
                                     sqlutility::SqlQueue& sql_to_write);

// ASCII comparison ignoring letter case.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

}  // namespace ratewright

#endif  // GENERATORS_RATEWRIGHT_MODULE_DISPATCH_H_
