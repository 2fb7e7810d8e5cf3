#ifndef COMMON_LINE_READER_H_
#define COMMON_LINE_READER_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_system.h"

namespace common {

// Reads a text file line by line through one large buffer, without a heap
// allocation per line. A line ends at a line feed; a carriage return directly
// before it belongs to the terminator. A last line without a line feed is
// returned like any other (a trailing carriage return is dropped from it too).
//
// Lines are bounded: a line of more than kMaxLineBytes bytes before its line
// feed is reported once, through the handler given, and skipped; the lines
// after it are read as usual. The programs' real lines are well under 1 KiB
// (the longest, a worker output line with its key columns and two numbers,
// stays under 300 bytes); 64 KiB leaves a wide margin for long names while a
// binary or endless input (a device, a file without line feeds) costs at most
// a few times that much memory instead of growing without end.
// Not thread-safe: one reader belongs to one thread.
class LineReader {
 public:
  static constexpr std::size_t kDefaultBufferSize = 1 << 20;
  static constexpr std::size_t kMaxLineBytes = 1 << 16;

  // Told of each over-long line: the file's name and the line's number,
  // counted from 1. May print; must not throw.
  using OverlongLineHandler = std::function<void(const std::filesystem::path& file, std::uint64_t line)>;

  // Prints "Skipped line <n> of <file>: ..." to standard output.
  static void PrintOverlongLine(const std::filesystem::path& file, std::uint64_t line);

  // Opens `path` for reading; IsOpen() tells whether that worked. Over-long
  // lines go to PrintOverlongLine.
  explicit LineReader(const std::filesystem::path& path,
                      std::size_t buffer_size = kDefaultBufferSize);

  // Reads `file` (null: not open, with `open_error` as the reason), naming it
  // `name` in reports; lines of more than `max_line_bytes` go to `overlong`.
  LineReader(std::unique_ptr<SequentialFile> file, std::string open_error, std::filesystem::path name,
             std::size_t buffer_size, std::size_t max_line_bytes, OverlongLineHandler overlong);

  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  bool IsOpen() const { return file_ != nullptr; }

  // Sets `*line` to the next line without its terminator and returns true; the
  // text stays valid until the next call. Returns false at the end of the file
  // and after a read error (Failed() tells them apart); every later call
  // returns false as well.
  bool Next(std::string_view* line);

  // True when opening or reading failed; ErrorText() is the system's reason.
  bool Failed() const { return !error_text_.empty(); }
  const std::string& ErrorText() const { return error_text_; }

  // Bytes the reader holds for lines: at most about twice the larger of the
  // buffer size and the line limit, whatever the input.
  std::size_t BufferBytes() const { return buffer_.size(); }

 private:
  // Reads more bytes behind the unfinished line at `start_`, moving it to the
  // front and growing the buffer when it fills the buffer. Returns false when
  // nothing more could be read.
  bool refill();
  // Counts and reports an over-long line.
  void overlong();

  std::unique_ptr<SequentialFile> file_;
  std::filesystem::path name_;
  std::size_t max_line_bytes_;
  OverlongLineHandler overlong_;
  std::vector<char> buffer_;
  std::size_t start_ = 0;    // first byte of the next line
  std::size_t scanned_ = 0;  // bytes from start_ on known to hold no line feed
  std::size_t end_ = 0;      // end of the bytes read so far
  std::uint64_t line_number_ = 0;  // lines returned or skipped so far
  bool skipping_ = false;    // inside an over-long line, already reported
  bool at_end_ = false;      // no more bytes will come from the file
  std::string error_text_;
};

}  // namespace common

#endif  // COMMON_LINE_READER_H_
