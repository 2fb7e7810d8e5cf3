#ifndef COMMON_DETACH_H_
#define COMMON_DETACH_H_

#include <thread>

namespace common {

// Lets `thread` run until it returns or the process ends, with no one to join
// it: std::thread::detach wherever that is sound. The posix thread layer of
// the Windows toolchain recycles a detached thread's record while the thread
// is still ending, so that a thread started next may run another thread's
// function, twice or never. There the thread stays joinable instead, its
// std::thread held until the process ends. Thread-safe.
void Detach(std::thread thread);

}  // namespace common

#endif  // COMMON_DETACH_H_
