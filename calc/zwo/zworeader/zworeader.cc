#include "calc/zwo/zworeader/zworeader.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "calc/globalevents/globalevents.h"
#include "calc/parse/converters.h"
#include "calc/parse/read_file.h"
#include "calc/zwo/permits.h"
#include "calc/zwo/zworeader/line_set.h"
#include "calc/zwo/zworeader/tables.h"
#include "common/bounded_queue.h"
#include "common/detach.h"
#include "common/find_or_null.h"
#include "common/line_reader.h"
#include "common/utf8_path.h"

namespace zwo {

namespace {

using parse::GetFloat;
using parse::GetInt;

constexpr int kParserThreads = 5;
// Line sets waiting for the parsers of one file.
constexpr std::size_t kLineSetPool = 100;
// A set kept for reuse holds at most this many bytes of lines.
constexpr std::size_t kMaxKeptSetBytes = 64 * 1024;
constexpr std::size_t kEmissionFields = 23;
constexpr std::size_t kActivityFields = 21;

using LineSetQueue = common::BoundedQueue<std::unique_ptr<LineSet>>;

// Lines of each file skipped for having fewer fields than a line needs.
std::atomic<std::int64_t> shortEmissionLines{0};
std::atomic<std::int64_t> shortActivityLines{0};

// Finds the fuel supply list of a line, remembering the last key: consecutive
// lines of a worker output mostly share county, year, month and fuel type.
class SupplyLookup {
 public:
  explicit SupplyLookup(const Tables& tables) : tables_(tables) {}

  const std::vector<FuelSupplyDetail>* Find(std::int64_t sectorID, const FuelSupplyKey& key) {
    const bool nonroad = sectorID > 0;
    if (!valid_ || nonroad != nonroad_ || !(key == key_)) {
      const FuelSupplyTable& table = nonroad ? tables_.NRFuelSupply : tables_.FuelSupply;
      list_ = common::FindOrNull(table, key);
      key_ = key;
      nonroad_ = nonroad;
      valid_ = true;
    }
    return list_;
  }

 private:
  const Tables& tables_;
  bool valid_ = false;
  bool nonroad_ = false;
  FuelSupplyKey key_;
  const std::vector<FuelSupplyDetail>* list_ = nullptr;
};

void assignText(std::string& target, std::string_view field) {
  if (parse::IsNull(field)) {
    target.clear();
  } else {
    target.assign(field);
  }
}

// Reads the fields of a line in one pass, left to right, without cutting it
// into fields first; for lines whose fields are all plain (see
// parse::ReadPlainInt and parse::ReadPlainFloat). Each read is false when the
// line has no such field there, or when its field is not plain or does not
// end at a tab or the end of the line; the caller then reads the line field
// by field, with the converters' complaints.
class PlainFields {
 public:
  explicit PlainFields(std::string_view line) : p_(line.data()), end_(line.data() + line.size()) {}

  bool Skip(int count) {
    for (int i = 0; i < count; ++i) {
      if (!field([this](const char* p) { return FindTab(p, end_); })) return false;
    }
    return true;
  }
  bool Ints(std::initializer_list<std::int64_t*> targets) {
    for (std::int64_t* target : targets) {
      if (!field([this, target](const char* p) { return parse::ReadPlainInt(p, end_, target); })) return false;
    }
    return true;
  }
  // NULL reads as the empty text.
  bool Text(std::string& target) {
    const char* const start = p_;
    if (!field([this](const char* p) { return FindTab(p, end_); })) return false;
    assignText(target, std::string_view(start, static_cast<std::size_t>(fieldEnd_ - start)));
    return true;
  }
  bool Reals(std::initializer_list<double*> targets) {
    for (double* target : targets) {
      if (!field([this, target](const char* p) { return parse::ReadPlainFloat(p, end_, target); })) return false;
    }
    return true;
  }

 private:
  // Reads the next field with `read`, which returns where the field's text
  // stops (null when it cannot read it), and moves past the tab there; at the
  // end of the line there are no more fields (p_ becomes null). False when
  // there is no field, `read` failed or the field goes on past its text.
  template <typename Read>
  bool field(Read read) {
    if (p_ == nullptr) return false;
    const char* const stop = read(p_);
    if (stop == nullptr || (stop != end_ && *stop != '\t')) return false;
    fieldEnd_ = stop;
    p_ = stop == end_ ? nullptr : stop + 1;
    return true;
  }

