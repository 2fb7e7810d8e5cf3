// The generator's temporary files over a file system that fails one step of
// writing: the run ends with status 2 and the line that names the step and the
// file, before the file is handed to a bulk load.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "common/testing/faulty_file_system.h"
#include "common/testing/program_run.h"
#include "generators/ratewright/run_sink.h"
#include "generators/sqlutility/tempfiles/temp_files.h"
#include "generators/sqlutility/writeoutput/writeoutput.h"

namespace {

using common::testing::FileStep;

// In the test's working directory, where a death test's child, which starts
// afresh, finds it too; a plain name reads the same in every platform's text.
constexpr char kFile[] = "ratewright_fault_file";

// The program's side for the run without a fault: counts the loads queued.
class QueueCountingSink : public ratewright::RunSink {
 public:
  void StatementQueued() override { ++queued; }
  int queued = 0;
};

// Writes one row to a temporary file and hands it over.
void WriteOneRow(common::FileSystem& files, sqlutility::Sink& sink) {
  sqlutility::SqlWriters loads(sink, 4);
  sqlutility::TempFileWriter writer({.next_path = [] { return std::filesystem::path(kFile); },
                                     .table_name = "t",
                                     .column_names = "a, b",
                                     .files = &files},
                                    loads);
  char* line = writer.Line();
  std::memcpy(line, "1\t2\n", 4);
  writer.EndLine(line + 4);
  writer.Finish();
}

TEST(TempFileFaultsDeathTest, EachFailingStepEndsTheRunBeforeTheLoad) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    FileStep step;
    std::string error;  // standard error: the failure, then the panic line
  };
  const std::string kPanic = "ERROR in Lumo generator, causing a panic: ";
  const std::string kWrite = "write temporary file ratewright_fault_file: planned failure";
  const std::string kFlush = "flush temporary file ratewright_fault_file: planned failure";
  const std::string kClose = "close temporary file ratewright_fault_file: planned failure";
  const Case cases[] = {
      {FileStep::kCreate, "panic: open ratewright_fault_file: planned failure\n"},
      {FileStep::kWrite, kPanic + kWrite + "\npanic: " + kWrite + "\n"},
      {FileStep::kFlush, kPanic + kFlush + "\npanic: " + kFlush + "\n"},
      {FileStep::kClose, kPanic + kClose + "\npanic: " + kClose + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    common::testing::FaultyFileSystem files;
    files.Fail(c.step, kFile, "planned failure");
    ratewright::RunSink sink;
    EXPECT_EXIT(WriteOneRow(files, sink), ::testing::ExitedWithCode(2), "^" + c.error + "$");
  }
  // Without a fault the file holds the row and its load is queued.
  common::testing::FaultyFileSystem files;
  QueueCountingSink sink;
  WriteOneRow(files, sink);
  EXPECT_EQ(sink.queued, 1);
  EXPECT_EQ(common::ReadFile(kFile), "1\t2\n");
  std::filesystem::remove(kFile);
}

}  // namespace
