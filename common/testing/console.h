#ifndef COMMON_TESTING_CONSOLE_H_
#define COMMON_TESTING_CONSOLE_H_

namespace common::testing {

// Sends what the process writes to standard output to standard error from now
// on, after flushing what is pending: a death test checks standard error only,
// and the programs print their failures on standard output. Test support only.
void StandardOutputToStandardError();

}  // namespace common::testing

#endif  // COMMON_TESTING_CONSOLE_H_
