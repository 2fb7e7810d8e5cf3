#include "calc/baseratecalculator/calculator.h"

#include <array>
#include <bit>
#include <charconv>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "calc/baseratecalculator/accumulator.h"
#include "calc/baseratecalculator/activity.h"
#include "calc/baseratecalculator/adjust.h"
#include "calc/globalevents/globalevents.h"
#include "calc/parse/converters.h"
#include "calc/parse/read_file.h"
#include "calc/parse/wrapping.h"
#include "calc/zwo/zworeader/line_set.h"
#include "calc/zwo/zworeader/tables.h"
#include "common/bounded_queue.h"
#include "common/chunk_reader.h"
#include "common/count_event.h"
#include "common/detach.h"
#include "common/find_or_null.h"
#include "common/utf8_path.h"

namespace baseratecalculator {

namespace {

// Released entries travel to the activity threads this many at a time, and
// at most kReleasedQueueCapacity such hand-overs wait: about as many blocks
// in flight as a queue of 1000 blocks.
constexpr std::size_t kReleaseBatch = 64;
constexpr std::size_t kReleasedQueueCapacity = 16;
// Streamed lines travel to the adjustment threads in chunks of about this
// many bytes (some 280 lines), read straight into the batch: that spares a
// copy of each line, a queue hand-over, a wake-up and a lock for the merge
// per line. A chunk never holds more than this and one line of the line
// limit.
constexpr std::size_t kChunkBytes = 1 << 16;
constexpr std::size_t kMaxFields = 22;

// Batches in circulation per adjustment thread, and beyond them: enough to
// keep every thread busy while the reader fills the next ones. The pool bounds
// the memory of the streamed lines, waiting ones included.
constexpr std::size_t kBatchesPerThread = 4;
constexpr std::size_t kExtraBatches = 4;

using StreamedQueue = common::BoundedQueue<std::unique_ptr<StreamedBatch>>;

// The columns that differ between the two base rate files.
struct FileLayout {
  const char* fileName;
  const char* countName;  // the name in the record count line
  std::size_t minFields;
  std::size_t regClass;
  std::size_t opMode;
  std::size_t firstRate;  // the eight rates follow in file order
  std::size_t generalFraction;
  std::size_t generalFractionRate;
};

constexpr FileLayout kByAgeLayout{"baseratebyage", "streamBaseRateByAge", 22, 10, 11, 12, 20, 21};
constexpr FileLayout kLayout{"baserate", "streamBaseRate", 21, 9, 10, 11, 19, 20};

// The calculator's shared state; never destroyed, because its threads wait
// on the queues until the process ends. It holds the tables, so they outlive
// every reader.
struct Calculator {
  const std::filesystem::path dir;
  // The two base rate files, named in reports of their lines.
  const std::filesystem::path byAgeFile = dir / common::PathFromUtf8(kByAgeLayout.fileName);
  const std::filesystem::path rateFile = dir / common::PathFromUtf8(kLayout.fileName);
  const std::shared_ptr<Tables> tables;
  const std::size_t batchCount;
  // Batches ready for the reader, and batches read and waiting for an
  // adjustment thread; both can hold every batch, so Put never waits. Waiting
  // adjustment threads are woken once there is a batch for each of them:
  // until the end of a file, the reader waits on them only when every batch
  // is read, so that many are queued.
  StreamedQueue spareBatches;
  StreamedQueue beforeAccumulator;
  ReleasedQueue afterAccumulator{kReleasedQueueCapacity};
  ActivityReadyQueue activityReady;
  Accumulator accumulator;
  // Batches streamed and not yet merged.
  common::CountEvent batchWaitGroup;

  Calculator(std::filesystem::path dir, std::shared_ptr<Tables> tables, int howManyThreads)
      : dir(std::move(dir)),
        tables(std::move(tables)),
        batchCount(kBatchesPerThread * static_cast<std::size_t>(howManyThreads) + kExtraBatches),
        spareBatches(batchCount),
        beforeAccumulator(batchCount, batchCount, static_cast<std::size_t>(howManyThreads)),
        activityReady(static_cast<std::size_t>(howManyThreads) + 1) {
    for (std::size_t i = 0; i < batchCount; ++i) spareBatches.Put(std::make_unique<StreamedBatch>());
  }
};

// The fuel supply list of the run's county, year and month for a fuel type,
// remembering the last one: consecutive lines mostly share the fuel type.
class SupplyLookup {
 public:
  explicit SupplyLookup(const zwo::Tables& tables) : tables_(tables) {}

