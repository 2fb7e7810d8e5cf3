#ifndef COMMON_TESTING_FAULTY_FILE_SYSTEM_H_
#define COMMON_TESTING_FAULTY_FILE_SYSTEM_H_

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/file_system.h"

namespace common::testing {

// The steps of writing a file that a test can make fail.
enum class FileStep { kCreate, kWrite, kFlush, kClose, kRename };

// The operating system's files, except that the steps a test names fail with
// the error text it gives: the way tests show what a program prints and
// returns when a disk fills or a rename is refused, in-process on every
// platform. Test support only. Plan the faults before the files are used;
// using the file system is then thread-safe.
class FaultyFileSystem : public FileSystem {
 public:
  // Makes `step` fail on every file whose name (the last component of its
  // path; for a rename, of the file renamed) is `file_name`, with `error` as
  // the system's text.
  void Fail(FileStep step, std::string file_name, std::string error);

  // The error planned for `step` on `path`, or nullptr when none is; valid
  // while no fault is added.
  const std::string* PlannedError(FileStep step, const std::filesystem::path& path) const;

  Status NewWritableFile(const std::filesystem::path& path, CreateMode mode,
                         std::filesystem::perms permissions,
                         std::unique_ptr<WritableFile>* file) override;
  Status NewSequentialFile(const std::filesystem::path& path,
                           std::unique_ptr<SequentialFile>* file) override;
  Status Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  Status ListDirectory(const std::filesystem::path& directory,
                       std::vector<std::filesystem::path>* names) override;
  bool Exists(const std::filesystem::path& path) override;

 private:
  struct Fault {
    FileStep step;
    std::string file_name;
    std::string error;
  };

  mutable std::mutex mu_;
  std::vector<Fault> faults_;
};

}  // namespace common::testing

#endif  // COMMON_TESTING_FAULTY_FILE_SYSTEM_H_
