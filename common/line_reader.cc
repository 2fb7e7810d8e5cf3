#include "common/line_reader.h"

#include <cerrno>
#include <cstring>

#include "common/utf8_path.h"

namespace common {

namespace {

std::string_view WithoutCarriageReturn(const char* begin, std::size_t length) {
  if (length > 0 && begin[length - 1] == '\r') --length;
  return std::string_view(begin, length);
}

}  // namespace

LineReader::LineReader(const std::filesystem::path& path, std::size_t buffer_size)
    : buffer_(buffer_size < 16 ? 16 : buffer_size) {
  file_ = OpenStdioFile(path, "rb");
  if (file_ == nullptr) {
    error_text_ = std::strerror(errno);
    at_end_ = true;
  }
}

LineReader::~LineReader() {
  if (file_ != nullptr) std::fclose(file_);
}

bool LineReader::Next(std::string_view* line) {
  for (;;) {
    const char* base = buffer_.data();
    const void* feed = std::memchr(base + start_ + scanned_, '\n', end_ - start_ - scanned_);
    if (feed != nullptr) {
      const std::size_t feed_at = static_cast<const char*>(feed) - base;
      *line = WithoutCarriageReturn(base + start_, feed_at - start_);
      start_ = feed_at + 1;
      scanned_ = 0;
      return true;
    }
    scanned_ = end_ - start_;
    if (!refill()) {
      if (start_ == end_ || Failed()) return false;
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
  if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
  const std::size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
  end_ += got;
  if (got == 0) {
    at_end_ = true;
    if (std::ferror(file_)) error_text_ = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace common
