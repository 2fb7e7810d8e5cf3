#ifndef COMMON_TEXT_BUFFER_H_
#define COMMON_TEXT_BUFFER_H_

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace common {

// A growable run of bytes that callers write in place: Reserve room, write
// there, Commit the end. Unlike a std::string, room is not filled in before
// it is written, and pages never written are never touched. Not thread-safe:
// one thread owns a buffer at a time.
class TextBuffer {
 public:
  explicit TextBuffer(std::size_t capacity = 0)
      : bytes_(capacity > 0 ? new char[capacity] : nullptr), capacity_(capacity) {}

  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  // Returns room for at least `size` more bytes, growing the buffer (and
  // moving what it holds) when needed.
  char* Reserve(std::size_t size) {
    if (size_ + size > capacity_) grow(size_ + size);
    return bytes_.get() + size_;
  }
  // `end` is the end of what was written into the room Reserve returned.
  void Commit(const char* end) { size_ = static_cast<std::size_t>(end - bytes_.get()); }

  void Append(std::string_view text) {
    if (text.empty()) return;  // an empty view may have no address to copy from
    char* out = Reserve(text.size());
    std::memcpy(out, text.data(), text.size());
    Commit(out + text.size());
  }

  std::string_view View() const { return std::string_view(bytes_.get(), size_); }
  const char* Data() const { return bytes_.get(); }
  std::size_t Size() const { return size_; }
  std::size_t Capacity() const { return capacity_; }

  // Empties the buffer, keeping its room.
  void Clear() { size_ = 0; }
  // Empties the buffer and, when it grew past `capacity`, gives the room back
  // down to `capacity`: a buffer reused for a long time keeps no more than
  // its usual need after one outsized use.
  void ClearTo(std::size_t capacity);

 private:
  void grow(std::size_t size);

  std::unique_ptr<char[]> bytes_;
  std::size_t capacity_;
  std::size_t size_ = 0;
};

}  // namespace common

#endif  // COMMON_TEXT_BUFFER_H_
