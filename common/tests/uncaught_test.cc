/*
 * Tests the two halves of reporting a fatal exception: DescribeException turns an exception
 * pointer into one line of text, and ReportUncaughtExceptions installs a function that receives
 * such a line when the program would otherwise terminate. The second half ends the process, so it
 * runs in death tests, whose child process is judged by exit code and error output.
 */
#include "common/uncaught.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

namespace common {
namespace {

TEST(DescribeException, SaysWhatCouldNotBeHad) {
  // The expected text depends on the type: 42 is no std::exception and has no what(), so it gets a
  // fixed phrase.
  const struct {
    std::exception_ptr error;
    std::string description;
  } cases[] = {
      {std::make_exception_ptr(std::bad_alloc()), "out of memory (std::bad_alloc)"},
      {std::make_exception_ptr(std::system_error(
           std::make_error_code(std::errc::resource_unavailable_try_again))),
       "cannot start a thread: Resource temporarily unavailable"},
      {std::make_exception_ptr(
           std::system_error(std::make_error_code(std::errc::permission_denied), "open x")),
       "open x: Permission denied"},
      {std::make_exception_ptr(std::runtime_error("the reason")), "the reason"},
      {std::make_exception_ptr(42), "an exception of unknown type"},
  };
  for (const auto& c : cases) EXPECT_EQ(DescribeException(c.error), c.description);
}

// The precision bounds the print because a string_view need not end in a null byte. _Exit leaves
// at once, with a status that tells this path from an abort.
[[noreturn]] void reportAndExit(std::string_view description) {
  std::fprintf(stderr, "reported: %.*s\n", static_cast<int>(description.size()),
               description.data());
  std::_Exit(3);
}

TEST(ReportUncaughtExceptionsDeathTest, AnExceptionEscapingAThreadIsReportedNotAborted) {
  EXPECT_EXIT(
      {
        ReportUncaughtExceptions(reportAndExit);
        std::thread([] { throw std::runtime_error("lost the working directory"); }).join();
      },
      ::testing::ExitedWithCode(3), "reported: lost the working directory\n");
  // Here no exception is active when terminate is called, so the reporter must get a fixed text
  // instead of a description.
  EXPECT_EXIT(
      {
        ReportUncaughtExceptions(reportAndExit);
        std::terminate();
      },
      ::testing::ExitedWithCode(3), "reported: terminated without an exception to report\n");
}

}  // namespace
}  // namespace common
