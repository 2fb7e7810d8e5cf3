#include "calc/zwo/output_file.h"

#include <cerrno>
#include <cstdlib>

namespace zwo {

namespace {

// Bytes the file writer itself buffers; the large chunks pass straight through.
constexpr std::size_t kFileWriterBuffer = 4096;

}  // namespace

OutputFile::OutputFile(std::string name)
    : name_(std::move(name)), buffer_(new char[kBufferMaxSize]), capacity_(kBufferMaxSize) {
  file_ = std::fopen(name_.c_str(), "wb");
  if (file_ == nullptr) fail("create", errno);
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
  if (used_ > 0 && std::fwrite(buffer_.get(), 1, used_, file_) != used_) fail("write", errno);
  used_ = 0;
}

void OutputFile::Finish() {
  writeBuffer();
  if (std::fflush(file_) != 0) fail("write", errno);
  std::FILE* file = file_;
  file_ = nullptr;
  if (std::fclose(file) != 0) fail("close", errno);
}

void OutputFile::fail(const char* action, int error) const {
  std::printf("Unable to %s the file %s: %s\n", action, name_.c_str(), std::strerror(error));
  std::fflush(stdout);
  // Other threads may still be running; leave without running destructors
  // under their feet.
  std::_Exit(1);
}

}  // namespace zwo
