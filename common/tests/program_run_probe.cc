// A program for the runner's tests: prints what it was started with.
//   stdout: "args=N", one "[arg]" line per argument, "cwd=DIR",
//           "ZUMEK_PROBE=value" or "ZUMEK_PROBE unset" (likewise ZUMEK_GONE),
//           "pid=N"
//   stderr: "to stderr"
//   exit status: the number in ZUMEK_PROBE_STATUS, else 0
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "common/arguments.h"
#include "common/process_id.h"
#include "common/utf8_path.h"

// Reads its command line and working directory as the programs do (UTF-8).
int main(int argc, char** argv) {
  const std::vector<std::string> args = common::Utf8Arguments(argc, argv);
  std::cout << "args=" << args.size() - 1 << "\n";
  for (std::size_t i = 1; i < args.size(); ++i) std::cout << "[" << args[i] << "]\n";
  std::cout << "cwd=" << common::Utf8FromPath(std::filesystem::current_path()) << "\n";
  for (const char* name : {"ZUMEK_PROBE", "ZUMEK_GONE"}) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
      std::cout << name << " unset\n";
    } else {
      std::cout << name << "=" << value << "\n";
    }
  }
  std::cout << "pid=" << common::CurrentProcessId() << "\n";
  std::cerr << "to stderr\n";
  const char* status = std::getenv("ZUMEK_PROBE_STATUS");
  return status == nullptr ? 0 : std::atoi(status);
}
