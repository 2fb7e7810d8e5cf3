/*
 * Implements the file interfaces directly on operating system descriptors and turns each failure
 * into a Status with the system's error text. The default FileSystem opens a path and hands the
 * descriptor to a writer or reader object, which from then on owns it and closes it. Reads and
 * writes that a signal interrupts are repeated. ReadBoundedFile uses only the abstract interface,
 * so it works the same on any other FileSystem.
 */
#include "common/file_system.h"

#include <fcntl.h>

#include <cerrno>
#include <system_error>

#include "common/replace_file.h"

#if defined(_WIN32)
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

namespace common {

namespace {

namespace fs = std::filesystem;

// Zero stands for a failure that set no errno. The open, read and write paths clear errno
// beforehand, so an older error is not reported in its place.
Status SystemError(int error_number) {
  return Status::Error(error_number != 0 ? std::generic_category().message(error_number)
                                         : std::string("unknown error"));
}

// The platform's calls on a file descriptor; the only platform-specific code
// of the file layer besides common/replace_file.cc.
#if defined(_WIN32)
int OpenForWriting(const fs::path& path, CreateMode mode, fs::perms permissions) {
  // With the create flag, the exclusive flag makes the open itself fail when the path exists, so
  // no other process can slip in between a check and the creation.
  const int create = mode == CreateMode::kCreateNew ? _O_EXCL : _O_TRUNC;
  // Windows knows only whether the owner may write.
  const int bits = (permissions & fs::perms::owner_write) != fs::perms::none ? _S_IREAD | _S_IWRITE : _S_IREAD;
  // Binary mode keeps the C runtime from writing each newline as a carriage return and newline.
  return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_BINARY | create, bits);
}
int OpenForReading(const fs::path& path) { return _wopen(path.c_str(), _O_RDONLY | _O_BINARY); }
long WriteSome(int fd, const char* data, std::size_t size) {
  // _write takes an unsigned int count.
  constexpr std::size_t kMaxChunk = 1u << 30;
  return _write(fd, data, static_cast<unsigned>(size < kMaxChunk ? size : kMaxChunk));
}
long ReadSome(int fd, char* buffer, std::size_t size) {
  // The cap comes before the cast: a size of 2^32 cast alone would become 0, and the empty read
  // would look like the end of the file.
  constexpr std::size_t kMaxChunk = 1u << 30;
  return _read(fd, buffer, static_cast<unsigned>(size < kMaxChunk ? size : kMaxChunk));
}
int CloseFile(int fd) { return _close(fd); }
#else
int OpenForWriting(const fs::path& path, CreateMode mode, fs::perms permissions) {
  const int create = mode == CreateMode::kCreateNew ? O_EXCL : O_TRUNC;
  return open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | create, static_cast<mode_t>(permissions));
}
int OpenForReading(const fs::path& path) { return open(path.c_str(), O_RDONLY | O_CLOEXEC); }
long WriteSome(int fd, const char* data, std::size_t size) { return write(fd, data, size); }
long ReadSome(int fd, char* buffer, std::size_t size) { return read(fd, buffer, size); }
int CloseFile(int fd) { return close(fd); }
#endif

// Writes go straight to the operating system: the callers buffer in large
// chunks themselves, so a second buffer would only copy.
class DescriptorFile : public WritableFile {
 public:
  explicit DescriptorFile(int fd) : fd_(fd) {}
  ~DescriptorFile() override {
    // Close leaves -1 here, so a file already closed is not closed twice.
    if (fd_ >= 0) CloseFile(fd_);
  }

  // One call may take only part of the data: if 4 of 10 bytes are taken, the next round starts 4
  // bytes on with 6 left. After an error, the bytes taken earlier stay in the file. A size of zero
  // succeeds without a call.
  Status Append(const char* data, std::size_t size) override {
    while (size > 0) {
      errno = 0;
      const long wrote = WriteSome(fd_, data, size);
      if (wrote < 0 && errno == EINTR) continue;
      // A write that takes nothing without an error would loop forever.
      if (wrote <= 0) return SystemError(wrote == 0 ? ENOSPC : errno);
      data += wrote;
      size -= static_cast<std::size_t>(wrote);
    }
    return Status();
  }

