// The calculator's run in this process over a file system that fails one
// step of writing one output: the run prints the line naming the step and the
// file, ends with status 1, and no previous output is replaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "calc/tallier/driver.h"
#include "common/testing/console.h"
#include "common/testing/faulty_file_system.h"

namespace {

namespace fs = std::filesystem;
using common::testing::FileStep;

const char* const kOutputs[] = {"newzumekworkeroutput", "newzumekworkeroutput_detail", "newbaserateoutput",
                                "newzumekworkeractivityoutput"};

void Put(const fs::path& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

std::string Get(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A working directory in which the run writes a line to each of the output,
// detail and activity files: one fuel formulation supplies all of county
// 26161's gasoline. Every output holds "previous\n" from an earlier run.
// Made below the test's working directory, so that a death test's child,
// which starts afresh, finds the same directory.
fs::path MakeWorkDir(const std::string& name) {
  const fs::path dir = fs::current_path() / "tallier_faults" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  Put(dir / "extmodules", "outputfulldetail\n");
  Put(dir / "extfueltype", "1\t0.75\tY\n");
  Put(dir / "extfuelsubtype", "10\t1\t1\t1\t0.87\t1\t0.1\n");
  Put(dir / "extfuelformulation", "1001\t10\t9\t30\t10\t0\t0\t0\t25\t12\t0.6\t50\t85\t3.5\t0\t0\t0\t200\t320\n");
  Put(dir / "extfuelsupply", "26161\t2020\t7\t1\t10\t1001\t1\n");
  Put(dir / "zumekworkeroutput",
      "1\t1\t2020\t7\t5\t8\t26\t26161\t261610\t0\t87\t1\t21\t30\t1\t2015\t4\t\\N\t0\t0\t0\t8\t4\n");
  Put(dir / "zumekworkeractivityoutput",
      "1\t1\t2020\t7\t5\t8\t26\t26161\t261610\t0\t21\t30\t1\t2015\t4\t\\N\t0\t0\t0\t6\t2\n");
  for (const char* output : kOutputs) Put(dir / output, "previous\n");
  return dir;
}

TEST(TallierFaultsDeathTest, EachFailingStepOfAnOutputStopsTheRunWithItsLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    FileStep step;
    const char* file;
    const char* line;  // the console line of the failure
  };
  // A failed flush reads as a failed write, as the operating system's
  // buffers reach the file only then.
  const Case cases[] = {
      {FileStep::kCreate, "newzumekworkeroutput_detail.tmp",
       "Unable to create the file newzumekworkeroutput_detail.tmp: planned failure"},
      {FileStep::kWrite, "newzumekworkeroutput_detail.tmp",
       "Unable to write the file newzumekworkeroutput_detail.tmp: planned failure"},
      {FileStep::kFlush, "newzumekworkeractivityoutput.tmp",
       "Unable to write the file newzumekworkeractivityoutput.tmp: planned failure"},
      {FileStep::kClose, "newbaserateoutput.tmp", "Unable to close the file newbaserateoutput.tmp: planned failure"},
      {FileStep::kRename, "newzumekworkeroutput.tmp", "Unable to replace the file newzumekworkeroutput: planned failure"},
      {FileStep::kRename, "newzumekworkeractivityoutput.tmp",
       "Unable to replace the file newzumekworkeractivityoutput: planned failure"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const fs::path dir = MakeWorkDir("case" + std::to_string(index++));
    common::testing::FaultyFileSystem files;
    files.Fail(c.step, c.file, "planned failure");
    EXPECT_EXIT(
        {
          common::testing::StandardOutputToStandardError();
          fs::current_path(dir);
          tallier::Run(files);
        },
        ::testing::ExitedWithCode(1), std::string("\n") + c.line + "\n");
    // The activity output is the last to take its name: a failure to rename
    // it comes after the others were replaced.
    const bool published = c.step == FileStep::kRename && std::string(c.file) == "newzumekworkeractivityoutput.tmp";
    for (const char* output : kOutputs) {
      if (published && std::string(output) != "newzumekworkeractivityoutput") continue;
      EXPECT_EQ(Get(dir / output), "previous\n") << output;
    }
  }
  fs::remove_all(fs::current_path() / "tallier_faults");
}

}  // namespace
