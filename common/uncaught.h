#ifndef COMMON_UNCAUGHT_H_
#define COMMON_UNCAUGHT_H_

#include <exception>
#include <string>
#include <string_view>

namespace common {

// One line saying what could not be done: "out of memory" for std::bad_alloc,
// "cannot start a thread: <reason>" for the standard library's
// resource_unavailable_try_again (the error of a thread that cannot start),
// the exception's own text otherwise. Safe to call from any thread.
std::string DescribeException(const std::exception_ptr& error);

// Receives the description of an uncaught exception; must end the process.
using UncaughtReport = void (*)(std::string_view description);

// Makes std::terminate, on whichever thread an exception goes uncaught, call
// `report` with DescribeException of it (or a line saying the run was
// terminated without one) instead of aborting. Call once, first thing in main.
void ReportUncaughtExceptions(UncaughtReport report);

}  // namespace common

#endif  // COMMON_UNCAUGHT_H_
