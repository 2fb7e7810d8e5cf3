/*
 * Checks that a lock file admits one FileLock at a time, even between objects of one process, and
 * that the lock follows a move and ends when its holder is overwritten. A second object tries the
 * same path after each step, so its result shows whether the lock is still held.
 */
#include "common/file_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

namespace common {
namespace {

class FileLockTest : public ::testing::Test {
 protected:
  FileLockTest()
      : dir_(std::filesystem::temp_directory_path() /
             ("file-lock-test-" + std::to_string(std::random_device()()))) {
    std::filesystem::create_directories(dir_);
  }
  ~FileLockTest() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path dir_;
};

TEST_F(FileLockTest, OneHolderAtATimeUntilReleased) {
  const std::filesystem::path file = dir_ / "run.lock";
  std::string error;
  FileLock first;
  ASSERT_EQ(first.TryLock(file, &error), FileLock::Result::kLocked) << error;
  EXPECT_TRUE(std::filesystem::exists(file));

  FileLock second;
  EXPECT_EQ(second.TryLock(file, &error), FileLock::Result::kHeldElsewhere);

  // The lock has to pass to moved without a gap, so second is still turned away.
  FileLock moved = std::move(first);
  EXPECT_EQ(second.TryLock(file, &error), FileLock::Result::kHeldElsewhere);

  moved = FileLock();  // releases
  EXPECT_EQ(second.TryLock(file, &error), FileLock::Result::kLocked) << error;
  // The file a released lock leaves behind does not stand in the way.
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(FileLockTest, FileThatCannotBeCreatedFailsNamingIt) {
  // The parent directory is never made, so creating the lock file has to fail.
  const std::filesystem::path file = dir_ / "no-such-dir" / "run.lock";
  std::string error;
  FileLock lock;
  EXPECT_EQ(lock.TryLock(file, &error), FileLock::Result::kFailed);
  EXPECT_NE(error.find(file.string()), std::string::npos) << error;
}

}  // namespace
}  // namespace common