  const char* p_;  // the start of the next field; null past the last one
  const char* const end_;
  const char* fieldEnd_ = nullptr;
};

// Reads the columns of a worker output line that the blocks use: two columns
// not read, the integers `leading`, the SCC, the integers `trailing` and the
// reals, in this order. In one pass when every number is plain, else field by
// field with the converters' complaints, in column order. False for a line
// with fewer fields; the targets are then partly written.
bool readColumns(std::string_view line, std::initializer_list<std::int64_t*> leading, std::string& scc,
                 std::initializer_list<std::int64_t*> trailing, std::initializer_list<double*> reals) {
  PlainFields plain(line);
  if (plain.Skip(2) && plain.Ints(leading) && plain.Text(scc) && plain.Ints(trailing) && plain.Reals(reals)) {
    return true;
  }
  const std::size_t count = 2 + leading.size() + 1 + trailing.size() + reals.size();
  std::string_view fields[std::max(kEmissionFields, kActivityFields)];
  if (count > std::size(fields) || SplitLeadingFields(line, fields, count) < count) return false;
  const std::string_view* field = fields + 2;
  for (std::int64_t* target : leading) *target = GetInt(*field++);
  assignText(scc, *field++);
  for (std::int64_t* target : trailing) *target = GetInt(*field++);
  for (double* target : reals) *target = GetFloat(*field++);
  return true;
}

// Turns a line set of the worker output into one ZWOBlock and sends it.
class EmissionParser {
 public:
  EmissionParser(const Tables& tables, BlockQueue& queue) : tables_(tables), queue_(queue), supply_(tables) {}

  void Parse(const LineSet& lines) {
    std::unique_ptr<ZWOBlock> block = New(lines.Size(), tables_.EmissionsPerFuelBlock);
    std::int64_t shortLines = 0;
    for (std::size_t i = 0; i < lines.Size(); ++i) {
      FuelBlock& fuelBlock = block->Add();
      ZWOKey& key = fuelBlock.Key;
      double quant = 0;
      double rate = 0;
      if (!readColumns(lines.Line(i),
                       {&key.YearID, &key.MonthID, &key.DayID, &key.HourID, &key.StateID, &key.CountyID,
                        &key.ZoneID, &key.LinkID, &key.PollutantID, &key.ProcessID, &key.SourceTypeID,
                        &key.RegClassID, &key.FuelTypeID, &key.ModelYearID, &key.RoadTypeID},
                       key.SCC, {&key.EngTechID, &key.SectorID, &key.HPID}, {&quant, &rate})) {
        block->FuelBlocks.pop_back();  // rare: its emission list is not kept
        ++shortLines;
        continue;
      }
      key.CalcIDs(tables_.AgeGroups);
      fuelBlock.SetAsInput();
      const std::vector<FuelSupplyDetail>* supply =
          supply_.Find(key.SectorID, FuelSupplyKey{key.CountyID, key.YearID, key.MonthID, key.FuelTypeID});
      if (supply == nullptr) continue;
      for (const FuelSupplyDetail& detail : *supply) {
        fuelBlock.Add(detail.FuelSubTypeID, detail.FuelFormulationID, quant * detail.MarketShare,
                      rate * detail.MarketShare);
      }
    }
    if (shortLines > 0) shortEmissionLines.fetch_add(shortLines);
    globalevents::ZWOBlockCreated();
    queue_.Put(std::move(block));
  }

 private:
  const Tables& tables_;
  BlockQueue& queue_;
  SupplyLookup supply_;
};

// Turns a line set of the activity output into one ZWOActivityBlock and sends it.
class ActivityParser {
 public:
  ActivityParser(const Tables& tables, ActivityBlockQueue& queue)
      : tables_(tables), queue_(queue), supply_(tables) {}

  void Parse(const LineSet& lines) {
    std::unique_ptr<ZWOActivityBlock> block = NewActivityBlock(lines.Size(), tables_.EmissionsPerFuelBlock);
    std::int64_t shortLines = 0;
    for (std::size_t i = 0; i < lines.Size(); ++i) {
      ActivityFuelBlock& fuelBlock = block->Add();
      ZWOActivityKey& key = fuelBlock.Key;
      double activity = 0;
      if (!readColumns(lines.Line(i),
                       {&key.YearID, &key.MonthID, &key.DayID, &key.HourID, &key.StateID, &key.CountyID,
                        &key.ZoneID, &key.LinkID, &key.SourceTypeID, &key.RegClassID, &key.FuelTypeID,
                        &key.ModelYearID, &key.RoadTypeID},
                       key.SCC, {&key.EngTechID, &key.SectorID, &key.HPID, &key.ActivityTypeID}, {&activity})) {
        block->ActivityFuelBlocks.pop_back();  // rare: its activity list is not kept
        ++shortLines;
        continue;
      }
      key.CalcIDs(tables_.AgeGroups);
      fuelBlock.SetAsInput();
      const std::vector<FuelSupplyDetail>* supply =
          supply_.Find(key.SectorID, FuelSupplyKey{key.CountyID, key.YearID, key.MonthID, key.FuelTypeID});
      if (supply == nullptr) continue;
      for (const FuelSupplyDetail& detail : *supply) {
        fuelBlock.Add(detail.FuelSubTypeID, detail.FuelFormulationID, activity * detail.MarketShare);
      }
    }
    if (shortLines > 0) shortActivityLines.fetch_add(shortLines);
    globalevents::ZWOActivityBlockCreated();
    queue_.Put(std::move(block));
  }

