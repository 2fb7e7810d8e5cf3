// What tallier leaves in its working directory when it is not run the way
// ZUMEK runs it: started with arguments, or stopped in the middle of writing.
// A user's previous outputs must survive both.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "calc/tests/run_fixture.h"
#include "common/testing/program_run.h"
#include "common/utf8_path.h"
#include "common/version.h"

#if !defined(_WIN32)
#include <csignal>
#endif

namespace tallier_testing {
namespace {

namespace fs = std::filesystem;

const char* const kOutputs[] = {"newzumekworkeroutput", "newzumekworkeroutput_detail",
                                "newbaserateoutput", "newzumekworkeractivityoutput"};

std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// Every file of the directory with its content and modification time.
std::map<std::string, std::pair<std::string, fs::file_time_type>> Snapshot(const fs::path& dir) {
  std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    files[entry.path().filename().string()] = {common::ReadFile(entry.path()), entry.last_write_time()};
  }
  return files;
}

// A working directory ready for a run, with the outputs of an earlier one.
void WriteRunnableDirectory(const WorkDir& dir, int workerLines) {
  dir.Write("extconstants", "26\t26161\t261610\t0\t2020\t7\n");
  dir.Write("extmodules", "outputfulldetail\n");
  dir.Write("extfuelformulation",
            "1001\t10\t9\t30\t10\t0\t0\t0\t25\t12\t0.6\t50\t85\t3.5\t0\t0\t0\t200\t320\n"
            "1002\t10\t9\t30\t10\t0\t0\t0\t25\t12\t0.6\t50\t85\t3.5\t0\t0\t0\t200\t320\n");
  dir.Write("extfuelsupply", "26161\t2020\t7\t1\t10\t1001\t0.75\n26161\t2020\t7\t1\t10\t1002\t0.25\n");
  std::string worker;
  for (int i = 0; i < workerLines; ++i) {
    worker += "1\t1\t2020\t7\t5\t8\t26\t26161\t261610\t" + std::to_string(i) +
              "\t87\t1\t21\t30\t1\t2015\t4\t\\N\t0\t0\t0\t0.125\t0.25\n";
  }
  dir.Write("zumekworkeroutput", worker);
  for (const char* output : kOutputs) dir.Write(output, std::string("previous ") + output + "\n");
}

// A user folder such as C:\Users\Zoë: the run reads its inputs and puts its
// outputs there, and -h names the folder. Each of the 3 worker lines makes
// one detail line per formulation of the supply (1001 and 1002).
TEST(TallierFilesTest, RunsInAWorkingDirectoryWithANonAsciiName) {
  const std::string folder = "Zo\xC3\xAB \xC3\xBC";  // "Zoë ü"
  WorkDir dir(TestName() + " " + folder);
  WriteRunnableDirectory(dir, 3);
  const RunResult run = dir.Run();
  ASSERT_EQ(run.status, 0) << run.console;
  EXPECT_NE(run.console.find("Wrote 6 lines to the detail output file."), std::string::npos)
      << run.console;
  EXPECT_EQ(dir.Lines("newzumekworkeroutput_detail").size(), 6u);
  for (const char* output : kOutputs) {
    EXPECT_NE(dir.Read(output), std::string("previous ") + output + "\n") << output;
    EXPECT_FALSE(dir.Exists(std::string(output) + ".tmp")) << output;
  }
  EXPECT_TRUE(dir.Exists("tallier.lock"));

  const common::ProgramRun about = common::RunProgram(TALLIER_PATH, {"-h"}, dir.Path());
  EXPECT_EQ(about.status, 0);
  EXPECT_NE(about.out.find(common::Utf8FromPath(dir.Path().filename())), std::string::npos)
      << about.out;
}

TEST(TallierFilesTest, ArgumentsShowWhatItIsAndTouchNoFile) {
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"-h"}, 0},       {{"-help"}, 0},           {{"--help"}, 0},    {{"-version"}, 0},
      {{"--version"}, 0}, {{"-h", "extra"}, 2},     {{"extmodules"}, 2}, {{"-verbose"}, 2},
      {{""}, 2},         {{"--", "-version"}, 2},
      // Echoed as UTF-8 whatever the Windows code page: "Zoë ü".
      {{"Zo\xC3\xAB \xC3\xBC"}, 2},
  };
  WorkDir dir(TestName());
  WriteRunnableDirectory(dir, 3);
  const auto before = Snapshot(dir.Path());
  const std::string about = std::string("tallier ") + common::VersionText() + ": the ZUMEK calculator.";
  for (const auto& c : cases) {
    const std::string name = c.args[0];
    const common::ProgramRun run = common::RunProgram(TALLIER_PATH, c.args, dir.Path());
    EXPECT_EQ(run.status, c.status) << name;
    if (c.status == 0) {
      EXPECT_EQ(run.out.rfind(about, 0), 0u) << name << run.out;
      EXPECT_EQ(run.err, "") << name;
    } else {
      EXPECT_EQ(run.out, "") << name;
      EXPECT_EQ(run.err.rfind("tallier takes no arguments; it was given \"" + name + "\"", 0), 0u)
          << name << run.err;
      EXPECT_NE(run.err.find(about), std::string::npos) << name << run.err;
    }
    const std::string text = run.out + run.err;
    EXPECT_NE(text.find(dir.Path().string()), std::string::npos) << name << text;
    for (const char* output : kOutputs) EXPECT_NE(text.find(output), std::string::npos) << output;
    EXPECT_EQ(Snapshot(dir.Path()), before) << name;
  }
  EXPECT_FALSE(dir.Exists("tallier.lock"));
}

#if !defined(_WIN32)
// Stopped while the detail output is being written, a run leaves the earlier
// outputs as they were, or none when there were none: never a cut-off file
// under an output's name.
TEST(TallierFilesTest, KilledWhileWritingLeavesThePreviousOutputs) {
  constexpr int kWorkerLines = 300000;  // a detail output far beyond one 4 MiB chunk
  for (const int signal : {SIGTERM, SIGKILL}) {
    for (const bool previous : {true, false}) {
      const std::string what = std::string(signal == SIGTERM ? "SIGTERM" : "SIGKILL") +
                               (previous ? " over earlier outputs" : " in a new directory");
      WorkDir dir(TestName() + std::to_string(signal) + (previous ? "p" : "n"));
      WriteRunnableDirectory(dir, kWorkerLines);
      if (!previous) {
        for (const char* output : kOutputs) fs::remove(dir.Path() / output);
      }
      common::BackgroundProgram run(TALLIER_PATH, {}, dir.Path());
      const fs::path partial = dir.Path() / "newzumekworkeroutput_detail.tmp";
      std::error_code missing;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (fs::file_size(partial, missing) == 0 || missing) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << what;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      run.Signal(signal);
      const common::ProgramRun result = run.Wait();
      ASSERT_EQ(result.status, 128 + signal) << what << ": the run ended before the signal\n"
                                             << result.out;
      for (const char* output : kOutputs) {
        if (previous) {
          EXPECT_EQ(dir.Read(output), std::string("previous ") + output + "\n") << what;
        } else {
          EXPECT_FALSE(dir.Exists(output)) << what << " " << output;
        }
      }
    }
  }
}
#endif

}  // namespace
}  // namespace tallier_testing
