#ifndef COMMON_PROCESS_ID_H_
#define COMMON_PROCESS_ID_H_

#include <cstdint>

namespace common {

// The operating system's number for the calling process: no other running
// process has it. Thread-safe.
std::uint64_t CurrentProcessId();

}  // namespace common

#endif  // COMMON_PROCESS_ID_H_
