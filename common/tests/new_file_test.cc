/*
 * Checks that CreateNewFile makes an empty regular file where nothing exists, and returns false,
 * leaving the disk as it was, where a file or directory is in the way or the parent is missing.
 * The tests work in a temporary directory named after the process id, rebuilt before each test and
 * removed after it.
 */
#include "common/new_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/process_id.h"
#include "common/testing/program_run.h"

namespace common {
namespace {

namespace fs = std::filesystem;

class NewFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("new-file-test-" + std::to_string(CurrentProcessId()));
    // An interrupted run may have left a directory under a reused process id; an old probe.txt in
    // it would make the first CreateNewFile fail.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "a directory");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  fs::path dir_;
};

TEST_F(NewFileTest, CreatesAnEmptyFileOnlyWhereNothingExists) {
  const fs::path file = dir_ / "probe.txt";
  ASSERT_TRUE(CreateNewFile(file));
  EXPECT_TRUE(fs::is_regular_file(file));
  EXPECT_EQ(fs::file_size(file), 0u);
  EXPECT_FALSE(CreateNewFile(file));  // now it exists

  const fs::path kept = dir_ / "kept.txt";
  std::ofstream(kept, std::ios::binary) << "keep me";
  EXPECT_FALSE(CreateNewFile(kept));
  EXPECT_EQ(ReadFile(kept), "keep me");
}

TEST_F(NewFileTest, FailsWhereNoFileCanBeCreated) {
  EXPECT_FALSE(CreateNewFile(dir_ / "a directory"));
  EXPECT_FALSE(CreateNewFile(dir_ / "missing" / "probe.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

}  // namespace
}  // namespace common
