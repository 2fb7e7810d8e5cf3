/*
 * Installs a terminate handler that turns the exception in flight into one line of text and passes
 * it to the program's callback.
 */
#include "common/uncaught.h"

#include <cstdlib>
#include <new>
#include <system_error>

namespace common {

namespace {

UncaughtReport installed_report = nullptr;

[[noreturn]] void onTerminate() {
  const std::exception_ptr error = std::current_exception();
  installed_report(error ? DescribeException(error)
                         : std::string("terminated without an exception to report"));
  // A report must not return; if it does, still never end with the abort signal.
  std::_Exit(2);
}

}  // namespace

std::string DescribeException(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc& e) {
    return std::string("out of memory (") + e.what() + ")";
  } catch (const std::system_error& e) {
    if (e.code() == std::errc::resource_unavailable_try_again) {
      return std::string("cannot start a thread: ") + e.what();
    }
    return e.what();
  } catch (const std::exception& e) {
    // Must follow the two handlers above: both types derive from std::exception, and the first
    // matching handler wins.
    return e.what();
  } catch (...) {
    return "an exception of unknown type";
  }
}

void ReportUncaughtExceptions(UncaughtReport report) {
  // Stored before the handler is installed, so onTerminate finds the callback in place.
  installed_report = report;
  std::set_terminate(onTerminate);
}

}  // namespace common
