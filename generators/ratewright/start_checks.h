#ifndef GENERATORS_RATEWRIGHT_START_CHECKS_H_
#define GENERATORS_RATEWRIGHT_START_CHECKS_H_

#include <string>
#include <vector>

namespace ratewright {

// Before a module starts, proves what its bulk loads will need, which would
// otherwise fail only at the first load, often minutes into the run: the
// account's FILE right (found among its privileges, else proven by the server
// reading a small file of the working directory, which is removed again) and
// that each of `tables` exists as spelled. Ends the run through CheckErr with
// one line saying everything that is missing. Main thread, after Setup;
// blocks on the server.
void CheckLoadsCanRun(const std::vector<std::string>& tables);

}  // namespace ratewright

#endif  // GENERATORS_RATEWRIGHT_START_CHECKS_H_
