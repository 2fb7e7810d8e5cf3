#ifndef COMMON_LINE_READER_H_
#define COMMON_LINE_READER_H_

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// Reads a text file line by line through one large buffer, without a heap
// allocation per line. A line ends at a line feed; a carriage return directly
// before it belongs to the terminator. A last line without a line feed is
// returned like any other (a trailing carriage return is dropped from it too).
// Lines may be longer than the buffer: the buffer grows to hold the longest.
// Not thread-safe: one reader belongs to one thread.
class LineReader {
 public:
  static constexpr std::size_t kDefaultBufferSize = 1 << 20;

  // Opens `path` for reading; IsOpen() tells whether that worked.
  explicit LineReader(const std::filesystem::path& path,
                      std::size_t buffer_size = kDefaultBufferSize);
  ~LineReader();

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

 private:
  // Reads more bytes behind the unfinished line at `start_`, moving it to the
  // front and growing the buffer when it fills the buffer. Returns false when
  // nothing more could be read.
  bool refill();

  std::FILE* file_ = nullptr;
  std::vector<char> buffer_;
  std::size_t start_ = 0;    // first byte of the next line
  std::size_t scanned_ = 0;  // bytes from start_ on known to hold no line feed
  std::size_t end_ = 0;      // end of the bytes read so far
  bool at_end_ = false;      // no more bytes will come from the file
  std::string error_text_;
};

}  // namespace common

#endif  // COMMON_LINE_READER_H_
