/*
 * Asks the operating system for the calling process's number and widens it to 64 bits.
 */
#include "common/process_id.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace common {

std::uint64_t CurrentProcessId() {
#if defined(_WIN32)
  return GetCurrentProcessId();
#else
  return static_cast<std::uint64_t>(getpid());
#endif
}

}  // namespace common
