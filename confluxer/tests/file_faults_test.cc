// The files the merger writes, over a file system that fails one step: an
// unpacked archive entry ends the run with status 1 and a line naming the step
// and the file; a log that cannot be opened is refused with the same naming.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/testing/faulty_file_system.h"
#include "confluxer/tests/test_support.h"
#include "confluxer/utils/log.h"
#include "confluxer/utils/zip.h"

namespace utils {
namespace {

namespace fs = std::filesystem;
using common::testing::FileStep;
using confluxer_test::TempDir;
using confluxer_test::WriteZip;

TEST(UnzipFaultsDeathTest, FailingStepOfAnUnpackedEntryEndsTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    FileStep step;
    std::string word;  // how the console log names the step
  };
  const Case cases[] = {{FileStep::kCreate, "open"}, {FileStep::kWrite, "write"}, {FileStep::kClose, "close"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    // Below the test's working directory, where a death test's child, which
    // starts afresh and ends without cleaning up, finds the same directory.
    const fs::path dir = fs::current_path() / "unzip_faults";
    fs::remove_all(dir);
    fs::create_directories(dir);
    WriteZip(dir / "db.zip", {{"t.frm", "frame"}, {"t.MYD", "rows"}});
    common::testing::FaultyFileSystem files;
    files.Fail(c.step, "t.MYD", "planned failure");
    EXPECT_EXIT(Unzip((dir / "db.zip").string(), (dir / "db").string(), Log::Console(), false, std::nullopt, files),
                ::testing::ExitedWithCode(1), " " + c.word + " .*t.MYD: planned failure\n");
  }
  fs::remove_all(fs::current_path() / "unzip_faults");
}

TEST(LogFaultsTest, LogThatCannotBeOpenedIsRefusedNamingIt) {
  TempDir dir("log-faults");
  const fs::path saved = fs::current_path();
  fs::current_path(dir.path());
  common::testing::FaultyFileSystem files;
  files.Fail(FileStep::kCreate, "BASE_x.log", "planned failure");
  std::unique_ptr<Log> log;
  const Status refused = Log::OpenLogFile("BASE_x.log", &log, files);
  const Status opened = Log::OpenLogFile("CONCAT_y.log", &log, files);
  fs::current_path(saved);
  EXPECT_EQ(refused.message(), "open ./log/BASE_x.log: planned failure");
  EXPECT_TRUE(opened.ok()) << opened.message();
}

}  // namespace
}  // namespace utils
