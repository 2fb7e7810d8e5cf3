/*
 * Passes file operations on to the default file system, except where a fault was planned for the
 * step and the file's name. Fail records the faults and PlannedError looks them up; creating and
 * renaming ask it directly, while a file opened for writing is wrapped in a FaultyFile that asks
 * it at each write, flush and close. Reading, listing and existence checks go straight through.
 */
#include "common/testing/faulty_file_system.h"

#include <utility>

namespace common::testing {

namespace {

// Wraps a real file open for writing. It keeps a reference to the file system that made it, which
// must therefore outlive it.
class FaultyFile : public WritableFile {
 public:
  FaultyFile(const FaultyFileSystem& files, std::filesystem::path path,
             std::unique_ptr<WritableFile> file)
      : files_(files), path_(std::move(path)), file_(std::move(file)) {}

  Status Append(const char* data, std::size_t size) override {
    // A planned error is returned before the real file is touched, so nothing of this block is
    // written.
    if (const std::string* error = files_.PlannedError(FileStep::kWrite, path_)) {
      return Status::Error(*error);
    }
    return file_->Append(data, size);
  }

  Status Flush() override {
    if (const std::string* error = files_.PlannedError(FileStep::kFlush, path_)) {
      return Status::Error(*error);
    }
    return file_->Flush();
  }

  Status Close() override {
    // The file is closed either way, as a real failed close leaves it.
    Status status = file_->Close();
    // The planned text takes precedence over an error from the real close.
    if (const std::string* error = files_.PlannedError(FileStep::kClose, path_)) {
      return Status::Error(*error);
    }
    return status;
  }

 private:
  const FaultyFileSystem& files_;
  const std::filesystem::path path_;
  std::unique_ptr<WritableFile> file_;
};

}  // namespace

void FaultyFileSystem::Fail(FileStep step, std::string file_name, std::string error) {
  std::lock_guard<std::mutex> lock(mu_);
  faults_.push_back(Fault{step, std::move(file_name), std::move(error)});
}

// The lock covers only the search. The pointer returned leads into faults_, where a later Fail may
// move the elements.
const std::string* FaultyFileSystem::PlannedError(FileStep step,
                                                  const std::filesystem::path& path) const {
  std::lock_guard<std::mutex> lock(mu_);
  const std::string name = path.filename().string();
  for (const Fault& fault : faults_) {
    // With two faults for the same step and name, the one added first wins.
    if (fault.step == step && fault.file_name == name) return &fault.error;
  }
  return nullptr;
}

Status FaultyFileSystem::NewWritableFile(const std::filesystem::path& path, CreateMode mode,
                                         std::filesystem::perms permissions,
                                         std::unique_ptr<WritableFile>* file) {
  // A planned failure creates nothing on disk and leaves *file as it was.
  if (const std::string* error = PlannedError(FileStep::kCreate, path)) return Status::Error(*error);
  std::unique_ptr<WritableFile> real;
  Status status = Default().NewWritableFile(path, mode, permissions, &real);
  // Only a file that was really created is wrapped; otherwise the system's own error is returned
  // and *file stays unchanged.
  if (status.ok()) file->reset(new FaultyFile(*this, path, std::move(real)));
  return status;
}

Status FaultyFileSystem::NewSequentialFile(const std::filesystem::path& path,
                                           std::unique_ptr<SequentialFile>* file) {
  return Default().NewSequentialFile(path, file);
}

Status FaultyFileSystem::Rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Only the old name is looked up. When the fault applies, nothing is renamed, so the file keeps
  // its old name and an existing target its content.
  if (const std::string* error = PlannedError(FileStep::kRename, from)) return Status::Error(*error);
  return Default().Rename(from, to);
}

Status FaultyFileSystem::ListDirectory(const std::filesystem::path& directory,
                                       std::vector<std::filesystem::path>* names) {
  return Default().ListDirectory(directory, names);
}

bool FaultyFileSystem::Exists(const std::filesystem::path& path) { return Default().Exists(path); }

}  // namespace common::testing
