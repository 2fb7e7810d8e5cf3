#ifndef CALC_ZWO_ZWOREADER_LINE_SET_H_
#define CALC_ZWO_ZWOREADER_LINE_SET_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace zwo {

// Up to `lines` (default kLines) consecutive lines of a flat file, copied
// into one buffer so that a set costs no allocation per line. A set belongs
// to one thread at a time.
class LineSet {
 public:
  static constexpr std::size_t kLines = 25;

  explicit LineSet(std::size_t lines = kLines) : lines_(lines) {
    bytes_.reserve(kInitialBytesPerLine * lines);
    ends_.reserve(lines);
  }

  void Append(std::string_view line) {
    bytes_.append(line);
    ends_.push_back(bytes_.size());
  }

  std::size_t Size() const { return ends_.size(); }
  bool Full() const { return ends_.size() >= lines_; }
  // The bytes of the lines held.
  std::size_t Bytes() const { return bytes_.size(); }
  // The bytes the set can hold without growing.
  std::size_t ByteCapacity() const { return bytes_.capacity(); }
  // Empties the set for reuse, keeping its buffers.
  void Clear() {
    bytes_.clear();
    ends_.clear();
  }

  std::string_view Line(std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(bytes_).substr(begin, ends_[i] - begin);
  }

 private:
  // Room for a typical worker output line.
  static constexpr std::size_t kInitialBytesPerLine = 164;

  std::size_t lines_;
  std::string bytes_;
  std::vector<std::size_t> ends_;
};

// The tabs among the eight bytes at `p`: the high bit of each tab's byte,
// exactly (no carry crosses a byte), the first tab lowest. Little-endian
// machines only.
inline std::uint64_t TabBits(const char* p) {
  constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
  constexpr std::uint64_t kTabs = 0x0101010101010101ULL * '\t';
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  word ^= kTabs;  // a tab byte becomes zero
  return ~(((word & kLow7) + kLow7) | word | kLow7);
}

// The first tab in [p, end), or end. Eight bytes at a time: fields are short,
// so a library search per field costs more in calls than it saves.
inline const char* FindTab(const char* p, const char* const end) {
  if constexpr (std::endian::native == std::endian::little) {
    for (; end - p >= 8; p += 8) {
      const std::uint64_t tabs = TabBits(p);
      if (tabs != 0) return p + std::countr_zero(tabs) / 8;
    }
  }
  while (p != end && *p != '\t') ++p;
  return p;
}

// Cuts `line` at tabs into at most `count` leading fields, the last of which
// ends at the next tab or the end of the line. Returns the number of fields
// stored: `count` when the line has at least that many fields. Each eight
// bytes of the line are looked at once, whatever the fields' lengths: the
// tabs among them come out as one mask.
inline std::size_t SplitLeadingFields(std::string_view line, std::string_view* fields, std::size_t count) {
  if (count == 0) return 0;
  const char* p = line.data();
  const char* const end = p + line.size();
  const char* start = p;
  std::size_t found = 0;
  auto endField = [&](const char* tab) {
    fields[found++] = std::string_view(start, static_cast<std::size_t>(tab - start));
    start = tab + 1;
    return found == count;
  };
  if constexpr (std::endian::native == std::endian::little) {
    for (; end - p >= 8; p += 8) {
      for (std::uint64_t tabs = TabBits(p); tabs != 0; tabs &= tabs - 1) {
        if (endField(p + std::countr_zero(tabs) / 8)) return found;
      }
    }
  }
  for (; p != end; ++p) {
    if (*p == '\t' && endField(p)) return found;
  }
  fields[found++] = std::string_view(start, static_cast<std::size_t>(end - start));
  return found;
}

}  // namespace zwo

#endif  // CALC_ZWO_ZWOREADER_LINE_SET_H_
