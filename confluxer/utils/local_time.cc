/*
 * Turns a time point into local date and time text, with the reentrant conversion and buffers of
 * its own call, so that callers share no result.
 */
#include "confluxer/utils/local_time.h"

#include <cstdio>
#include <ctime>

namespace utils {

std::string LocalTimestamp(std::chrono::system_clock::time_point when, bool microseconds) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  // The reentrant conversion is the one platform-specific call of the grouper.
#if defined(_WIN32)
  localtime_s(&local, &seconds);
#else
  localtime_r(&seconds, &local);
#endif
  char text[40];
  int length = std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d",
                             local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                             local.tm_hour, local.tm_min, local.tm_sec);
  if (microseconds) {
    // What is left after the whole second, so 123 microseconds past it give ".000123". It is
    // written from text + length, over the terminator of the first part.
    const auto since_second = when - std::chrono::system_clock::from_time_t(seconds);
    long long micros =
        std::chrono::duration_cast<std::chrono::microseconds>(since_second).count();
    if (micros < 0) micros = 0;  // to_time_t may round up on some platforms
    length += std::snprintf(text + length, sizeof text - length, ".%06lld", micros % 1000000);
  }
  return std::string(text, length);
}

}  // namespace utils
