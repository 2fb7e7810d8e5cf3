#ifndef CALC_TESTS_RUN_FIXTURE_H_
#define CALC_TESTS_RUN_FIXTURE_H_

#include <filesystem>
#include <string>
#include <vector>

namespace tallier_testing {

// The console and exit status of one run of the built program.
struct RunResult {
  int status = -1;
  std::string console;
};

// A fresh temporary working directory for runs of the built tallier, removed
// again on destruction.
class WorkDir {
 public:
  // `name` (UTF-8) distinguishes the directory; the test's name is a good
  // choice.
  explicit WorkDir(const std::string& name);
  ~WorkDir();

  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }

  // Creates or replaces the file `name` with exactly `content`.
  void Write(const std::string& name, const std::string& content) const;
  bool Exists(const std::string& name) const;
  std::string Read(const std::string& name) const;
  // The file's lines without their line feeds, sorted: line order in the
  // outputs is unspecified.
  std::vector<std::string> SortedLines(const std::string& name) const;
  std::vector<std::string> Lines(const std::string& name) const;

  // Runs the program in this directory, standard output and error together.
  RunResult Run() const;
  // The same under the POSIX shell's resource limits `ulimits`, such as
  // "ulimit -v 1000000".
  RunResult RunLimited(const std::string& ulimits) const;

 private:
  std::filesystem::path path_;
};

// The console's lines.
std::vector<std::string> ConsoleLines(const std::string& console);

}  // namespace tallier_testing

#endif  // CALC_TESTS_RUN_FIXTURE_H_
