/*
 * Empty and shrinking buffers are rebuilt here; room is doubled rather than fitted, so many small
 * appends copy little.
 */
#include "common/text_buffer.h"

#include <utility>

namespace common {

void TextBuffer::grow(std::size_t size) {
  // From capacity 0, a request for 600 bytes tries 256 and 512, then takes 1024.
  std::size_t capacity = capacity_ > 0 ? capacity_ * 2 : 256;
  while (capacity < size) capacity *= 2;
  std::unique_ptr<char[]> grown(new char[capacity]);
  if (size_ > 0) std::memcpy(grown.get(), bytes_.get(), size_);
  bytes_ = std::move(grown);
  capacity_ = capacity;
}

void TextBuffer::ClearTo(std::size_t capacity) {
  size_ = 0;
  if (capacity_ <= capacity) return;
  bytes_.reset(capacity > 0 ? new char[capacity] : nullptr);
  capacity_ = capacity;
}

}  // namespace common
