/*
 * Tests RunProgram by starting a small probe program, whose path the build supplies as PROBE_PATH,
 * and reading back what it printed about its arguments, directory, environment and process id.
 * Lines and Field take that output apart. The tests compare it with what was passed in, and check
 * the exit status and the separately captured error stream.
 */
#include "common/testing/program_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/process_id.h"
#include "common/utf8_path.h"

namespace common {
namespace {

// A final line feed adds no empty last line, since getline then finds nothing more to read.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The value after "key=" on the probe's line for `key`.
std::string Field(const std::string& out, const std::string& key) {
  for (const std::string& line : Lines(out)) {
    // rfind from position 0 can match only at the start of the line. For "pid", the line "pid=12"
    // gives "12"; "ZUMEK_GONE unset" has no "=" and never matches.
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  // The marker names the key, so a failed comparison shows which line was absent.
  return "(missing " + key + ")";
}

class ProgramRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("program-run-test-" + std::to_string(CurrentProcessId()));
    std::filesystem::create_directories(dir_ / "work dir");
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::filesystem::path dir_;
};

TEST_F(ProgramRunTest, PassesEveryArgumentUnchanged) {
  // These are texts that quoting on a command line or a shell could alter: an empty argument may
  // vanish, a last backslash may escape a closing quote, and $HOME or %PATH% may be expanded. None
  // holds a line feed, because the output is compared line by line.
  const std::vector<std::string> args = {
      "plain",          "two words",         "",
      "a\"quote",       "trailing\\",        "trailing space\\ ",
      "two\\\\\"q",     "\\\\server\\share", "single'quote",
      "tab\there",      "$HOME;|&<>*",       "%PATH%",
  };
  const ProgramRun run = RunProgram(PROBE_PATH, args, dir_);
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> expected = {"args=" + std::to_string(args.size())};
  for (const std::string& arg : args) expected.push_back("[" + arg + "]");
  std::vector<std::string> got = Lines(run.out);
  // Drops the probe's lines after the arguments, here keeping 1 + 12. Output that is too short is
  // padded with empty strings and fails the comparison.
  got.resize(expected.size());
  EXPECT_EQ(got, expected);
}

TEST_F(ProgramRunTest, StartsInTheWorkingDirectoryWithTheChangedEnvironment) {
  // Entries apply in order: "NAME=value" sets a variable and "-NAME" removes it. ZUMEK_GONE is set
  // first so that there is something to remove.
  const ProgramRun run = RunProgram(PROBE_PATH, {}, dir_ / "work dir",
                                    {"ZUMEK_PROBE=two words", "ZUMEK_GONE=x", "-ZUMEK_GONE"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Compares the directories themselves, not their spelling, as the temporary path may lead
  // through a symbolic link that the probe reports resolved.
  EXPECT_TRUE(std::filesystem::equivalent(Field(run.out, "cwd"), dir_ / "work dir")) << run.out;
  EXPECT_EQ(Field(run.out, "ZUMEK_PROBE"), "two words");
  EXPECT_NE(run.out.find("\nZUMEK_GONE unset\n"), std::string::npos) << run.out;
}

// Names outside ASCII, such as a user folder C:\Users\Zoë, reach a program
// that reads its command line and working directory as the programs do.
TEST_F(ProgramRunTest, NonAsciiArgumentsAndWorkingDirectoryArriveAsUtf8) {
  const std::string folder = "Zo\xC3\xAB \xC3\xBC";  // "Zoë ü"
  const std::filesystem::path workdir = dir_ / PathFromUtf8(folder);
  std::filesystem::create_directories(workdir);
  // Latin-1 letters, CJK, a character outside the basic plane, an option.
  const std::vector<std::string> args = {folder, "\xE6\x97\xA5\xE6\x9C\xAC",
                                         "clef \xF0\x9D\x84\x9E", "-dir=\xC3\xBC"};
  const ProgramRun run = RunProgram(PROBE_PATH, args, workdir);
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> expected = {"args=4"};
  for (const std::string& arg : args) expected.push_back("[" + arg + "]");
  std::vector<std::string> got = Lines(run.out);
  got.resize(expected.size());
  EXPECT_EQ(got, expected);
  const std::string cwd = Field(run.out, "cwd");
  EXPECT_EQ(Utf8FromPath(PathFromUtf8(cwd).filename()), folder) << run.out;
  EXPECT_TRUE(std::filesystem::equivalent(PathFromUtf8(cwd), workdir)) << run.out;
}

TEST_F(ProgramRunTest, ReportsTheExitStatusAndKeepsTheStreamsApart) {
  // 255 is the largest status that a POSIX parent gets back whole, as only the low eight bits are
  // kept.
  for (int status : {0, 3, 255}) {
    const ProgramRun run =
        RunProgram(PROBE_PATH, {}, dir_, {"ZUMEK_PROBE_STATUS=" + std::to_string(status)});
    EXPECT_EQ(run.status, status);
    EXPECT_EQ(run.err, "to stderr\n");  // "\n" line ends on every platform
    EXPECT_EQ(run.out.rfind("args=0\n", 0), 0u) << run.out;
  }
}

TEST_F(ProgramRunTest, ProcessIdsTellProcessesApart) {
  EXPECT_EQ(CurrentProcessId(), CurrentProcessId());
  const ProgramRun first = RunProgram(PROBE_PATH, {}, dir_);
  const ProgramRun second = RunProgram(PROBE_PATH, {}, dir_);
  EXPECT_NE(Field(first.out, "pid"), std::to_string(CurrentProcessId()));
  // Also fails if the probe printed no pid at all, since both sides would then be the same
  // "(missing pid)" text.
  EXPECT_NE(Field(first.out, "pid"), Field(second.out, "pid"));
}

}  // namespace
}  // namespace common
