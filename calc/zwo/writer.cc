#include "calc/zwo/writer.h"

#include <atomic>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "calc/globalevents/globalevents.h"
#include "calc/zwo/line_format.h"
#include "calc/zwo/modules.h"
#include "calc/zwo/output_file.h"
#include "calc/zwo/permits.h"
#include "common/detach.h"
#include "common/file_system.h"
#include "common/status.h"

namespace zwo {

namespace {

constexpr int kEndOfChainThreads = 3;

using Counter = std::atomic<std::int64_t>;

// Ends the run over a file that could not be written: its console line, then
// exit status 1. Other threads may still be running; leave without running
// destructors under their feet.
[[noreturn]] void stopRun(const common::Status& failure) {
  std::printf("%s\n", failure.message().c_str());
  std::fflush(stdout);
  std::_Exit(1);
}

void check(const common::Status& status) {
  if (!status.ok()) stopRun(status);
}

std::unique_ptr<OutputFile> createOutput(common::FileSystem& files, const std::string& name) {
  std::unique_ptr<OutputFile> file;
  check(OutputFile::Create(files, name, &file));
  return file;
}

// The files of the emission stream. Touched only by the writer thread during
// the run and by the driver after it.
struct EmissionFiles {
  EmissionFiles(common::FileSystem& files, const std::string& fileName, bool withDetail)
      : output(createOutput(files, fileName)), baseRate(createOutput(files, "newbaserateoutput")) {
    if (withDetail) detail = createOutput(files, fileName + "_detail");
  }
  std::unique_ptr<OutputFile> output;
  std::unique_ptr<OutputFile> baseRate;
  std::unique_ptr<OutputFile> detail;  // null without the detail output
};

// Never destroyed: the writer threads outlive the driver's use of them.
EmissionFiles* emissionFiles = nullptr;
OutputFile* activityFile = nullptr;

Counter zwoBlocksConsidered{0};
Counter fuelBlocksConsidered{0};
Counter emissionBlocksConsidered{0};
Counter linesWritten{0};
Counter detailLinesWritten{0};
Counter baseRateLinesWritten{0};
Counter zwoActivityBlocksConsidered{0};
Counter activityFuelBlocksConsidered{0};
Counter activityBlocksConsidered{0};
Counter activityLinesWritten{0};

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

// Appends the line `prefix` + tail, where `writeTail` writes the tail.
template <typename WriteTail>
void appendLine(OutputFile& file, const LinePrefix& linePrefix, WriteTail writeTail) {
  const std::string_view prefix = linePrefix.Text();
  char* out = file.Reserve(prefix.size() + kMaxLineTail);
  std::memcpy(out, prefix.data(), prefix.size());
  file.Commit(writeTail(out + prefix.size()));
}

// Lines appended for one block, per file.
struct LineCounts {
  std::int64_t output = 0;
  std::int64_t detail = 0;
  std::int64_t baseRate = 0;
};

// Appends the new lines of each block to the emission files.
class EmissionWriter {
 public:
  EmissionWriter(EmissionFiles& files, bool baseRates) : files_(files), baseRates_(baseRates) {}

  void Write(const ZWOBlock& block) {
    LineCounts counts;
    std::int64_t emissions = 0;
    for (const FuelBlock& fuelBlock : block.FuelBlocks) {
      emissions += static_cast<std::int64_t>(fuelBlock.Emissions.size());
      if (baseRates_) writeBaseRates(fuelBlock, counts);
      const bool needsOutputLine = !fuelBlock.HasBeenWritten || fuelBlock.TotalsByFuelSubType;
      if (!files_.detail && !needsOutputLine) continue;
      prefix_.Format(fuelBlock.Key, &WriteOutputPrefix);
      if (files_.detail) writeDetail(fuelBlock, counts);
      if (needsOutputLine) writeOutput(fuelBlock, counts);
    }
    zwoBlocksConsidered.fetch_add(1);
    fuelBlocksConsidered.fetch_add(static_cast<std::int64_t>(block.FuelBlocks.size()));
    emissionBlocksConsidered.fetch_add(emissions);
    linesWritten.fetch_add(counts.output);
    detailLinesWritten.fetch_add(counts.detail);
    baseRateLinesWritten.fetch_add(counts.baseRate);
  }