  // Append keeps nothing back, so there is nothing to hand over; this does not force data onto the
  // storage device.
  Status Flush() override { return Status(); }

  Status Close() override {
    const int fd = fd_;
    // Cleared before the close, so even a failed one is not repeated by the destructor, when the
    // number might already belong to another file.
    fd_ = -1;
    if (CloseFile(fd) != 0) return SystemError(errno);
    return Status();
  }

 private:
  int fd_;
};

class DescriptorReader : public SequentialFile {
 public:
  explicit DescriptorReader(int fd) : fd_(fd) {}
  ~DescriptorReader() override { CloseFile(fd_); }

  // Makes one successful read at most, which may return fewer bytes than asked; callers that want
  // more call again.
  Status Read(char* buffer, std::size_t size, std::size_t* got) override {
    for (;;) {
      errno = 0;
      const long read = ReadSome(fd_, buffer, size);
      if (read < 0 && errno == EINTR) continue;
      if (read < 0) {
        *got = 0;
        return SystemError(errno);
      }
      *got = static_cast<std::size_t>(read);
      return Status();
    }
  }

 private:
  int fd_;
};

class OperatingSystemFiles : public FileSystem {
 public:
  Status NewWritableFile(const fs::path& path, CreateMode mode, fs::perms permissions,
                         std::unique_ptr<WritableFile>* file) override {
    errno = 0;
    const int fd = OpenForWriting(path, mode, permissions);
    // On failure `*file` is left as it was.
    if (fd < 0) return SystemError(errno);
    file->reset(new DescriptorFile(fd));
    return Status();
  }

  Status NewSequentialFile(const fs::path& path, std::unique_ptr<SequentialFile>* file) override {
    errno = 0;
    const int fd = OpenForReading(path);
    if (fd < 0) return SystemError(errno);
    file->reset(new DescriptorReader(fd));
    return Status();
  }

  Status Rename(const fs::path& from, const fs::path& to) override {
    std::string error;
    if (!ReplaceFile(from, to, &error)) return Status::Error(error);
    return Status();
  }

  Status ListDirectory(const fs::path& directory, std::vector<fs::path>* names) override {
    std::error_code ec;
    names->clear();
    // The error_code overloads report failures through `ec` instead of throwing. A failure to open
    // or to advance ends the loop, and names gathered before it stay in the list.
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
      names->push_back(it->path().filename());
    }
    if (ec) return Status::Error(ec.message());
    return Status();
  }

  bool Exists(const fs::path& path) override {
    std::error_code ec;
    return fs::status(path, ec).type() != fs::file_type::not_found;
  }
};

}  // namespace

FileSystem& FileSystem::Default() {
  // Initialized once even when threads race here, and never deleted, so code running during static
  // destruction can still use it.
  static FileSystem* const files = new OperatingSystemFiles;
  return *files;
}

BoundedFile ReadBoundedFile(FileSystem& files, const fs::path& path, std::size_t limit) {
  BoundedFile result;
  std::unique_ptr<SequentialFile> file;
  Status status = files.NewSequentialFile(path, &file);
  if (!status.ok()) {
    result.outcome = BoundedFile::Outcome::kOpenFailed;
    result.reason = status.message();
    return result;
  }
  // The extra byte tells a file of exactly `limit` bytes from a longer one. With a limit of 4, a
  // 4-byte file leaves `size` at 4 and is kept, while a 6-byte file fills all 5 bytes and is too
  // large.
  result.content.resize(limit + 1);
  std::size_t size = 0;
  for (;;) {
    std::size_t got = 0;
    status = file->Read(result.content.data() + size, result.content.size() - size, &got);
    if (!status.ok()) {
      result.outcome = BoundedFile::Outcome::kReadFailed;
      result.reason = status.message();
      // Drops the partial bytes, so that content is filled only for kRead.
      result.content.clear();
      return result;
    }
    size += got;
    // A short read is not the end; only a count of 0 or a full buffer stops the loop.
    if (got == 0 || size == result.content.size()) break;
  }
  if (size > limit) {
    result.outcome = BoundedFile::Outcome::kTooLarge;
    result.content.clear();
  } else {
    result.content.resize(size);
  }
  return result;
}

}  // namespace common
