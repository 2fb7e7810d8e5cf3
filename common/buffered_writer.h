#ifndef COMMON_BUFFERED_WRITER_H_
#define COMMON_BUFFERED_WRITER_H_

#include <cstddef>
#include <memory>
#include <string_view>

#include "common/file_system.h"
#include "common/status.h"
#include "common/text_buffer.h"

namespace common {

// Assembles text in a large in-memory buffer and hands it to a WritableFile
// in chunks of about the buffer's size, so that a file gets few large writes
// however short its lines. Callers write in place: Reserve room, write there,
// Commit the end. Every failure of the file is returned with the system's
// error text; what to print and whether to stop is the caller's decision.
// Not thread-safe: one thread owns the writer at a time.
class BufferedWriter {
 public:
  static constexpr std::size_t kDefaultBufferSize = 4194304;
  // Room kept free below the buffer's end by WriteIfFull, enough for the
  // longest line a caller reserves without growing the buffer.
  static constexpr std::size_t kDefaultSlack = 2048;
  static constexpr std::size_t kDirectShare = 64;

  explicit BufferedWriter(std::unique_ptr<WritableFile> file,
                          std::size_t buffer_size = kDefaultBufferSize,
                          std::size_t slack = kDefaultSlack);

  BufferedWriter(const BufferedWriter&) = delete;
  BufferedWriter& operator=(const BufferedWriter&) = delete;

  // Returns room for at least `size` more bytes (the buffer grows when
  // needed); write there, then Commit the end of what was written.
  char* Reserve(std::size_t size) { return buffer_.Reserve(size); }
  void Commit(const char* end) { buffer_.Commit(end); }
  void Append(std::string_view text) { buffer_.Append(text); }

  // Writes the buffered bytes to the file once fewer than `slack` bytes of
  // the buffer are left.
  Status WriteIfFull() { return buffer_.Size() < write_limit_ ? Status() : Write(); }

  // Adds `text` without growing the buffer: when it does not fit, the
  // buffered bytes are written first, and a text of at least 1/kDirectShare
  // of the buffer (64 KiB of the default) goes to the file as it is,
  // uncopied: a write that large costs no more than copying it. Then as
  // WriteIfFull. For text assembled elsewhere in pieces of any size.
  Status WriteText(std::string_view text);

  // Writes the buffered bytes to the file; the buffer is empty afterwards,
  // also on failure.
  Status Write();
  // Writes the buffered bytes, then flushes the file.
  Status Flush();
  // Closes the file, dropping what was not written: call Flush first. Call
  // once; afterwards the writer may only be destroyed.
  Status Close();

 private:
  std::unique_ptr<WritableFile> file_;
  // Left uninitialised: pages of a file that gets few lines are never touched.
  TextBuffer buffer_;
  std::size_t write_limit_;
};

}  // namespace common

#endif  // COMMON_BUFFERED_WRITER_H_
