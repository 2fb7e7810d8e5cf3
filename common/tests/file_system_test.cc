/*
 * Checks writing, renaming, listing and size-limited reading against real files in a scratch
 * directory, and the fault-injecting file system against the same write path. WriteFile runs
 * create, append, flush and close in that order and stops at the first failure, so both kinds of
 * file system go through identical steps. Put and Get use plain streams, which keeps the expected
 * content independent of the code under test.
 */
#include "common/file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/process_id.h"
#include "common/testing/faulty_file_system.h"

namespace common {
namespace {

namespace fs = std::filesystem;

class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together keep test processes running side by side on one
    // machine out of each other's directories.
    dir_ = fs::temp_directory_path() /
           ("file_system_test_" + std::to_string(CurrentProcessId()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "sub");
  }
  void TearDown() override {
    // The overload with an error code does not throw for a file system error, so a failed cleanup
    // does not fail the test.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  void Put(const fs::path& path, const std::string& content) const {
    // The temporary stream closes at the end of the statement, so the content is written before
    // the caller goes on.
    std::ofstream(path, std::ios::binary) << content;
  }
  static std::string Get(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Creates `path` as `mode` says and writes `content`: the status of the
  // first step that failed.
  static Status WriteFile(FileSystem& files, const fs::path& path, CreateMode mode, const std::string& content) {
    std::unique_ptr<WritableFile> file;
    Status status = files.NewWritableFile(path, mode, fs::perms(0644), &file);
    if (!status.ok()) return status;
    status = file->Append(content.data(), content.size());
    if (!status.ok()) return status;
    status = file->Flush();
    if (!status.ok()) return status;
    return file->Close();
  }

  fs::path dir_;
};

TEST_F(FileSystemTest, TruncateReplacesContentAndCreateNewRefusesAnythingThere) {
  FileSystem& files = FileSystem::Default();
  const fs::path path = dir_ / "out.txt";
  Put(path, "an older and longer content\n");
  // The length is passed because the text holds a zero byte: built from the literal alone, the
  // string would end after "a" and be 1 byte instead of 5.
  ASSERT_TRUE(WriteFile(files, path, CreateMode::kTruncate, std::string("a\0b\r\n", 5)).ok());
  EXPECT_EQ(Get(path), std::string("a\0b\r\n", 5)) << "bytes pass unchanged, the old tail is gone";

  EXPECT_FALSE(WriteFile(files, path, CreateMode::kCreateNew, "x").ok());
  EXPECT_EQ(Get(path), std::string("a\0b\r\n", 5)) << "an existing file is never opened by kCreateNew";
  EXPECT_FALSE(WriteFile(files, dir_ / "sub", CreateMode::kTruncate, "x").ok());
  EXPECT_FALSE(WriteFile(files, dir_ / "missing" / "f", CreateMode::kTruncate, "x").ok());

  const fs::path fresh = dir_ / "fresh.txt";
  ASSERT_TRUE(WriteFile(files, fresh, CreateMode::kCreateNew, "new").ok());
  EXPECT_EQ(Get(fresh), "new");
}

#if !defined(_WIN32)
TEST_F(FileSystemTest, NewFileGetsThePermissionBitsAsked) {
  const fs::path path = dir_ / "private";
  std::unique_ptr<WritableFile> file;
  ASSERT_TRUE(FileSystem::Default().NewWritableFile(path, CreateMode::kTruncate, fs::perms(0600), &file).ok());
  ASSERT_TRUE(file->Close().ok());
  // A usual umask clears only group and other bits, so 0600 comes through unchanged.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms(0600));
}
#endif

TEST_F(FileSystemTest, RenameReplacesTheTargetAndListingAndExistenceSeeIt) {
  FileSystem& files = FileSystem::Default();
  Put(dir_ / "a.tmp", "new");
  Put(dir_ / "a", "old");
  ASSERT_TRUE(files.Rename(dir_ / "a.tmp", dir_ / "a").ok());
  EXPECT_EQ(Get(dir_ / "a"), "new");
  EXPECT_FALSE(files.Exists(dir_ / "a.tmp"));
  EXPECT_TRUE(files.Exists(dir_ / "a"));
  EXPECT_TRUE(files.Exists(dir_ / "sub"));
  EXPECT_FALSE(files.Rename(dir_ / "absent", dir_ / "b").ok());

  std::vector<fs::path> names;
  ASSERT_TRUE(files.ListDirectory(dir_, &names).ok());
  // The order of the listing is not relied on, and its entries are bare names, not paths under
  // dir_. The rename has already taken a.tmp away.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<fs::path>{"a", "sub"}));
  EXPECT_FALSE(files.ListDirectory(dir_ / "absent", &names).ok());
}

TEST_F(FileSystemTest, BoundedReadTakesFilesUpToTheLimitOnly) {
  using Outcome = BoundedFile::Outcome;
  struct Case {
    std::string content;
    Outcome outcome;
  };
  const Case cases[] = {
      {"", Outcome::kRead},
      {"3306\n", Outcome::kRead},
      {std::string(8, 'x'), Outcome::kRead},  // exactly the limit
      {std::string(9, 'x'), Outcome::kTooLarge},
      {std::string(100000, 'x'), Outcome::kTooLarge},
  };
  for (const Case& c : cases) {
    Put(dir_ / "port", c.content);
    const BoundedFile read = ReadBoundedFile(FileSystem::Default(), dir_ / "port", 8);
    EXPECT_EQ(read.outcome, c.outcome) << c.content.size() << " bytes";
    // A file over the limit yields no part of its content, so a caller cannot take the first 8
    // bytes for the whole.
    EXPECT_EQ(read.content, c.outcome == Outcome::kRead ? c.content : "");
  }
  const BoundedFile missing = ReadBoundedFile(FileSystem::Default(), dir_ / "absent", 8);
  EXPECT_EQ(missing.outcome, Outcome::kOpenFailed);
  EXPECT_FALSE(missing.reason.empty());
}

TEST_F(FileSystemTest, FaultyFileSystemFailsOnlyThePlannedStepOfTheNamedFile) {
  using testing::FileStep;
  struct Case {
    FileStep step;
    bool created;  // the step comes after the file was created
  };
  const Case cases[] = {
      {FileStep::kCreate, false}, {FileStep::kWrite, true}, {FileStep::kFlush, true},
      {FileStep::kClose, true},   {FileStep::kRename, true},
  };
  for (const Case& c : cases) {
    testing::FaultyFileSystem files;
    files.Fail(c.step, "target.tmp", "planned failure");
    const fs::path path = dir_ / "target.tmp";
    Status status = WriteFile(files, path, CreateMode::kTruncate, "text");
    // Only the kRename case gets this far with a good status; the other four steps already failed
    // inside WriteFile, and their message is kept.
    if (status.ok()) status = files.Rename(path, dir_ / "target");
    EXPECT_EQ(status.message(), "planned failure") << static_cast<int>(c.step);
    // WriteFile does not remove what it created, so after a failed write, flush or close
    // target.tmp still exists, and a failed rename leaves the source in place.
    EXPECT_EQ(fs::exists(path), c.created) << static_cast<int>(c.step);
    EXPECT_TRUE(WriteFile(files, dir_ / "other", CreateMode::kTruncate, "text").ok())
        << "another file is not touched";
    fs::remove(path);
  }
}

}  // namespace
}  // namespace common
