#ifndef COMMON_TESTING_PROGRAM_RUN_H_
#define COMMON_TESTING_PROGRAM_RUN_H_

#include <filesystem>
#include <string>
#include <vector>

namespace common {

// What one run of a built program printed, and how it ended.
struct ProgramRun {
  int status = -1;  // exit status; 128 + the signal number when a signal ended it (POSIX)
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs `program` (a path relative to the caller's working directory, or
// absolute) with `args` in the directory `workdir`, with empty standard input,
// and waits for it to end. `environment` changes the environment the program
// inherits: "NAME=value" sets a variable, "-NAME" removes one. On Windows the
// program starts directly (CreateProcess) and "\r\n" in what it printed reads
// as "\n"; elsewhere it starts through the POSIX shell, under the build's
// emulator when the tests run under one. For tests; throws std::runtime_error
// when the program cannot be started on Windows.
ProgramRun RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::filesystem::path& workdir,
                      const std::vector<std::string>& environment = {});

// The whole content of a file, "" when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

}  // namespace common

#endif  // COMMON_TESTING_PROGRAM_RUN_H_