 private:
  const Tables& tables_;
  ActivityBlockQueue& queue_;
  SupplyLookup supply_;
};

// Empties a parsed set and gives it back for reuse, unless a long line made
// it grow well past a set's usual size: then it is freed.
void giveBack(std::unique_ptr<LineSet> set, LineSetQueue& parsed) {
  if (set->ByteCapacity() > kMaxKeptSetBytes) return;
  set->Clear();
  parsed.Put(std::move(set));
}

// How one worker output file is read; the emission and activity files differ
// only in these.
template <typename Queue>
struct Stream {
  std::string fileName;
  std::shared_ptr<const Tables> tables;
  Queue* queue;
  const char* summaryName;     // first word of the summary line
  bool reportMissingFile;
  void (*readDone)();
};

// Several sets may be in the parsers' hands at once; each still becomes exactly
// one block. At most kLineSetPool sets wait for the parsers, which bounds the
// lines held in memory. Parsed sets come back to the reader for reuse, so a
// steady run allocates no set. Returns once every block is in the queue.
template <typename Parser, typename Queue>
void readWorkerOutput(const Stream<Queue>& stream) {
  common::LineReader reader(common::PathFromUtf8(stream.fileName));
  if (!reader.IsOpen()) {
    if (stream.reportMissingFile) parse::ReportOpenFailure(stream.fileName);
    return;
  }
  // The reader is far quicker than the parsers: once the queue is full, let
  // the parsers work through half of it before the reader wakes to refill it.
  // Parsers that ran out of sets wait until there is one for each of them,
  // rather than waking for every set: the reader never waits on the parsers
  // with fewer sets queued.
  LineSetQueue sets(kLineSetPool, kLineSetPool / 2, kParserThreads);
  // Room for every set there can be, so that giving one back never waits. A
  // set is made only when none is waiting here and the reader holds none, so
  // at most kLineSetPool waiting and kParserThreads being parsed exist
  // besides it.
  LineSetQueue parsed(kLineSetPool + kParserThreads + 1);
  std::vector<std::thread> parsers;
  for (int i = 0; i < kParserThreads; ++i) {
    parsers.emplace_back([&sets, &parsed, &tables = *stream.tables, queue = stream.queue] {
      Parser parser(tables, *queue);
      while (std::optional<std::unique_ptr<LineSet>> lines = sets.Take()) {
        parser.Parse(**lines);
        giveBack(std::move(*lines), parsed);
      }
    });
  }
  auto emptySet = [&parsed] {
    std::optional<std::unique_ptr<LineSet>> set = parsed.TryTake();
    return set ? std::move(*set) : std::make_unique<LineSet>();
  };

  std::int64_t lineCount = 0;
  std::int64_t setCount = 0;
  std::unique_ptr<LineSet> current = emptySet();
  std::string_view line;
  while (reader.Next(&line)) {
    if (line.empty()) continue;
    current->Append(line);
    ++lineCount;
    if (current->Full()) {
      // Handed over before the next is taken: see `parsed`.
      sets.Put(std::move(current));
      current = emptySet();
      ++setCount;
    }
  }
  if (current->Size() > 0) {
    sets.Put(std::move(current));
    ++setCount;
  }
  sets.Close();
  for (std::thread& parser : parsers) parser.join();

  if (reader.Failed()) parse::ReportReadFailure(stream.fileName, reader.ErrorText());
  std::printf("%s had %" PRId64 " lines, parsed as %" PRId64 " sets.\n", stream.summaryName, lineCount,
              setCount);
}

// The reader thread. The file, the parsers and the line sets are gone before it
// reports the end of the file, after which the process may exit at any moment.
// Its copy of the stream keeps the tables alive while its parsers run.
template <typename Parser, typename Queue>
void startReader(const Stream<Queue>& stream) {
  common::Detach(std::thread([stream] {
    readWorkerOutput<Parser>(stream);
    stream.readDone();
  }));
}

}  // namespace

void StartReading(const std::string& fileName, std::shared_ptr<const Tables> tables, BlockQueue& queue) {
  startReader<EmissionParser>(Stream<BlockQueue>{fileName, std::move(tables), &queue, "ZUMEKWorkerOutput", true,
                                                 &globalevents::ZWOReadDone});
}

void StartReadingActivity(const std::string& fileName, std::shared_ptr<const Tables> tables,
                          ActivityBlockQueue& queue) {
  startReader<ActivityParser>(Stream<ActivityBlockQueue>{fileName, std::move(tables), &queue,
                                                        "ZUMEKWorkerActivityOutput", false,
                                                        &globalevents::ZWOActivityReadDone});
}

void PrintShortLineCounts() {
  std::printf("Lines with too few fields, ignored: %" PRId64 " in zumekworkeroutput (%d needed), %" PRId64
              " in zumekworkeractivityoutput (%d needed).\n",
              shortEmissionLines.load(), static_cast<int>(kEmissionFields), shortActivityLines.load(),
              static_cast<int>(kActivityFields));
}

}  // namespace zwo
