#include "calc/zwo/writer.h"

#include <atomic>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "calc/globalevents/globalevents.h"
#include "calc/zwo/block_text.h"
#include "calc/zwo/modules.h"
#include "calc/zwo/output_file.h"
#include "calc/zwo/permits.h"
#include "common/bounded_queue.h"
#include "common/detach.h"
#include "common/file_system.h"
#include "common/status.h"

namespace zwo {

namespace {

constexpr int kEndOfChainThreads = 3;
// Texts of a stream: one being filled by each end-of-chain thread, the others
// waiting for the writer, being written or ready for reuse.
constexpr std::size_t kTexts = 2 * kEndOfChainThreads + 2;
// A text goes to the writer once it holds this many bytes, or sooner when no
// block is waiting: large enough that hand-overs and writes are few, small
// enough that the texts in circulation stay in the processors' caches.
constexpr std::size_t kTextBatchBytes = 1 << 18;
// Room a text's buffer keeps after being written, should one block have
// needed far more.
constexpr std::size_t kTextKeptBytes = 4 * kTextBatchBytes;
// Formatted blocks are recycled this many at a time, so that producers
// waiting for permits wake once per batch rather than once per block.
constexpr std::size_t kRecycleBatch = 32;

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

// The texts of one stream circulate: taken empty from `empty` by an
// end-of-chain thread, filled, put into `full`, written by the writer,
// emptied and put back. There are kTexts of them, so neither queue's Put
// ever waits and the texts bound the memory of formatted lines.
template <typename Text>
struct TextQueues {
  TextQueues() {
    for (std::size_t i = 0; i < kTexts; ++i) empty.Put(std::make_unique<Text>());
  }
  common::BoundedQueue<std::unique_ptr<Text>> empty{kTexts};
  common::BoundedQueue<std::unique_ptr<Text>> full{kTexts};
};

// Never destroyed, like the threads that use them.
TextQueues<EmissionText>* emissionTexts = nullptr;
TextQueues<ActivityText>* activityTexts = nullptr;

// The loop of an end-of-chain thread: takes each block from `chainEnd`,
// counts it as being written before counting it done in the pipeline,
// formats it into the thread's current text and recycles it. The text goes
// to the writer when full enough or when no block is waiting, so it never
// holds lines while the thread waits; formatted blocks are recycled before
// any wait too.
template <typename Block, typename Text, typename Formatter>
void formatBlocks(common::BoundedQueue<std::unique_ptr<Block>>& chainEnd, TextQueues<Text>& texts,
                  Formatter formatter, void (*writeStarted)(), void (*blockDone)()) {
  std::unique_ptr<Text> text;
  std::vector<std::unique_ptr<Block>> formatted;
  formatted.reserve(kRecycleBatch);
  auto handOver = [&] {
    Recycle(formatted);
    texts.full.Put(std::move(text));
    text = nullptr;
  };
  for (;;) {
    std::optional<std::unique_ptr<Block>> block = text ? chainEnd.TryTake() : chainEnd.Take();
    if (!block) {
      if (!text) return;  // closed and drained, which the pipeline's queues never are
      handOver();
      continue;
    }
    writeStarted();
    blockDone();
    if (!text) text = *texts.empty.Take();
    formatter.Format(**block, *text);
    formatted.push_back(std::move(*block));
    if (formatted.size() >= kRecycleBatch) Recycle(formatted);
    if (text->Bytes() >= kTextBatchBytes) handOver();
  }
}

// The loop of a writer thread: writes each full text with `write` (its lines
// to the files, its counts to the counters), then empties it, gives it back
// and counts its blocks as written; only then may the driver, seeing every
// block written, finish the files.
template <typename Text, typename Write>
void writeTexts(TextQueues<Text>& texts, Write write, void (*writesDone)(std::int64_t)) {
  for (;;) {
    std::unique_ptr<Text> text = *texts.full.Take();
    write(*text);
    const std::int64_t blocks = text->blocks;
    text->Clear(kTextKeptBytes);
    texts.empty.Put(std::move(text));
    writesDone(blocks);
  }
}

void writeEmissionText(const EmissionText& text) {
  check(emissionFiles->output->WriteText(text.output.View()));
  check(emissionFiles->baseRate->WriteText(text.baseRate.View()));
  if (emissionFiles->detail) check(emissionFiles->detail->WriteText(text.detail.View()));
  zwoBlocksConsidered.fetch_add(text.blocks);
  fuelBlocksConsidered.fetch_add(text.fuelBlocks);
  emissionBlocksConsidered.fetch_add(text.emissions);
  linesWritten.fetch_add(text.outputLines);
  detailLinesWritten.fetch_add(text.detailLines);
  baseRateLinesWritten.fetch_add(text.baseRateLines);
}

void writeActivityText(const ActivityText& text) {
  check(activityFile->WriteText(text.lines.View()));
  zwoActivityBlocksConsidered.fetch_add(text.blocks);
  activityFuelBlocksConsidered.fetch_add(text.fuelBlocks);
  activityBlocksConsidered.fetch_add(text.values);
  activityLinesWritten.fetch_add(text.linesCount);
}

void printCount(const char* format, const Counter& counter) { std::printf(format, counter.load()); }

}  // namespace

void StartWriting(common::FileSystem& files, const std::string& fileName, BlockQueue& chainEnd, bool detail) {
  emissionFiles = new EmissionFiles(files, fileName, detail);
  if (detail) std::printf("Started writing detail output to:  %s\n", emissionFiles->detail->Name().c_str());
  emissionTexts = new TextQueues<EmissionText>();
  common::Detach(std::thread([] { writeTexts(*emissionTexts, writeEmissionText, &globalevents::ZWOWritesDone); }));
  const bool baseRates = NeedsModule(kBRCRates);
  for (int i = 0; i < kEndOfChainThreads; ++i) {
    common::Detach(std::thread([&chainEnd, detail, baseRates] {
      formatBlocks(chainEnd, *emissionTexts, EmissionFormatter(detail, baseRates), &globalevents::ZWOWriteStarted,
                   &globalevents::ZWOBlockDone);
    }));
  }
  std::printf("Started writing output to:  %s\n", fileName.c_str());
}

void StartActivityWriting(common::FileSystem& files, const std::string& fileName, ActivityBlockQueue& chainEnd) {
  activityFile = createOutput(files, fileName).release();
  activityTexts = new TextQueues<ActivityText>();
  common::Detach(
      std::thread([] { writeTexts(*activityTexts, writeActivityText, &globalevents::ZWOActivityWritesDone); }));
  for (int i = 0; i < kEndOfChainThreads; ++i) {
    common::Detach(std::thread([&chainEnd] {
      formatBlocks(chainEnd, *activityTexts, ActivityFormatter(), &globalevents::ZWOActivityWriteStarted,
                   &globalevents::ZWOActivityBlockDone);
    }));
  }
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
