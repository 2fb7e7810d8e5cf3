#ifndef COMMON_FILE_SYSTEM_H_
#define COMMON_FILE_SYSTEM_H_

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/status.h"

namespace common {

// A file open for writing. Every failure is returned, never reported or acted
// on here: the caller decides what to print and how to end. A failed Status
// carries the system's error text alone; the caller knows the file and the
// step. Not thread-safe: one owner at a time.
class WritableFile {
 public:
  virtual ~WritableFile() = default;

  // Writes all `size` bytes at `data`. Blocks on the file system.
  virtual Status Append(const char* data, std::size_t size) = 0;
  // Hands what the file object holds to the operating system.
  virtual Status Flush() = 0;
  // Closes the file; call once, after which only destruction is allowed. A
  // file destroyed unclosed is closed without a report.
  virtual Status Close() = 0;
};

// A file open for reading from its start. Not thread-safe.
class SequentialFile {
 public:
  virtual ~SequentialFile() = default;

  // Reads up to `size` bytes into `buffer` and sets `*got` to their count,
  // which is 0 only at the end of the file. Blocks on the file system.
  virtual Status Read(char* buffer, std::size_t size, std::size_t* got) = 0;
};

enum class CreateMode {
  kTruncate,   // creates the file or empties an existing one
  kCreateNew,  // fails when anything already exists at the path
};

// The programs' access to files, as an interface so that tests can put one
// that fails a chosen step in its place (common/testing/faulty_file_system.h).
// Paths are std::filesystem::path, built by the caller; nothing here turns
// narrow text into a path. Implementations are thread-safe; the files they
// hand out are not.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The operating system's files. Never destroyed; thread-safe.
  static FileSystem& Default();

  // Opens `path` for writing as `mode` says; a file created here gets the
  // permission bits `permissions` as far as the platform and the process's
  // creation mask allow. Binary: bytes reach the file unchanged.
  virtual Status NewWritableFile(const std::filesystem::path& path, CreateMode mode,
                                 std::filesystem::perms permissions,
                                 std::unique_ptr<WritableFile>* file) = 0;

  virtual Status NewSequentialFile(const std::filesystem::path& path,
                                   std::unique_ptr<SequentialFile>* file) = 0;

  // Gives the file `from` the name `to` in one step, replacing a file of that
  // name (see common/replace_file.h). Nothing changed on failure.
  virtual Status Rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;

  // The names of the entries of `directory` (files and directories alike,
  // without "." and ".."), in no particular order.
  virtual Status ListDirectory(const std::filesystem::path& directory,
                               std::vector<std::filesystem::path>* names) = 0;

  // True when anything exists at `path`; a status query that fails for
  // another reason than absence also answers true, so that the next step on
  // the path reports the real problem.
  virtual bool Exists(const std::filesystem::path& path) = 0;
};

// What reading a file of bounded size gave.
struct BoundedFile {
  enum class Outcome { kRead, kOpenFailed, kReadFailed, kTooLarge } outcome = Outcome::kRead;
  std::string content;  // kRead: the whole file
  std::string reason;   // kOpenFailed, kReadFailed: the system's error text
};

// Reads the whole of `path` when it holds at most `limit` bytes; a longer file
// is kTooLarge after reading `limit` + 1 bytes of it, so that a huge file or a
// device never fills the memory.
BoundedFile ReadBoundedFile(FileSystem& files, const std::filesystem::path& path, std::size_t limit);

}  // namespace common

#endif  // COMMON_FILE_SYSTEM_H_
