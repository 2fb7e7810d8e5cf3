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

#include "common/process_id.h"

int main(int argc, char** argv) {
  std::cout << "args=" << argc - 1 << "\n";
  for (int i = 1; i < argc; ++i) std::cout << "[" << argv[i] << "]\n";
  std::cout << "cwd=" << std::filesystem::current_path().string() << "\n";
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
