/*
 * Turns the fuel blocks of a block into lines of text and counts them along the way. For a fuel
 * block that yields lines, the formatter renders the key columns once into a LinePrefix;
 * appendLine then copies that prefix and lets a tail writer add the values that differ from line
 * to line. Lines and counters pile up in the text passed in until its Clear, so one text can take
 * several blocks.
 */
#include "calc/zwo/block_text.h"

#include <cstring>

#include "calc/zwo/line_format.h"
#include "common/prefetch.h"

namespace zwo {

namespace {

// Appends the line `prefix` + tail, where `writeTail` writes the tail.
template <typename WriteTail>
void appendLine(common::TextBuffer& text, const LinePrefix& linePrefix, WriteTail writeTail) {
  const std::string_view prefix = linePrefix.Text();
  // Room for the longest tail is reserved up front because the tail writer gets only a pointer and
  // no limit. Commit then receives the end that the writer returns.
  char* out = text.Reserve(prefix.size() + kMaxLineTail);
  std::memcpy(out, prefix.data(), prefix.size());
  text.Commit(writeTail(out + prefix.size()));
}

}  // namespace

void EmissionText::Clear(std::size_t capacity) {
  output.ClearTo(capacity);
  detail.ClearTo(capacity);
  baseRate.ClearTo(capacity);
  blocks = fuelBlocks = emissions = outputLines = detailLines = baseRateLines = 0;
}

void ActivityText::Clear(std::size_t capacity) {
  lines.ClearTo(capacity);
  blocks = fuelBlocks = values = linesCount = 0;
}

void EmissionFormatter::Format(const ZWOBlock& block, EmissionText& text) {
  const std::size_t count = block.FuelBlocks.size();
  for (std::size_t i = 0; i < count; ++i) {
    const FuelBlock& fuelBlock = block.FuelBlocks[i];
    // Each emission list lies apart from its fuel block, most likely where
    // another thread last wrote it: start fetching the next one now.
    if (i + 1 < count) common::Prefetch(block.FuelBlocks[i + 1].Emissions.data());
    const auto emissions = static_cast<std::int64_t>(fuelBlock.Emissions.size());
    text.emissions += emissions;
    // This comes before the skips below, so a fuel block that needs no output line still gets its
    // base rate lines. Their key columns come from a different function, hence the second prefix.
    if (baseRates_) {
      baseRatePrefix_.Format(fuelBlock.Key, &WriteBaseRatePrefix);
      for (const ZWOEmission& e : fuelBlock.Emissions) {
        appendLine(text.baseRate, baseRatePrefix_,
                   [&e](char* out) { return WriteValuesTail(out, e.EmissionQuant, e.EmissionRate); });
      }
      text.baseRateLines += emissions;
    }
    // With detail and base rates on, a fuel block of 3 emissions already written and without
    // subtype totals adds 3 to emissions, baseRateLines and detailLines but 0 to outputLines.
    const bool needsOutputLine = !fuelBlock.HasBeenWritten || fuelBlock.TotalsByFuelSubType;
    if (!detail_ && !needsOutputLine) continue;
    prefix_.Format(fuelBlock.Key, &WriteOutputPrefix);
    if (detail_) {
      for (const ZWOEmission& e : fuelBlock.Emissions) {
        appendLine(text.detail, prefix_, [&e](char* out) { return WriteDetailTail(out, e); });
      }
      text.detailLines += emissions;
    }
    if (!needsOutputLine) continue;
    if (fuelBlock.TotalsByFuelSubType) {
      // The map yields its subtypes in ascending order; an empty map gives no output line at all.
      for (const auto& [subType, totals] : *fuelBlock.TotalsByFuelSubType) {
        appendLine(text.output, prefix_, [&totals, subType = subType](char* out) {
          return WriteSubTypeValuesTail(out, totals.TotalEmissionQuant, totals.TotalEmissionRate, subType);
        });
      }
      text.outputLines += static_cast<std::int64_t>(fuelBlock.TotalsByFuelSubType->size());
    } else {
      appendLine(text.output, prefix_, [&fuelBlock](char* out) {
        return WriteValuesTail(out, fuelBlock.TotalEmissionQuant, fuelBlock.TotalEmissionRate);
      });
      ++text.outputLines;
    }
  }
  ++text.blocks;
  text.fuelBlocks += static_cast<std::int64_t>(block.FuelBlocks.size());
}

void ActivityFormatter::Format(const ZWOActivityBlock& block, ActivityText& text) {
  for (const ActivityFuelBlock& fuelBlock : block.ActivityFuelBlocks) {
    text.values += static_cast<std::int64_t>(fuelBlock.Activity.size());
    // The negation of needsOutputLine above. The values are counted before it, so skipped fuel
    // blocks still show in that counter.
    if (fuelBlock.HasBeenWritten && !fuelBlock.TotalsByFuelSubType) continue;
    prefix_.Format(fuelBlock.Key, &WriteActivityPrefix);
    if (fuelBlock.TotalsByFuelSubType) {
      for (const auto& [subType, totals] : *fuelBlock.TotalsByFuelSubType) {
        appendLine(text.lines, prefix_, [&totals, subType = subType](char* out) {
          return WriteSubTypeActivityTail(out, totals.TotalActivity, subType);
        });
      }
      text.linesCount += static_cast<std::int64_t>(fuelBlock.TotalsByFuelSubType->size());
    } else {
      appendLine(text.lines, prefix_,
                 [&fuelBlock](char* out) { return WriteActivityTail(out, fuelBlock.TotalActivity); });
      ++text.linesCount;
    }
  }
  ++text.blocks;
  text.fuelBlocks += static_cast<std::int64_t>(block.ActivityFuelBlocks.size());
}

}  // namespace zwo
