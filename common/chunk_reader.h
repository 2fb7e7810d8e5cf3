#ifndef COMMON_CHUNK_READER_H_
#define COMMON_CHUNK_READER_H_

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_system.h"
#include "common/line_reader.h"

namespace common {

// A run of whole lines of a text file: the first `size` bytes of `bytes`. The
// vector's own size is the room the chunk has, kept from chunk to chunk, so
// a reused chunk costs no allocation.
struct LineChunk {
  std::vector<char> bytes;
  std::size_t size = 0;
};

// Reads a text file in chunks of whole lines, straight into the chunk's
// buffer, for a reader that hands each chunk to another thread, which cuts it
// into lines with ChunkLines: no line is copied on its own. Together they
// give the lines LineReader gives, with its rules, but for over-long lines,
// which ChunkLines marks for its caller to report and skip: such a line comes
// cut after its first max_line_bytes + 1 bytes, so a chunk holds at most
// chunk_bytes + max_line_bytes + 2 bytes whatever the input. Not thread-safe:
// one reader belongs to one thread.
class ChunkReader {
 public:
  static constexpr std::size_t kDefaultChunkBytes = 1 << 16;

  // Opens `path` for reading; IsOpen() tells whether that worked.
  explicit ChunkReader(const std::filesystem::path& path, std::size_t chunk_bytes = kDefaultChunkBytes,
                       std::size_t max_line_bytes = LineReader::kMaxLineBytes);

  // Reads `file` (null: not open, with `open_error` as the reason).
  ChunkReader(std::unique_ptr<SequentialFile> file, std::string open_error, std::size_t chunk_bytes,
              std::size_t max_line_bytes);

  ChunkReader(const ChunkReader&) = delete;
  ChunkReader& operator=(const ChunkReader&) = delete;

  bool IsOpen() const { return file_ != nullptr; }

  // Fills `chunk` with the next lines of the file: about chunk_bytes bytes,
  // or more for a long last line, ending with a line feed or at the end of
  // the file. Returns false, with no bytes, at the end of the file and after a
  // read error (Failed() tells them apart); a line that a read error cut
  // short is dropped, as LineReader drops it. Blocks on the file system.
  bool Next(LineChunk& chunk);

  // True when opening or reading failed; ErrorText() is the system's reason.
  bool Failed() const { return !error_text_.empty(); }
  const std::string& ErrorText() const { return error_text_; }

 private:
  // Reads more bytes behind the first `size` of `bytes`, dropping those of an
  // over-long line being skipped; adds the bytes kept to `size`.
  void readMore(char* bytes, std::size_t room, std::size_t& size);

  std::unique_ptr<SequentialFile> file_;
  std::size_t chunk_bytes_;
  std::size_t max_line_bytes_;
  // The unfinished line after the last chunk's last line feed.
  std::vector<char> carry_;
  bool skipping_ = false;  // dropping the rest of an over-long line
  bool at_end_ = false;    // no more bytes will come from the file
  std::string error_text_;
};

// The lines of a chunk in file order, with LineReader's rules: without their
// line feed and a carriage return just before it (or at the end of a last
// line without one). The chunk must stay as it is while its lines are used.
class ChunkLines {
 public:
  ChunkLines(const LineChunk& chunk, std::size_t max_line_bytes = LineReader::kMaxLineBytes)
      : p_(chunk.bytes.data()), end_(chunk.bytes.data() + chunk.size), max_line_bytes_(max_line_bytes) {}

  // Sets `*line` to the next line and returns true; false after the last.
  // `*overlong` tells whether the line has more than the line limit's bytes
  // before its terminator: its caller skips and reports it, as LineReader
  // would have.
  bool Next(std::string_view* line, bool* overlong) {
    if (p_ == end_) return false;
    const auto* feed = static_cast<const char*>(std::memchr(p_, '\n', static_cast<std::size_t>(end_ - p_)));
    const char* const line_end = feed != nullptr ? feed : end_;
    std::size_t length = static_cast<std::size_t>(line_end - p_);
    *overlong = length > max_line_bytes_;
    if (length > 0 && p_[length - 1] == '\r') --length;
    *line = std::string_view(p_, length);
    p_ = feed != nullptr ? feed + 1 : end_;
    return true;
  }

 private:
  const char* p_;
  const char* end_;
  std::size_t max_line_bytes_;
};

}  // namespace common

#endif  // COMMON_CHUNK_READER_H_
