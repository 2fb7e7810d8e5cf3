/*
 * Holds an exclusive lock on a file through LockFileEx on Windows and flock elsewhere. TryLock
 * first drops any lock the object has, then opens or creates the file, asks for the lock without
 * waiting and stores the handle or descriptor only once it is granted. That stored value is the
 * whole state, with nullptr or -1 meaning nothing is held. Closing it gives the lock up, so the
 * destructor and move assignment both go through release.
 */
#include "common/file_lock.h"

#include <utility>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <system_error>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#include "common/utf8_path.h"

namespace common {

FileLock::~FileLock() { release(); }

#if defined(_WIN32)

FileLock::FileLock(FileLock&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  // Without this test a self-move would close the handle and lose the lock.
  if (this != &other) {
    release();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

void FileLock::release() {
  // The member is emptied as the handle is taken out, so a second release does nothing.
  if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(std::exchange(handle_, nullptr)));
}

FileLock::Result FileLock::TryLock(const std::filesystem::path& path, std::string* error) {
  release();
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = Utf8FromPath(path) + ": " +
             std::system_category().message(static_cast<int>(GetLastError()));
    return Result::kFailed;
  }
  // Offset zero and the maximum length cover the whole file, even an empty one, since a range past
  // the end may be locked.
  OVERLAPPED whole_file{};
  if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                  MAXDWORD, &whole_file)) {
    // Read before CloseHandle, which may overwrite the thread's last error.
    const DWORD code = GetLastError();
    CloseHandle(handle);
    if (code == ERROR_LOCK_VIOLATION) return Result::kHeldElsewhere;
    *error = Utf8FromPath(path) + ": " + std::system_category().message(static_cast<int>(code));
    return Result::kFailed;
  }
  handle_ = handle;
  return Result::kLocked;
}

#else

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void FileLock::release() {
  // Descriptor 0 is valid, hence the test against -1 and not 0.
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

FileLock::Result FileLock::TryLock(const std::filesystem::path& path, std::string* error) {
  release();
  // Close-on-exec: a started program must not keep the lock alive.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = Utf8FromPath(path) + ": " + std::strerror(errno);
    return Result::kFailed;
  }
  // flock belongs to this open file: a second open, even in this process, is
  // another holder, and the lock cannot be lost by closing some other
  // descriptor of the file, as a record lock would be.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int code = errno;
    ::close(fd);
    if (code == EWOULDBLOCK) return Result::kHeldElsewhere;
    *error = Utf8FromPath(path) + ": " + std::strerror(code);
    return Result::kFailed;
  }
  fd_ = fd;
  return Result::kLocked;
}

#endif

}  // namespace common
