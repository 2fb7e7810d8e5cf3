#ifndef CONFLUXER_UTILS_INTERRUPT_H_
#define CONFLUXER_UTILS_INTERRUPT_H_

#include <string>
#include <string_view>

namespace utils {

// Interruption of the run (common::WatchInterrupts names the request: SIGINT,
// SIGTERM, ...). The program polls for it, starts nothing new once it is set
// and ends through its error path.

// Records `request` as what interrupted the run; later requests change
// nothing. Thread-safe.
void RecordInterrupt(std::string_view request);

// Whether the run was interrupted. Thread-safe, lock-free.
bool Interrupted();

// "interrupted by " and the request, such as "interrupted by SIGINT"; ""
// when not interrupted. Thread-safe.
std::string InterruptText();

}  // namespace utils

#endif  // CONFLUXER_UTILS_INTERRUPT_H_