 private:
  void writeBaseRates(const FuelBlock& fuelBlock, LineCounts& counts) {
    baseRatePrefix_.Format(fuelBlock.Key, &WriteBaseRatePrefix);
    for (const ZWOEmission& e : fuelBlock.Emissions) {
      appendLine(*files_.baseRate, baseRatePrefix_,
                 [&e](char* out) { return WriteValuesTail(out, e.EmissionQuant, e.EmissionRate); });
    }
    counts.baseRate += static_cast<std::int64_t>(fuelBlock.Emissions.size());
    check(files_.baseRate->WriteIfFull());
  }

  void writeDetail(const FuelBlock& fuelBlock, LineCounts& counts) {
    for (const ZWOEmission& e : fuelBlock.Emissions) {
      appendLine(*files_.detail, prefix_, [&e](char* out) { return WriteDetailTail(out, e); });
    }
    counts.detail += static_cast<std::int64_t>(fuelBlock.Emissions.size());
    check(files_.detail->WriteIfFull());
  }

  void writeOutput(const FuelBlock& fuelBlock, LineCounts& counts) {
    if (fuelBlock.TotalsByFuelSubType) {
      for (const auto& [subType, totals] : *fuelBlock.TotalsByFuelSubType) {
        appendLine(*files_.output, prefix_, [&totals, subType = subType](char* out) {
          return WriteSubTypeValuesTail(out, totals.TotalEmissionQuant, totals.TotalEmissionRate, subType);
        });
      }
      counts.output += static_cast<std::int64_t>(fuelBlock.TotalsByFuelSubType->size());
    } else {
      appendLine(*files_.output, prefix_, [&fuelBlock](char* out) {
        return WriteValuesTail(out, fuelBlock.TotalEmissionQuant, fuelBlock.TotalEmissionRate);
      });
      ++counts.output;
    }
    check(files_.output->WriteIfFull());
  }

  EmissionFiles& files_;
  const bool baseRates_;
  LinePrefix prefix_;
  LinePrefix baseRatePrefix_;
};

// Blocks handed to a writer and not yet taken by it: raised by the end of the
// chain before it puts a block into the write queue.
Counter emissionBacklog{0};
Counter activityBacklog{0};

// A writer recycles the blocks it has written in batches, so that producers
// waiting for permits wake once per batch rather than once per block. It
// recycles what it holds whenever no block is on its way to it, so it never
// waits while holding written blocks.
template <typename Block>
class RecycleBatch {
 public:
  static constexpr std::size_t kBatch = 64;

  explicit RecycleBatch(const Counter& backlog) : backlog_(backlog) { written_.reserve(kBatch); }

  void Add(std::unique_ptr<Block> block) {
    written_.push_back(std::move(block));
    if (written_.size() >= kBatch || backlog_.load() == 0) Recycle(written_);
  }

