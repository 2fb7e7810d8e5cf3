#ifndef COMMON_FILE_LOCK_H_
#define COMMON_FILE_LOCK_H_

#include <filesystem>
#include <string>

namespace common {

// An exclusive lock on a file, shared by no other process: the way a program
// claims a directory for one run at a time. The system releases the lock when
// the holder ends, however it ends, so a lock is never left behind by a dead
// run; the file itself stays. Move-only; not thread-safe. The
// platform-specific code of the programs' file locking lives here alone.
class FileLock {
 public:
  enum class Result { kLocked, kHeldElsewhere, kFailed };

  FileLock() = default;
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Creates `path` when missing and locks it without waiting. kHeldElsewhere:
  // another holder has it (another process, or another FileLock of this one).
  // kFailed: the file cannot be created or locked; `*error` says why. A lock
  // already held by this object is released first.
  Result TryLock(const std::filesystem::path& path, std::string* error);

 private:
  void release();

#if defined(_WIN32)
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

}  // namespace common

#endif  // COMMON_FILE_LOCK_H_
