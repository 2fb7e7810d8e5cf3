#include "common/buffered_writer.h"

#include <utility>

namespace common {

BufferedWriter::BufferedWriter(std::unique_ptr<WritableFile> file, std::size_t buffer_size,
                               std::size_t slack)
    : file_(std::move(file)),
      buffer_(new char[buffer_size]),
      capacity_(buffer_size),
      write_limit_(buffer_size > slack ? buffer_size - slack : 0) {}

void BufferedWriter::grow(std::size_t size) {
  std::size_t capacity = capacity_ * 2;
  while (capacity < size) capacity *= 2;
  std::unique_ptr<char[]> grown(new char[capacity]);
  std::memcpy(grown.get(), buffer_.get(), used_);
  buffer_ = std::move(grown);
  capacity_ = capacity;
}

Status BufferedWriter::Write() {
  const std::size_t used = used_;
  used_ = 0;
  if (used == 0) return Status();
  return file_->Append(buffer_.get(), used);
}

Status BufferedWriter::Flush() {
  Status status = Write();
  if (!status.ok()) return status;
  return file_->Flush();
}

Status BufferedWriter::Close() { return file_->Close(); }

}  // namespace common
