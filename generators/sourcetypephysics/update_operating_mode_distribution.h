#ifndef GENERATORS_SOURCETYPEPHYSICS_UPDATE_OPERATING_MODE_DISTRIBUTION_H_
#define GENERATORS_SOURCETYPEPHYSICS_UPDATE_OPERATING_MODE_DISTRIBUTION_H_

#include <cstddef>
#include <thread>

#include "generators/sqlutility/writeoutput/writeoutput.h"

namespace sourcetypephysics {

constexpr std::size_t kRowsPerTemporaryFile = 2000000;

// Module entry for the remapping of RatesOpModeDistribution from temporary
// physics source types to real ones. On the calling (main) thread: counts the
// module busy, re-creates genRatesOpModeDistribution and reads the mapping.
// Then starts the remapping thread and returns it; the caller joins it once
// the run is over. The thread streams the table into temporary files
// "genRatesOpModeDistribution<n>" in the working directory, queues one bulk
// load per finished file on `writers` and adds the final table swap.
// Database failures go to CheckErr.
std::thread UpdateOperatingModeDistribution_RatesOpModeDistribution(
    sqlutility::SqlWriters& writers);

// The same with temporary files cut at `rows_per_file` (at least 1) rows.
std::thread StartUpdateOperatingModeDistribution(sqlutility::SqlWriters& writers,
                                                 std::size_t rows_per_file);

// Adds the final statements that put genRatesOpModeDistribution in the place
// of RatesOpModeDistribution, which becomes RatesOpModeDistributionBackup (an
// earlier backup is dropped). Both renames are one statement, which the server
// applies whole or not at all: RatesOpModeDistribution is never missing, even
// when the server stops in between. Called by the remapping thread.
void AddTableSwap(sqlutility::SqlWriters& writers);

}  // namespace sourcetypephysics

#endif  // GENERATORS_SOURCETYPEPHYSICS_UPDATE_OPERATING_MODE_DISTRIBUTION_H_
