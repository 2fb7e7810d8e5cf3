#ifndef CALC_ZWO_BLOCK_TEXT_H_
#define CALC_ZWO_BLOCK_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "calc/zwo/blocks.h"
#include "calc/zwo/line_format.h"
#include "common/text_buffer.h"

// The output lines of blocks, formatted away from the writer: a thread at the
// end of the chain formats several blocks into one text, and the writer only
// copies finished texts into the files. A text and its formatter belong to
// one thread at a time; putting a text into a queue hands it over.
namespace zwo {

// The lines of some blocks of the emission stream, one buffer per file, and
// what they count.
struct EmissionText {
  common::TextBuffer output;
  common::TextBuffer detail;
  common::TextBuffer baseRate;
  std::int64_t blocks = 0;
  std::int64_t fuelBlocks = 0;
  std::int64_t emissions = 0;
  std::int64_t outputLines = 0;
  std::int64_t detailLines = 0;
  std::int64_t baseRateLines = 0;

  std::size_t Bytes() const { return output.Size() + detail.Size() + baseRate.Size(); }
  // Empties the text for reuse; buffers that grew past `capacity` bytes give
  // the excess back.
  void Clear(std::size_t capacity);
};

// The lines of some activity blocks and what they count.
struct ActivityText {
  common::TextBuffer lines;
  std::int64_t blocks = 0;
  std::int64_t fuelBlocks = 0;
  std::int64_t values = 0;
  std::int64_t linesCount = 0;

  std::size_t Bytes() const { return lines.Size(); }
  void Clear(std::size_t capacity);
};

// The key columns shared by the lines of one fuel block, formatted once per
// fuel block into a buffer that only grows.
class LinePrefix {
 public:
  // `write` is one of the Write*Prefix functions of line_format.h.
  template <typename Key>
  void Format(const Key& key, char* (*write)(char*, const Key&)) {
    const std::size_t room = MaxPrefixSize(key.SCC.size());
    if (buffer_.size() < room) buffer_.resize(room);
    text_ = std::string_view(buffer_.data(), static_cast<std::size_t>(write(buffer_.data(), key) - buffer_.data()));
  }

  std::string_view Text() const { return text_; }

 private:
  std::vector<char> buffer_;
  std::string_view text_;
};

// Appends the lines of a block to an EmissionText: per fuel block, in list
// order, base rate lines (one per emission) when `baseRates`, detail lines
// (one per emission) when `detail`, then the output line, or one per fuel
// subtype in fuel subtype mode, unless the fuel block came from the input
// outside that mode. Keeps per-thread scratch space; not thread-safe.
class EmissionFormatter {
 public:
  EmissionFormatter(bool detail, bool baseRates) : detail_(detail), baseRates_(baseRates) {}

  void Format(const ZWOBlock& block, EmissionText& text);

 private:
  const bool detail_;
  const bool baseRates_;
  LinePrefix prefix_;
  LinePrefix baseRatePrefix_;
};

// Appends the activity lines of a block to an ActivityText, by the same rule
// as the output lines above.
class ActivityFormatter {
 public:
  void Format(const ZWOActivityBlock& block, ActivityText& text);

 private:
  LinePrefix prefix_;
};

}  // namespace zwo

#endif  // CALC_ZWO_BLOCK_TEXT_H_
