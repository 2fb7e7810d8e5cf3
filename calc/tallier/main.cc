#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "calc/tallier/about.h"
#include "calc/tallier/driver.h"
#include "common/arguments.h"
#include "common/file_system.h"
#include "common/uncaught.h"

namespace {

// A resource that could not be had (a thread, memory) or any other failure
// nobody handled: one line on the console, then exit status 1. Other threads
// may still be running; leave without running destructors under their feet.
[[noreturn]] void stopRun(std::string_view description) {
  std::printf("tallier stopped: %.*s\n", static_cast<int>(description.size()), description.data());
  std::fflush(stdout);
  std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  common::ReportUncaughtExceptions(stopRun);
  const std::vector<std::string> args = common::Utf8Arguments(argc, argv);
  if (args.size() > 1) return tallier::AnswerArguments({args.begin() + 1, args.end()});
  const int status = tallier::Run(common::FileSystem::Default());
  // The pipeline threads are still blocked on their queues, which are never
  // destroyed; ending the process ends them.
  std::fflush(stdout);
  return status;
}
