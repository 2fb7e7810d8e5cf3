#include "calc/zwo/output_file.h"

#include <cerrno>
#include <cstdlib>

#include "common/replace_file.h"
#include "common/utf8_path.h"

namespace zwo {

namespace {

// Bytes the file writer itself buffers; the large chunks pass straight through.
constexpr std::size_t kFileWriterBuffer = 4096;

}  // namespace

OutputFile::OutputFile(std::string name)
    : name_(std::move(name)),
      temporaryName_(name_ + ".tmp"),
      buffer_(new char[kBufferMaxSize]),
      capacity_(kBufferMaxSize) {
  // The output itself is only replaced at the end: find out now, as creating
  // it did, whether it is something that cannot be written. Opening for update
  // neither creates nor truncates it.
  errno = 0;
  if (std::FILE* existing = common::OpenStdioFile(common::PathFromUtf8(name_), "r+b")) {
    std::fclose(existing);
  } else if (errno != ENOENT) {
    fail("create", name_, errno);
  }
  file_ = common::OpenStdioFile(common::PathFromUtf8(temporaryName_), "wb");
  if (file_ == nullptr) fail("create", temporaryName_, errno);
  std::setvbuf(file_, nullptr, _IOFBF, kFileWriterBuffer);
}

OutputFile::~OutputFile() {
  if (file_ != nullptr) std::fclose(file_);
}

void OutputFile::grow(std::size_t size) {
  std::size_t capacity = capacity_ * 2;
  while (capacity < size) capacity *= 2;
  std::unique_ptr<char[]> grown(new char[capacity]);
  std::memcpy(grown.get(), buffer_.get(), used_);
  buffer_ = std::move(grown);
  capacity_ = capacity;
}

void OutputFile::writeBuffer() {
  if (used_ > 0 && std::fwrite(buffer_.get(), 1, used_, file_) != used_) {
    fail("write", temporaryName_, errno);
  }
  used_ = 0;
}

void OutputFile::Finish() {
  writeBuffer();
  if (std::fflush(file_) != 0) fail("write", temporaryName_, errno);
  std::FILE* file = file_;
  file_ = nullptr;
  if (std::fclose(file) != 0) fail("close", temporaryName_, errno);
}

void OutputFile::Publish() {
  std::string error;
  if (!common::ReplaceFile(temporaryName_, name_, &error)) fail("replace", name_, error);
}

void OutputFile::fail(const char* action, const std::string& file, int error) const {
  fail(action, file, std::string(std::strerror(error)));
}

void OutputFile::fail(const char* action, const std::string& file, const std::string& error) const {
  std::printf("Unable to %s the file %s: %s\n", action, file.c_str(), error.c_str());
  std::fflush(stdout);
  // Other threads may still be running; leave without running destructors
  // under their feet.
  std::_Exit(1);
}

}  // namespace zwo
