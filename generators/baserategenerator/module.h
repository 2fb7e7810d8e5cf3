#ifndef GENERATORS_BASERATEGENERATOR_MODULE_H_
#define GENERATORS_BASERATEGENERATOR_MODULE_H_

#include <thread>
#include <vector>

#include "generators/sqlutility/writeoutput/writeoutput.h"

namespace baserategenerator {

// Module entry for base rates, on the calling (main) thread: reads the
// parameters and, when there are at least eight, the input tables; then counts
// and starts the four module threads (the producer of operating-mode
// distribution records, from driving cycles for processes 1 and 9 outside
// project mode and from RatesOpModeDistribution otherwise; the consumers with
// and without age groups; the distance rates) and returns them for the caller
// to join once the run is over. Returns no thread when the parameters are too
// few. Database failures go to CheckErr.
std::vector<std::thread> BaseRateGeneratorFromRatesOpModeDistribution(
    sqlutility::SqlWriters& writers);

}  // namespace baserategenerator

#endif  // GENERATORS_BASERATEGENERATOR_MODULE_H_
