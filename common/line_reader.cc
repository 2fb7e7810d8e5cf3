/*
 * Lines are handed out as views into one buffer that is filled from a SequentialFile. Next
 * searches the bytes between start_ and end_ for a line feed and, when there is none, calls
 * refill, which appends more bytes and may move or enlarge the buffer. A view from one call must
 * therefore be used up before the next call. Lines over the limit are counted and reported but not
 * returned.
 */
#include "common/line_reader.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <utility>

#include "common/utf8_path.h"

namespace common {

namespace {

std::string_view WithoutCarriageReturn(const char* begin, std::size_t length) {
  if (length > 0 && begin[length - 1] == '\r') --length;
  return std::string_view(begin, length);
}

std::unique_ptr<SequentialFile> Open(const std::filesystem::path& path, std::string* error) {
  std::unique_ptr<SequentialFile> file;
  Status status = FileSystem::Default().NewSequentialFile(path, &file);
  if (!status.ok()) *error = status.message();
  return file;
}

}  // namespace

void LineReader::PrintOverlongLine(const std::filesystem::path& file, std::uint64_t line) {
  std::printf("Skipped line %" PRIu64 " of %s: it is longer than %" PRIu64
              " bytes, which no line of a text input is; check that the file is the one meant.\n",
              line, Utf8FromPath(file).c_str(), static_cast<std::uint64_t>(kMaxLineBytes));
}

LineReader::LineReader(const std::filesystem::path& path, std::size_t buffer_size)
    : LineReader(nullptr, std::string(), path, buffer_size, kMaxLineBytes, PrintOverlongLine) {
  // The delegated constructor ran with a null file, so at_end_ has to be set again here; after a
  // failed open it stays true and keeps refill from using the null pointer.
  file_ = Open(path, &error_text_);
  at_end_ = file_ == nullptr;
}

LineReader::LineReader(std::unique_ptr<SequentialFile> file, std::string open_error,
                       std::filesystem::path name, std::size_t buffer_size, std::size_t max_line_bytes,
                       OverlongLineHandler overlong)
    : file_(std::move(file)),
      name_(std::move(name)),
      max_line_bytes_(max_line_bytes),
      overlong_(std::move(overlong)),
      buffer_(buffer_size < 16 ? 16 : buffer_size),
      at_end_(file_ == nullptr),
      error_text_(std::move(open_error)) {}

void LineReader::overlong() {
  ++line_number_;
  overlong_(name_, line_number_);
}

bool LineReader::Next(std::string_view* line) {
  for (;;) {
    const char* base = buffer_.data();
    const void* feed = std::memchr(base + start_ + scanned_, '\n', end_ - start_ - scanned_);
    if (feed != nullptr) {
      const std::size_t feed_at = static_cast<const char*>(feed) - base;
      const std::size_t length = feed_at - start_;
      const std::size_t start = start_;
      start_ = feed_at + 1;
      scanned_ = 0;
      // This feed ends a line that was counted and reported earlier, so only the flag is cleared.
      if (skipping_) {
        skipping_ = false;
        continue;
      }
      if (length > max_line_bytes_) {
        overlong();
        continue;
      }
      ++line_number_;
      *line = WithoutCarriageReturn(base + start, length);
      return true;
    }
    if (!skipping_ && end_ - start_ > max_line_bytes_) {
      overlong();
      skipping_ = true;
    }
    // The bytes of a skipped line are dropped as they come.
    if (skipping_) start_ = end_;
    // The next search starts after these bytes, so a line that arrives in many reads is scanned
    // once.
    scanned_ = end_ - start_;
    if (!refill()) {
      // After a read error the unfinished tail is dropped, since it may be only part of a line.
      if (skipping_ || start_ == end_ || Failed()) return false;
      ++line_number_;
      *line = WithoutCarriageReturn(buffer_.data() + start_, end_ - start_);
      start_ = end_;
      scanned_ = 0;
      return true;
    }
  }
}

bool LineReader::refill() {
  if (at_end_) return false;
  const std::size_t pending = end_ - start_;
  if (start_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + start_, pending);
    start_ = 0;
    end_ = pending;
  }
  // With start_ at 0 a full buffer holds a single unfinished line: 16 bytes pending in 16 make it
  // 32.
  if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
  std::size_t got = 0;
  Status status = file_->Read(buffer_.data() + end_, buffer_.size() - end_, &got);
  end_ += got;
  if (!status.ok()) error_text_ = status.message();
  if (got == 0 || !status.ok()) {
    at_end_ = true;
    return false;
  }
  return true;
}

}  // namespace common
