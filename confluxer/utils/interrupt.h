#ifndef CONFLUXER_UTILS_INTERRUPT_H_
#define CONFLUXER_UTILS_INTERRUPT_H_

#include <string>

namespace utils {

// Interruption by SIGINT (Ctrl-C) or SIGTERM. The handlers only record the
// signal; the program polls for it, starts nothing new once it is set and
// ends through its error path. A second signal of the same kind ends the
// process at once (the handler restores the default action).

// Installs the handlers for SIGINT and SIGTERM, also when the parent started
// the program with them ignored. Call once from the main thread before any
// other thread starts.
void InstallInterruptHandlers();

// The signal that interrupted the run, 0 when none did. Thread-safe.
int InterruptSignal();

// "interrupted by SIGINT" or "interrupted by SIGTERM"; "" when not
// interrupted.
std::string InterruptText();

}  // namespace utils

#endif  // CONFLUXER_UTILS_INTERRUPT_H_
