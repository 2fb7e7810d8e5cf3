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

#if !defined(_WIN32)
// A program started in the background, for tests that signal it while it
// runs: in `workdir`, with empty standard input and its output captured as
// RunProgram does, under the build's emulator when the tests run under one.
// POSIX only. Not thread-safe.
class BackgroundProgram {
 public:
  BackgroundProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                    const std::filesystem::path& workdir);
  // Kills the program (SIGKILL) if it still runs and waits for it.
  ~BackgroundProgram();
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  void Signal(int signal);
  // Waits for the program to end; call once.
  ProgramRun Wait();

 private:
  int pid_ = -1;
  std::filesystem::path out_;
  std::filesystem::path err_;
};
#endif

// The whole content of a file, "" when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

}  // namespace common

#endif  // COMMON_TESTING_PROGRAM_RUN_H_
