#ifndef GENERATORS_RATEWRIGHT_MODULE_DISPATCH_H_
#define GENERATORS_RATEWRIGHT_MODULE_DISPATCH_H_

#include <optional>
#include <string_view>
#include <thread>

#include "generators/sqlutility/writeoutput/writeoutput.h"

namespace ratewright {

// Calls the entry point of the module whose class name equals `class_name`
// without regard to letter case, on the calling (main) thread, and returns the
// module thread it started. nullopt when no module matches: nothing starts.
std::optional<std::thread> StartModule(std::string_view class_name,
                                       sqlutility::SqlQueue& sql_to_write);

// ASCII comparison ignoring letter case.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

}  // namespace ratewright

#endif  // GENERATORS_RATEWRIGHT_MODULE_DISPATCH_H_