 private:
  const Counter& backlog_;
  std::vector<std::unique_ptr<Block>> written_;
};

void writeCore(BlockQueue& writeQueue) {
  EmissionWriter writer(*emissionFiles, NeedsModule(kBRCRates));
  RecycleBatch<ZWOBlock> written(emissionBacklog);
  for (;;) {
    std::unique_ptr<ZWOBlock> block = *writeQueue.Take();
    emissionBacklog.fetch_sub(1);
    writer.Write(*block);
    written.Add(std::move(block));
    globalevents::ZWOWriteDone();
  }
}

void writeActivity(const ZWOActivityBlock& block, LinePrefix& prefix) {
  OutputFile& file = *activityFile;
  std::int64_t values = 0;
  std::int64_t lines = 0;
  for (const ActivityFuelBlock& fuelBlock : block.ActivityFuelBlocks) {
    values += static_cast<std::int64_t>(fuelBlock.Activity.size());
    if (fuelBlock.HasBeenWritten && !fuelBlock.TotalsByFuelSubType) continue;
    prefix.Format(fuelBlock.Key, &WriteActivityPrefix);
    if (fuelBlock.TotalsByFuelSubType) {
      for (const auto& [subType, totals] : *fuelBlock.TotalsByFuelSubType) {
        appendLine(file, prefix, [&totals, subType = subType](char* out) {
          return WriteSubTypeActivityTail(out, totals.TotalActivity, subType);
        });
      }
      lines += static_cast<std::int64_t>(fuelBlock.TotalsByFuelSubType->size());
    } else {
      appendLine(file, prefix, [&fuelBlock](char* out) { return WriteActivityTail(out, fuelBlock.TotalActivity); });
      ++lines;
    }
    check(file.WriteIfFull());
  }
  zwoActivityBlocksConsidered.fetch_add(1);
  activityFuelBlocksConsidered.fetch_add(static_cast<std::int64_t>(block.ActivityFuelBlocks.size()));
  activityBlocksConsidered.fetch_add(values);
  activityLinesWritten.fetch_add(lines);
}

void writeActivityCore(ActivityBlockQueue& writeQueue) {
  LinePrefix prefix;
  RecycleBatch<ZWOActivityBlock> written(activityBacklog);
  for (;;) {
    std::unique_ptr<ZWOActivityBlock> block = *writeQueue.Take();
    activityBacklog.fetch_sub(1);
    writeActivity(*block, prefix);
    written.Add(std::move(block));
    globalevents::ZWOActivityWriteDone();
  }
}

void printCount(const char* format, const Counter& counter) { std::printf(format, counter.load()); }

}  // namespace

void EndOfChain(BlockQueue& chainEnd, BlockQueue& writeQueue) {
  for (int i = 0; i < kEndOfChainThreads; ++i) {
    common::Detach(std::thread([&chainEnd, &writeQueue] {
      for (;;) {
        std::unique_ptr<ZWOBlock> block = *chainEnd.Take();
        globalevents::ZWOWriteStarted();
        emissionBacklog.fetch_add(1);
        writeQueue.Put(std::move(block));
        globalevents::ZWOBlockDone();
      }
    }));
  }
}

void EndOfActivityChain(ActivityBlockQueue& chainEnd, ActivityBlockQueue& writeQueue) {
  for (int i = 0; i < kEndOfChainThreads; ++i) {
    common::Detach(std::thread([&chainEnd, &writeQueue] {
      for (;;) {
        std::unique_ptr<ZWOActivityBlock> block = *chainEnd.Take();
        globalevents::ZWOActivityWriteStarted();
        activityBacklog.fetch_add(1);
        writeQueue.Put(std::move(block));
        globalevents::ZWOActivityBlockDone();
      }
    }));
  }
}

void StartWriting(common::FileSystem& files, const std::string& fileName, BlockQueue& writeQueue, bool detail) {
  emissionFiles = new EmissionFiles(files, fileName, detail);
  if (detail) std::printf("Started writing detail output to:  %s\n", emissionFiles->detail->Name().c_str());
  common::Detach(std::thread(writeCore, std::ref(writeQueue)));
  std::printf("Started writing output to:  %s\n", fileName.c_str());
}

void StartActivityWriting(common::FileSystem& files, const std::string& fileName, ActivityBlockQueue& writeQueue) {
  activityFile = createOutput(files, fileName).release();
  common::Detach(std::thread(writeActivityCore, std::ref(writeQueue)));
  std::printf("Started writing activity output to:  %s\n", fileName.c_str());
}

void FinishWriting() {
  check(emissionFiles->output->Finish());
  check(emissionFiles->baseRate->Finish());
  if (emissionFiles->detail) check(emissionFiles->detail->Finish());
  printCount("Considered %" PRId64 " ZWOBlocks for writing.\n", zwoBlocksConsidered);
  printCount("Considered %" PRId64 " FuelBlocks for writing.\n", fuelBlocksConsidered);
  printCount("Considered %" PRId64 " ZWOEmissions for writing.\n", emissionBlocksConsidered);
  printCount("Wrote %" PRId64 " lines to the output file.\n", linesWritten);
  printCount("Wrote %" PRId64 " lines to the detail output file.\n", detailLinesWritten);
  printCount("Wrote %" PRId64 " lines to the base rate output file.\n", baseRateLinesWritten);
}

void FinishActivityWriting() {
  check(activityFile->Finish());
  printCount("Considered %" PRId64 " ZWOActivityBlocks for writing.\n", zwoActivityBlocksConsidered);
  printCount("Considered %" PRId64 " ActivityFuelBlocks for writing.\n", activityFuelBlocksConsidered);
  printCount("Considered %" PRId64 " ZWOActivity for writing.\n", activityBlocksConsidered);
  printCount("Wrote %" PRId64 " lines to the activity output file.\n", activityLinesWritten);
}

void PublishOutputs() {
  check(emissionFiles->output->Publish());
  check(emissionFiles->baseRate->Publish());
  if (emissionFiles->detail) check(emissionFiles->detail->Publish());
  check(activityFile->Publish());
}

}  // namespace zwo
