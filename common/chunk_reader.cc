#include "common/chunk_reader.h"

#include <utility>

namespace common {

namespace {

std::unique_ptr<SequentialFile> Open(const std::filesystem::path& path, std::string* error) {
  std::unique_ptr<SequentialFile> file;
  Status status = FileSystem::Default().NewSequentialFile(path, &file);
  if (!status.ok()) *error = status.message();
  return file;
}

// The last line feed among the `size` bytes at `bytes`, or null. Lines are
// short, so the search from the end stops soon.
const char* LastFeed(const char* bytes, std::size_t size) {
  for (std::size_t i = size; i > 0; --i) {
    if (bytes[i - 1] == '\n') return bytes + (i - 1);
  }
  return nullptr;
}

}  // namespace

ChunkReader::ChunkReader(const std::filesystem::path& path, std::size_t chunk_bytes, std::size_t max_line_bytes)
    : ChunkReader(nullptr, std::string(), chunk_bytes, max_line_bytes) {
  file_ = Open(path, &error_text_);
  at_end_ = file_ == nullptr;
}

ChunkReader::ChunkReader(std::unique_ptr<SequentialFile> file, std::string open_error, std::size_t chunk_bytes,
                         std::size_t max_line_bytes)
    : file_(std::move(file)),
      chunk_bytes_(chunk_bytes < 1 ? 1 : chunk_bytes),
      max_line_bytes_(max_line_bytes),
      at_end_(file_ == nullptr),
      error_text_(std::move(open_error)) {}

void ChunkReader::readMore(char* bytes, std::size_t room, std::size_t& size) {
  std::size_t got = 0;
  const Status status = file_->Read(bytes + size, room - size, &got);
  if (!status.ok()) error_text_ = status.message();
  if (got == 0 || !status.ok()) {
    at_end_ = true;
    return;
  }
  if (skipping_) {
    char* const fresh = bytes + size;
    const auto* feed = static_cast<const char*>(std::memchr(fresh, '\n', got));
    if (feed == nullptr) return;  // all of them belong to the over-long line
    skipping_ = false;
    got -= static_cast<std::size_t>(feed + 1 - fresh);
    std::memmove(fresh, feed + 1, got);
  }
  size += got;
}

bool ChunkReader::Next(LineChunk& chunk) {
  chunk.size = 0;
  // Room for a chunk's worth of lines and a line of the limit behind them.
  const std::size_t room = chunk_bytes_ + max_line_bytes_ + 2;
  if (chunk.bytes.size() < room) chunk.bytes.resize(room);
  char* const bytes = chunk.bytes.data();
  for (;;) {
    std::size_t size = carry_.size();
    if (size > 0) std::memcpy(bytes, carry_.data(), size);
    carry_.clear();
    const char* feed = LastFeed(bytes, size);
    // Reads until the chunk has its bytes and a line feed among them, or a
    // line shows that it is over-long.
    while (!at_end_ && (feed != nullptr ? size < chunk_bytes_ : size <= max_line_bytes_)) {
      const std::size_t before = size;
      readMore(bytes, room, size);
      if (const char* fresh = LastFeed(bytes + before, size - before)) feed = fresh;
    }
    // A read error drops the line it cut short.
    const std::size_t keep = at_end_ && !Failed()            ? size
                             : feed != nullptr ? static_cast<std::size_t>(feed - bytes) + 1
                                               : 0;
    if (!at_end_) {
      // The unfinished line goes to the next chunk; an over-long one only as
      // far as shows that it is over-long, ended there, and the rest of it is
      // dropped as it comes.
      if (size - keep > max_line_bytes_) {
        carry_.assign(bytes + keep, bytes + keep + max_line_bytes_ + 1);
        carry_.push_back('\n');
        skipping_ = true;
      } else {
        carry_.assign(bytes + keep, bytes + size);
      }
    }
    if (keep > 0 || at_end_) {
      chunk.size = keep;
      return keep > 0;
    }
  }
}

}  // namespace common
