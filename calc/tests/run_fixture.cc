/*
 * Runs the built tallier in a temporary directory and hands back its console text, exit status and
 * files. A test makes a WorkDir, writes the inputs, calls Run or RunLimited, then reads the
 * outputs by name before the object goes away.
 */
#include "calc/tests/run_fixture.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/process_id.h"
#include "common/testing/program_run.h"
#include "common/utf8_path.h"

namespace tallier_testing {

namespace {

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A final line feed adds no empty line: "a\n\nb\n" gives a, an empty line and b.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

WorkDir::WorkDir(const std::string& name)
    : path_(std::filesystem::temp_directory_path() /
            common::PathFromUtf8("tallier_run_test_" + name + "_" +
                                 std::to_string(common::CurrentProcessId()))) {
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

WorkDir::~WorkDir() {
  // The error_code overload does not throw on a failed removal; an exception leaving a destructor
  // would end the test program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void WorkDir::Write(const std::string& name, const std::string& content) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + (path_ / name).string());
}

bool WorkDir::Exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

std::string WorkDir::Read(const std::string& name) const {
  if (!Exists(name)) throw std::runtime_error("cannot read " + (path_ / name).string());
  return common::ReadFile(path_ / name);
}

std::vector<std::string> WorkDir::Lines(const std::string& name) const { return SplitLines(Read(name)); }

std::vector<std::string> WorkDir::SortedLines(const std::string& name) const {
  std::vector<std::string> lines = Lines(name);
  std::sort(lines.begin(), lines.end());
  return lines;
}

RunResult WorkDir::Run() const {
  const common::ProgramRun run = common::RunProgram(TALLIER_PATH, {}, path_);
  // All of standard output comes before standard error, so the order between the two streams is
  // lost.
  return RunResult{run.status, run.out + run.err};
}

RunResult WorkDir::RunLimited(const std::string& ulimits) const {
  // The shell takes the argument after the command text as $0, so the program's path needs no
  // escaping inside that text. exec replaces the shell, which makes the status the program's own,
  // and && keeps the program from starting when a limit cannot be set.
  const common::ProgramRun run =
      common::RunProgram("/bin/sh", {"-c", ulimits + " && exec \"$0\"", TALLIER_PATH}, path_);
  return RunResult{run.status, run.out + run.err};
}

std::vector<std::string> ConsoleLines(const std::string& console) { return SplitLines(console); }

}  // namespace tallier_testing
