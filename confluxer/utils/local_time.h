#ifndef CONFLUXER_UTILS_LOCAL_TIME_H_
#define CONFLUXER_UTILS_LOCAL_TIME_H_

#include <chrono>
#include <string>

namespace utils {

// "2024/01/31 13:05:09" in local time, with ".000123" microseconds appended
// when `microseconds` is set. Thread-safe.
std::string LocalTimestamp(std::chrono::system_clock::time_point when, bool microseconds);

}  // namespace utils

#endif  // CONFLUXER_UTILS_LOCAL_TIME_H_
