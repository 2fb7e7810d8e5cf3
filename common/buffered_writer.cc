/*
 * Gathers small texts in memory and passes large ones straight to the file, with Write draining
 * the buffer whenever order or room demands it.
 */
#include "common/buffered_writer.h"

#include <utility>

namespace common {

BufferedWriter::BufferedWriter(std::unique_ptr<WritableFile> file, std::size_t buffer_size,
                               std::size_t slack)
    : file_(std::move(file)), buffer_(buffer_size), write_limit_(buffer_size > slack ? buffer_size - slack : 0) {}

Status BufferedWriter::WriteText(std::string_view text) {
  if (text.empty()) return Status();
  const bool direct = text.size() >= buffer_.Capacity() / kDirectShare;
  if (direct || buffer_.Size() + text.size() > buffer_.Capacity()) {
    // Buffered bytes go out before a direct text too, or they would land behind it in the file.
    Status status = Write();
    if (!status.ok()) return status;
  }
  if (direct) return file_->Append(text.data(), text.size());
  buffer_.Append(text);
  return WriteIfFull();
}

Status BufferedWriter::Write() {
  const std::size_t used = buffer_.Size();
  // Data() is still read after this, so Clear must leave the bytes in place.
  buffer_.Clear();
  if (used == 0) return Status();
  return file_->Append(buffer_.Data(), used);
}

Status BufferedWriter::Flush() {
  Status status = Write();
  if (!status.ok()) return status;
  return file_->Flush();
}

Status BufferedWriter::Close() { return file_->Close(); }

}  // namespace common
