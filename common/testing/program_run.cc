#include "common/testing/program_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace common {

namespace {

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// A file name no other run of this or another test process uses.
std::filesystem::path CaptureFile(const char* stream) {
  static std::atomic<int> runs{0};
  return std::filesystem::temp_directory_path() /
         ("program-run-" + std::to_string(getpid()) + "-" + std::to_string(runs++) + "." + stream);
}

}  // namespace

ProgramRun RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::filesystem::path& workdir,
                      const std::vector<std::string>& environment) {
  const std::filesystem::path out = CaptureFile("out");
  const std::filesystem::path err = CaptureFile("err");
  std::string command = "cd " + ShellQuoted(workdir.string()) + " && env";
  for (const std::string& setting : environment) {
    command += setting.rfind('-', 0) == 0 ? " -u " + ShellQuoted(setting.substr(1))
                                          : " " + ShellQuoted(setting);
  }
  command += " " + ShellQuoted(program.string());
  for (const std::string& arg : args) command += " " + ShellQuoted(arg);
  command += " >" + ShellQuoted(out.string()) + " 2>" + ShellQuoted(err.string()) + " </dev/null";

  const int raw = std::system(command.c_str());
  ProgramRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  run.out = ReadFile(out);
  run.err = ReadFile(err);
  std::error_code ignored;
  std::filesystem::remove(out, ignored);
  std::filesystem::remove(err, ignored);
  return run;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace common