  const std::vector<zwo::FuelSupplyDetail>* Find(std::int64_t fuelTypeID) {
    if (!valid_ || fuelTypeID != fuelTypeID_) {
      const zwo::ZWOConstants& c = tables_.Constants;
      list_ = common::FindOrNull(tables_.FuelSupply, zwo::FuelSupplyKey{c.CountyID, c.YearID, c.MonthID, fuelTypeID});
      fuelTypeID_ = fuelTypeID;
      valid_ = true;
    }
    return list_;
  }

 private:
  const zwo::Tables& tables_;
  bool valid_ = false;
  std::int64_t fuelTypeID_ = 0;
  const std::vector<zwo::FuelSupplyDetail>* list_ = nullptr;
};

// The key fields that come from the run's constants rather than the line.
zwo::ZWOKey constantKeyFields(const zwo::ZWOConstants& c) {
  zwo::ZWOKey key;
  key.StateID = c.StateID;
  key.CountyID = c.CountyID;
  key.ZoneID = c.ZoneID;
  key.LinkID = c.LinkID;
  key.YearID = c.YearID;
  key.MonthID = c.MonthID;
  return key;
}

// Where a line's floating-point numbers go in LineNumbers::reals.
constexpr std::size_t kGeneralFraction = 0;
constexpr std::size_t kGeneralFractionRate = 1;
constexpr std::size_t kFirstRate = 2;  // the eight rates follow in file order
constexpr std::size_t kReals = kFirstRate + 8;

// The numbers of one line that make its block.
struct LineNumbers {
  std::int64_t keyFields[10];  // columns 0 to 8, then the regulatory class
  std::int64_t opModeID;
  double reals[kReals];
  // Reals not converted yet (bit i for reals[i]): each is still the text at
  // texts[i], checked as a plain decimal, so it converts without fail.
  unsigned unread = 0;
  const char* texts[kReals];
};

// Reads the key fields, op mode and fractions of a line cut into fields `f`,
// in the line's column order, which is the order of their complaints.
void readKeyAndOpMode(const std::string_view* f, const FileLayout& layout, parse::ComplaintLog& log,
                      LineNumbers& numbers) {
  for (std::size_t i = 0; i < 9; ++i) numbers.keyFields[i] = log.GetInt(f[i]);
  numbers.keyFields[9] = log.GetInt(f[layout.regClass]);
  numbers.opModeID = log.GetInt(f[layout.opMode]);
  numbers.reals[kGeneralFraction] = log.GetFloat(f[layout.generalFraction]);
  numbers.reals[kGeneralFractionRate] = log.GetFloat(f[layout.generalFractionRate]);
  numbers.unread = 0;
}

// Reads the eight rates of a line cut into fields `f`; only for a line that
// makes a block, since only those complain about their rates.
void readRates(const std::string_view* f, const FileLayout& layout, parse::ComplaintLog& log,
               LineNumbers& numbers) {
  for (std::size_t i = 0; i < 8; ++i) numbers.reals[kFirstRate + i] = log.GetFloat(f[layout.firstRate + i]);
}

// What a column of a layout holds, for the one-pass reader: an integer, with
// its place in LineNumbers::keyFields (kOpModeSlot for the op mode), a real,
// with its place in LineNumbers::reals, or something not read.
struct ColumnUse {
  enum Kind : std::uint8_t { kNotRead, kInteger, kReal };
  Kind kind = kNotRead;
  std::uint8_t slot = 0;
};

constexpr std::uint8_t kOpModeSlot = 10;

constexpr std::array<ColumnUse, kMaxFields> columnUses(const FileLayout& layout) {
  std::array<ColumnUse, kMaxFields> uses{};
  for (std::size_t column = 0; column < 9; ++column) {
    uses[column] = {ColumnUse::kInteger, static_cast<std::uint8_t>(column)};
  }
  uses[layout.regClass] = {ColumnUse::kInteger, 9};
  uses[layout.opMode] = {ColumnUse::kInteger, kOpModeSlot};
  for (std::size_t i = 0; i < 8; ++i) {
    uses[layout.firstRate + i] = {ColumnUse::kReal, static_cast<std::uint8_t>(kFirstRate + i)};
  }
  uses[layout.generalFraction] = {ColumnUse::kReal, kGeneralFraction};
  uses[layout.generalFractionRate] = {ColumnUse::kReal, kGeneralFractionRate};
  return uses;
}

// A plain decimal is only checked here and converted when its value is
// needed (convertReals); any other number is converted now.
const char* readReal(const char* p, const char* end, LineNumbers& numbers, std::size_t real) {
  if (const char* plainEnd = parse::SkipPlainDecimal(p, end)) {
    numbers.texts[real] = p;
    numbers.unread |= 1u << real;
    return plainEnd;
  }
  return parse::ReadPlainFloat(p, end, &numbers.reals[real]);
}

// Converts the unread reals among `needed`, whose line ends at `lineEnd`, and
// sets the other unread ones to 0: their values never reach a result.
void convertReals(LineNumbers& numbers, unsigned needed, const char* lineEnd) {
  for (unsigned unread = numbers.unread; unread != 0; unread &= unread - 1) {
    const int real = std::countr_zero(unread);
    double& value = numbers.reals[real];
    value = 0;
    if ((needed >> real & 1u) != 0) std::from_chars(numbers.texts[real], lineEnd, value);
  }
  numbers.unread = 0;
}

// Reads columns [first, last) of a line of `layout` that ends at `end`, with
// `p` at the start of column `first` or, for first > 0, at the tab before it;
// leaves `p` at the end of the last column read. Plain decimals stay unread
// (see readReal). False at the first column that is missing or not a plain
// number. Each column's code is made for what it holds.
template <const FileLayout& layout, std::size_t first, std::size_t last>
bool readColumns(const char*& p, const char* const end, LineNumbers& numbers) {
  static constexpr std::array<ColumnUse, kMaxFields> kUses = columnUses(layout);
  auto readColumn = [&]<std::size_t column>(std::integral_constant<std::size_t, column>) {
    if constexpr (column > 0) {
      if (p == end || *p != '\t') return false;
      ++p;
    }
    constexpr ColumnUse use = kUses[column];
    if constexpr (use.kind == ColumnUse::kInteger) {
      p = parse::ReadPlainInt(p, end, use.slot == kOpModeSlot ? &numbers.opModeID : &numbers.keyFields[use.slot]);
    } else if constexpr (use.kind == ColumnUse::kReal) {
      p = readReal(p, end, numbers, use.slot);
    } else {
      p = zwo::FindTab(p, end);
    }
    return p != nullptr;
  };
  return [&]<std::size_t... offset>(std::index_sequence<offset...>) {
    return (readColumn(std::integral_constant<std::size_t, first + offset>()) && ...);
  }(std::make_index_sequence<last - first>());
}

// Reads every number of a line of `layout` in one pass, without cutting it
// into fields first, leaving plain decimals unread (see readReal). False, with
// `numbers` partly written, for a line with fewer fields than the layout needs
// or with any field that is not a plain number (NULL, a plus sign, a syntax
// error, a number out of range), which the caller then reads field by field,
// with the complaints.
template <const FileLayout& layout>
bool readLineQuickly(std::string_view line, LineNumbers& numbers) {
  // The ten reals end the columns that both files need.
  static_assert(layout.generalFraction == layout.firstRate + 8 &&
                layout.generalFractionRate == layout.generalFraction + 1 &&
                layout.minFields == layout.generalFractionRate + 1);
  static_assert(kFirstRate == 2 && kGeneralFraction == 0 && kGeneralFractionRate == 1);
  const char* p = line.data();
  const char* const end = p + line.size();
  numbers.unread = 0;
  if (!readColumns<layout, 0, layout.firstRate>(p, end, numbers)) return false;
  if (p == end || *p != '\t') return false;
  // Mostly plain decimals, which are checked in one sweep; otherwise each
  // real is read on its own.
  const char* starts[kReals];
  if (parse::SkipPlainDecimalFields(p + 1, end, kReals, starts) != nullptr) {
    for (std::size_t field = 0; field < kReals; ++field) {
      numbers.texts[field < 8 ? kFirstRate + field : field - 8] = starts[field];
    }
    numbers.unread = (1u << kReals) - 1;
    return true;
  }
  return readColumns<layout, layout.firstRate, layout.minFields>(p, end, numbers) && (p == end || *p == '\t');
}

// Fills the key, with its derived fields, and the op mode's identifier of the
// streamed fuel block of one line from `constantKey` and the line's numbers.
void fillKeyAndOpMode(zwo::FuelBlock& fuelBlock, const LineNumbers& numbers, const zwo::ZWOKey& constantKey,
                      const zwo::AgeGroupTable& ageGroups) {
  const std::int64_t* const k = numbers.keyFields;
  // The line's own PolProcessID column (k[4]) gives way to pollutant and process.
  const std::int64_t polProcessID = parse::WrapMulAdd(k[5], 100, k[6]);
  fuelBlock.Key = FullKey(StreamedKey{k[0], k[1], k[2], k[3], k[5], k[6], k[7], k[8], k[9], polProcessID},
                          constantKey, ageGroups);
  fuelBlock.OpMode->OpModeID = numbers.opModeID;
}

// Gives the fuel block filled by fillKeyAndOpMode the line's op mode fractions
// and one base rate per entry of its fuel `supply`, each with the line's eight
// rates. Reuses the op mode's base rate list.
void fillBaseRates(zwo::FuelBlock& fuelBlock, const LineNumbers& numbers,
                   const std::vector<zwo::FuelSupplyDetail>& supply) {
  zwo::ZWOOpMode& opMode = *fuelBlock.OpMode;
  opMode.GeneralFraction = numbers.reals[kGeneralFraction];
  opMode.GeneralFractionRate = numbers.reals[kGeneralFractionRate];
  const double* const rates = numbers.reals + kFirstRate;
  std::vector<zwo::ZWOBaseRate>& baseRates = opMode.BaseRates;
  baseRates.clear();
  for (const zwo::FuelSupplyDetail& detail : supply) {
    baseRates.push_back(zwo::ZWOBaseRate{detail.FuelSubTypeID, detail.FuelFormulationID, detail.MarketShare,
                                         rates[0], rates[1], rates[2], rates[3], rates[4], rates[5], rates[6],
                                         rates[7]});
  }
}

// A block of one fuel block with an op mode, whose emission lists get room
// for `emissionsPerFuelBlock` values: an adjustment thread's working block.
zwo::ZWOBlock workingBlock(std::size_t emissionsPerFuelBlock) {
  zwo::ZWOBlock block;
  block.EmissionsPerFuelBlock = emissionsPerFuelBlock;
  block.Add().SetupForBaseRates(emissionsPerFuelBlock);
  return block;
}

// Parses and adjusts the lines of `batch`: one block per line with enough
// fields and a fuel supply, made in `block` and added to the batch.
void parseAndAdjust(const Tables& tables, StreamedBatch& batch, const AdjustmentSwitches& switches,
                    SupplyLookup& supplyLookup, zwo::ZWOBlock& block) {
  const FileLayout& layout = batch.byAge ? kByAgeLayout : kLayout;
  const zwo::Tables& z = *tables.ReaderTables;
  const zwo::ZWOKey constantKey = constantKeyFields(z.Constants);
  std::string_view fields[kMaxFields];
  LineNumbers numbers;
  common::ChunkLines lines(batch.text);
  std::string_view line;
  bool overlong = false;
  while (lines.Next(&line, &overlong)) {
    ++batch.lineCount;
    if (overlong) {
      batch.overlongLines.push_back(batch.lineCount);
      continue;
    }
    if (line.empty()) continue;
    const bool quick =
        batch.byAge ? readLineQuickly<kByAgeLayout>(line, numbers) : readLineQuickly<kLayout>(line, numbers);
    if (!quick) {
      if (zwo::SplitLeadingFields(line, fields, kMaxFields) < layout.minFields) continue;
      readKeyAndOpMode(fields, layout, batch.complaints, numbers);
    }
    ++batch.recordCount;
    // The alternative fuel block of the last line goes.
    block.FuelBlocks.erase(block.FuelBlocks.begin() + 1, block.FuelBlocks.end());
    zwo::FuelBlock& fuelBlock = block.FuelBlocks[0];
    fillKeyAndOpMode(fuelBlock, numbers, constantKey, z.AgeGroups);
    const std::vector<zwo::FuelSupplyDetail>* supply = supplyLookup.Find(fuelBlock.Key.FuelTypeID);
    // A fuel type without supply in the run's county, year and month makes no
    // emissions.
    if (supply == nullptr) continue;
    if (!quick) readRates(fields, layout, batch.complaints, numbers);
    const RateUses uses = FindRateUses(tables, fuelBlock.Key);
    const unsigned fractions =
        ReadsOpModeFractions(fuelBlock.Key) ? 1u << kGeneralFraction | 1u << kGeneralFractionRate : 0u;
    convertReals(numbers, fractions | RatesRead(uses) << kFirstRate, line.data() + line.size());
    fillBaseRates(fuelBlock, numbers, *supply);
    AdjustBlock(tables, block, switches, uses);
    batch.AddFuelBlocks(block);
    ++batch.blockCount;
  }
}

// An empty batch for the next lines of the file, waiting for one to come back
// when all are in use.
std::unique_ptr<StreamedBatch> takeSpareBatch(Calculator& calc, const FileLayout& layout, std::uint64_t sequence) {
  std::unique_ptr<StreamedBatch> batch = *calc.spareBatches.Take();
  batch->byAge = &layout == &kByAgeLayout;
  batch->sequence = sequence;
  return batch;
}

void sendBatch(Calculator& calc, std::unique_ptr<StreamedBatch> batch) {
  calc.batchWaitGroup.Add(1);
  calc.beforeAccumulator.Put(std::move(batch));
}

// Empties a merged batch and gives it back to the reader.
void returnBatch(Calculator& calc, std::unique_ptr<StreamedBatch> batch) {
  batch->Clear();
  calc.spareBatches.Put(std::move(batch));
}

// Streams the lines of one base rate file, in chunks, into the adjustment
// threads, which count the records and make the blocks.
void streamBaseRates(Calculator& calc, const FileLayout& layout) {
  const std::filesystem::path& file = &layout == &kByAgeLayout ? calc.byAgeFile : calc.rateFile;
  common::ChunkReader reader(file, kChunkBytes);
  if (!reader.IsOpen()) {
    parse::ReportOpenFailure(layout.fileName);
    return;
  }
  for (std::uint64_t sequence = 0;; ++sequence) {
    std::unique_ptr<StreamedBatch> batch = takeSpareBatch(calc, layout, sequence);
    if (!reader.Next(batch->text)) {
      calc.spareBatches.Put(std::move(batch));
      break;
    }
    batch->file = &file;
    sendBatch(calc, std::move(batch));
  }
  if (reader.Failed()) parse::ReportReadFailure(layout.fileName, reader.ErrorText());
}

void sendReleased(Calculator& calc, ReleasedEntries& entries) {
  // Counted here: the run must not end while they travel.
  globalevents::ZWOBlocksCreated(static_cast<std::int64_t>(entries.size()));
  calc.afterAccumulator.Put(std::exchange(entries, ReleasedEntries()));
  entries.reserve(kReleaseBatch);
}

// Hands the accumulated entries to the activity threads, which make one block
// of each.
void disburseAccumulatedBlocks(Calculator& calc, AccumulatedFuelBlocks accumulated) {
  std::printf("baseratecalculator disburseAccumulatedBlocks starting...\n");
  std::printf("baseratecalculator len(uniqueFuelBlocks)= %zu\n", accumulated.size());
  const zwo::Tables& z = *calc.tables->ReaderTables;
  const zwo::ZWOKey constantKey = constantKeyFields(z.Constants);
  ReleasedEntries entries;
  entries.reserve(kReleaseBatch);
  accumulated.ForEach([&](const StreamedKey& key, zwo::ZWOOpMode opMode) {
    entries.emplace_back(FullKey(key, constantKey, z.AgeGroups), std::move(opMode));
    if (entries.size() == kReleaseBatch) sendReleased(calc, entries);
  });
  if (!entries.empty()) sendReleased(calc, entries);
  std::printf("baseratecalculator disburseAccumulatedBlocks done.\n");
}

// Streams, waits until every streamed batch is merged, then releases. Holds a
// read count until the last block of the file is made.
void runPhase(Calculator& calc, const FileLayout& layout, const char* disburseMessage) {
  globalevents::SetReadingStartedJustRates();
  streamBaseRates(calc, layout);
  calc.beforeAccumulator.WakeConsumers();  // the file's last batches may be fewer than the wake mark
  calc.batchWaitGroup.WaitZero();
  std::printf("baseratecalculator.%s recordCount= %" PRId64 "\n", layout.countName, calc.accumulator.RecordCount());
  globalevents::ZWOReadDone();
  AccumulatedFuelBlocks accumulated = calc.accumulator.Release();
  std::printf("%s\nbaseratecalculator len(uniqueFuelBlocks)= %zu\n", disburseMessage, accumulated.size());
  disburseAccumulatedBlocks(calc, std::move(accumulated));
}

void doCalculationPipeline(Calculator& calc) {
  std::printf("baseratecalculator Reading age-based rates...\n");
  runPhase(calc, kByAgeLayout, "baseratecalculator Disbursing accumulated age-based blocks...");
  std::printf("baseratecalculator Reading non-age-based rates...\n");
  runPhase(calc, kLayout, "baseratecalculator Disbursing accumulated non-age-based blocks...");
  std::printf("baseratecalculator done reading and disbursing blocks\n");
  calc.beforeAccumulator.Close();
  calc.afterAccumulator.Close();
  globalevents::ZWOReadDone();
}

void calculateAndAccumulate(Calculator& calc, const AdjustmentSwitches switches) {
  std::printf("baseratecalculator.calculateAndAccumulate starting...\n");
  std::int64_t recordCount = 0;
  SupplyLookup supplyLookup(*calc.tables->ReaderTables);
  zwo::ZWOBlock block = workingBlock(calc.tables->ReaderTables->EmissionsPerFuelBlock);
  std::vector<std::unique_ptr<StreamedBatch>> merged;
  while (std::optional<std::unique_ptr<StreamedBatch>> streamed = calc.beforeAccumulator.Take()) {
    parseAndAdjust(*calc.tables, **streamed, switches, supplyLookup, block);
    // Counted before the batch can be merged: until then the pipeline
    // thread's read count keeps the run going.
    const auto made = static_cast<std::int64_t>((*streamed)->blockCount);
    globalevents::ZWOBlocksCreated(made);
    recordCount += made;
    calc.accumulator.Merge(std::move(*streamed), merged);
    std::size_t blocks = 0;
    for (std::unique_ptr<StreamedBatch>& batch : merged) {
      blocks += batch->blockCount;
      returnBatch(calc, std::move(batch));
    }
    globalevents::ZWOBlocksDone(static_cast<std::int64_t>(blocks));
    calc.batchWaitGroup.Add(-static_cast<std::int64_t>(merged.size()));
    merged.clear();
  }
  std::printf("baseratecalculator.calculateAndAccumulate done, recordCount= %" PRId64 "\n", recordCount);
}

}  // namespace

void StartCalculating(const std::filesystem::path& dir, std::shared_ptr<Tables> tables, int howManyThreads,
                      zwo::BlockQueue& outputBlocks) {
  // Held here for the rest of the process: the threads keep using it.
  static Calculator* const calc = new Calculator(dir, std::move(tables), howManyThreads);
  // Three read counts: one given back below, one by the weighting thread and
  // one by the pipeline thread when they end.
  globalevents::SetReadingStartedJustRates();
  globalevents::SetReadingStartedJustRates();
  // The switches are read here, on the driver's thread: a worker thread may
  // start only after the run is over.
  const ActivitySwitches activitySwitches = ActivitySwitches::FromModules();
  const AdjustmentSwitches adjustmentSwitches = AdjustmentSwitches::FromModules();
  common::Detach(std::thread(calculateActivityWeight, std::cref(calc->dir), std::ref(*calc->tables),
                             std::ref(calc->activityReady), activitySwitches));
  for (int i = 0; i < howManyThreads; ++i) {
    common::Detach(std::thread(calculateAndAccumulate, std::ref(*calc), adjustmentSwitches));
    common::Detach(std::thread(aggregateAndApplyActivity, std::cref(*calc->tables), std::ref(calc->activityReady),
                               std::ref(calc->afterAccumulator), std::ref(outputBlocks), activitySwitches));
  }
  globalevents::SetReadingStartedJustRates();
  common::Detach(std::thread(doCalculationPipeline, std::ref(*calc)));
  globalevents::ZWOReadDone();
}

}  // namespace baseratecalculator
