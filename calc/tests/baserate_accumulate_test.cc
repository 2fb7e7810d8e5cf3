// Accumulation by key, the collapse into emissions per formulation, the
// activity weights and their scaling. Expected values are worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "calc/baseratecalculator/accumulator.h"
#include "calc/baseratecalculator/activity.h"
#include "calc/baseratecalculator/tables.h"
#include "calc/parse/converters.h"
#include "calc/zwo/blocks.h"

namespace baseratecalculator {
namespace {

struct Supply {
  std::int64_t subType, formulation;
  double share;
};

// The fuel block of one base rate line: one base rate per supply entry with
// the line's mean base rate and emission rate.
void AddLine(zwo::FuelBlock& fb, const std::vector<Supply>& supply, double mean, double rate) {
  if (!fb.OpMode) fb.SetupForBaseRates(supply.size());
  for (const Supply& s : supply) {
    zwo::ZWOBaseRate r;
    r.FuelSubTypeID = s.subType;
    r.FuelFormulationID = s.formulation;
    r.MarketShare = s.share;
    r.MeanBaseRate = mean;
    r.EmissionRate = rate;
    r.MeanBaseRateIM = 99;  // not part of the collapse
    fb.OpMode->BaseRates.push_back(r);
  }
}

const std::vector<Supply> kSupply = {{10, 1001, 0.5}, {10, 1002, 0.25}, {12, 1001, 0.25}};

TEST(AggregateOpModesTest, ThreeSupplyEntriesOfTwoFormulationsGiveTwoEmissions) {
  zwo::FuelBlock fb;
  fb.TotalsByFuelSubType.emplace();
  AddLine(fb, kSupply, 2, 4);
  AddLine(fb, kSupply, 6, 8);
  aggregateOpModes(fb);
  EXPECT_EQ(fb.OpMode, nullptr);
  ASSERT_EQ(fb.Emissions.size(), 2u);
  // 1001: 2 * 0.5 + 2 * 0.25 + 6 * 0.5 + 6 * 0.25 = 6; 0.5 * 4 + 0.25 * 4 + 0.5 * 8 + 0.25 * 8 = 9.
  EXPECT_EQ(fb.Emissions[0].FuelFormulationID, 1001);
  EXPECT_EQ(fb.Emissions[0].FuelSubTypeID, 10);  // the subtype of its first base rate
  EXPECT_EQ(fb.Emissions[0].EmissionQuant, 6);
  EXPECT_EQ(fb.Emissions[0].EmissionRate, 9);
  EXPECT_EQ(fb.Emissions[1].FuelFormulationID, 1002);
  EXPECT_EQ(fb.Emissions[1].EmissionQuant, 2);
  EXPECT_EQ(fb.Emissions[1].EmissionRate, 3);
  EXPECT_EQ(fb.TotalEmissionQuant, 8);
  EXPECT_EQ(fb.TotalEmissionRate, 12);
  ASSERT_EQ(fb.TotalsByFuelSubType->size(), 1u);
  EXPECT_EQ(fb.TotalsByFuelSubType->at(10).TotalEmissionQuant, 8);
}

zwo::ZWOKey KeyOf(std::int64_t pollutant) {
  zwo::ZWOKey key;
  key.PollutantID = pollutant;
  key.ProcessID = 1;
  key.CalcIDs(zwo::AgeGroupTable{});
  return key;
}

struct Line {
  std::int64_t pollutant, opMode;
  double mean, rate;
};

// The accumulated op mode of `key`.
zwo::ZWOOpMode OpModeOf(const AccumulatedFuelBlocks& accumulated, const zwo::ZWOKey& key) {
  std::optional<zwo::ZWOOpMode> opMode = accumulated.Find(StreamedKey::Of(key));
  if (!opMode) throw std::out_of_range("the key was never accumulated");
  return *std::move(opMode);
}

// The `sequence`th streamed batch, with one adjusted block per line. Each line
// is a record, and so is one more line without a fuel supply; that line's
// pollutant does not read as an integer.
std::unique_ptr<StreamedBatch> Batch(std::uint64_t sequence, const std::vector<Line>& lines) {
  auto batch = std::make_unique<StreamedBatch>();
  batch->sequence = sequence;
  for (const Line& line : lines) {
    zwo::ZWOBlock block;
    zwo::FuelBlock& fb = block.Add();
    fb.Key = KeyOf(line.pollutant);
    AddLine(fb, kSupply, line.mean, line.rate);
    fb.OpMode->OpModeID = line.opMode;
    fb.OpMode->GeneralFraction = static_cast<double>(line.opMode) / 4;
    batch->AddFuelBlocks(block);
  }
  batch->blockCount = lines.size();
  batch->recordCount = static_cast<std::int64_t>(lines.size()) + 1;
  batch->complaints.GetInt("bad" + std::to_string(sequence));
  return batch;
}

TEST(AccumulatorTest, MergesInStreamOrderWhateverTheArrivalOrder) {
  // Values whose sums round differently in another order.
  const double means[] = {0.1, 1e16, -1e16, 0.7};
  const double rates[] = {1.0 / 3, 2e-17, 5.5, 1e17};
  const int arrival[] = {2, 0, 3, 1};
  ASSERT_LE(parse::ComplaintCount() + 5, parse::kMaxComplaints);

  Accumulator accumulator;
  std::vector<std::unique_ptr<StreamedBatch>> merged;
  std::vector<std::size_t> mergedAfter;
  ::testing::internal::CaptureStdout();
  for (int seq : arrival) {
    accumulator.Merge(Batch(static_cast<std::uint64_t>(seq), {{87, 10 + seq, means[seq], rates[seq]}}), merged);
    mergedAfter.push_back(merged.size());
  }
  EXPECT_EQ(mergedAfter, (std::vector<std::size_t>{0, 1, 1, 4}));
  for (std::size_t i = 0; i < merged.size(); ++i) EXPECT_EQ(merged[i]->sequence, i);
  // A batch of two: another key, and zero rates that leave the first key's sums as they are.
  accumulator.Merge(Batch(4, {{90, 3, 1, 1}, {87, 3, 0, 0}}), merged);
  // The complaints of the lines, in file order.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Unable to convert \"bad0\" to an integer: invalid syntax\n"
            "Unable to convert \"bad1\" to an integer: invalid syntax\n"
            "Unable to convert \"bad2\" to an integer: invalid syntax\n"
            "Unable to convert \"bad3\" to an integer: invalid syntax\n"
            "Unable to convert \"bad4\" to an integer: invalid syntax\n");
  EXPECT_EQ(accumulator.RecordCount(), 4 * 2 + 3);

  AccumulatedFuelBlocks accumulated = accumulator.Release();
  ASSERT_EQ(accumulated.size(), 2u);
  const zwo::ZWOOpMode opMode = OpModeOf(accumulated, KeyOf(87));
  EXPECT_EQ(opMode.OpModeID, 10);  // the first line of the file
  EXPECT_EQ(opMode.GeneralFraction, 2.5);

  zwo::FuelBlock collapsed;
  collapsed.Key = KeyOf(87);
  collapsed.OpMode = std::make_unique<zwo::ZWOOpMode>(opMode);
  aggregateOpModes(collapsed);
  // The sums over every base rate in file order, as one long list would give.
  double quant1001 = 0, rate1001 = 0, quant1002 = 0, rate1002 = 0;
  for (int seq = 0; seq < 4; ++seq) {
    quant1001 += means[seq] * 0.5;
    rate1001 += 0.5 * rates[seq];
    quant1002 += means[seq] * 0.25;
    rate1002 += 0.25 * rates[seq];
    quant1001 += means[seq] * 0.25;
    rate1001 += 0.25 * rates[seq];
  }
  ASSERT_EQ(collapsed.Emissions.size(), 2u);
  EXPECT_EQ(collapsed.Emissions[0].EmissionQuant, quant1001);
  EXPECT_EQ(collapsed.Emissions[0].EmissionRate, rate1001);
  EXPECT_EQ(collapsed.Emissions[1].EmissionQuant, quant1002);
  EXPECT_EQ(collapsed.Emissions[1].EmissionRate, rate1002);

  // The next file starts at sequence 0 with an empty map and no records.
  EXPECT_EQ(accumulator.RecordCount(), 0);
  ::testing::internal::CaptureStdout();
  accumulator.Merge(Batch(0, {{87, 1, 1, 1}}), merged);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(merged.size(), 6u);
  EXPECT_EQ(accumulator.RecordCount(), 2);
  EXPECT_EQ(OpModeOf(accumulator.Release(), KeyOf(87)).OpModeID, 1);
}

// Enough keys to make the accumulation's index grow several times, merged
// in one order and then in the reverse one: each key keeps its own sums and
// the op mode of its first line.
TEST(AccumulatorTest, ManyKeysKeepTheirOwnSums) {
  constexpr int kKeys = 3000;
  std::vector<Line> forward, backward;
  for (int k = 1; k <= kKeys; ++k) forward.push_back(Line{k, k % 7, static_cast<double>(k), 1});
  for (int k = kKeys; k >= 1; --k) backward.push_back(Line{k, 9, 0.5, static_cast<double>(k)});
  Accumulator accumulator;
  std::vector<std::unique_ptr<StreamedBatch>> merged;
  ::testing::internal::CaptureStdout();
  accumulator.Merge(Batch(0, forward), merged);
  accumulator.Merge(Batch(1, backward), merged);
  ::testing::internal::GetCapturedStdout();
  const AccumulatedFuelBlocks accumulated = accumulator.Release();
  ASSERT_EQ(accumulated.size(), static_cast<std::size_t>(kKeys));
  for (int k = 1; k <= kKeys; ++k) {
    SCOPED_TRACE(k);
    const zwo::ZWOOpMode opMode = OpModeOf(accumulated, KeyOf(k));
    EXPECT_EQ(opMode.OpModeID, k % 7);
    ASSERT_EQ(opMode.BaseRates.size(), 2u);
    // 1001 has shares 0.5 and 0.25 per line, 1002 has 0.25.
    const double k2 = k;
    EXPECT_EQ(opMode.BaseRates[0].MeanBaseRate, k2 * 0.5 + k2 * 0.25 + 0.5 * 0.5 + 0.5 * 0.25);
    EXPECT_EQ(opMode.BaseRates[0].EmissionRate, 0.5 * 1 + 0.25 * 1 + 0.5 * k2 + 0.25 * k2);
    EXPECT_EQ(opMode.BaseRates[1].MeanBaseRate, k2 * 0.25 + 0.5 * 0.25);
    EXPECT_EQ(opMode.BaseRates[1].EmissionRate, 0.25 * 1 + 0.25 * k2);
  }
}

// A key's formulations beyond the few an entry holds in itself keep their
// place and sums; an alternative fuel block is a key of its own.
TEST(AccumulatorTest, EveryFormulationKeepsItsPlaceAndSums) {
  const std::vector<Supply> sixFormulations = {{10, 6, 1},   {10, 5, 0.5}, {10, 4, 0.5},
                                               {12, 3, 0.25}, {12, 2, 2},  {12, 1, 4}};
  const std::vector<Supply> reversed(sixFormulations.rbegin(), sixFormulations.rend());
  auto batch = std::make_unique<StreamedBatch>();
  for (const std::vector<Supply>* supply : {&sixFormulations, &reversed}) {
    zwo::ZWOBlock block;
    zwo::FuelBlock& own = block.Add();
    own.Key = KeyOf(87);
    AddLine(own, *supply, 2, 8);
    zwo::FuelBlock& alternative = block.Add();
    alternative.Key = KeyOf(87);
    alternative.Key.PollutantID = 10087;
    alternative.Key.PolProcessID = 1008701;
    AddLine(alternative, {{51, 7, 1}}, 3, 5);
    batch->AddFuelBlocks(block);
    ++batch->blockCount;
  }
  ASSERT_EQ(batch->fuelBlocks.size(), 4u);
  Accumulator accumulator;
  std::vector<std::unique_ptr<StreamedBatch>> merged;
  accumulator.Merge(std::move(batch), merged);
  const AccumulatedFuelBlocks accumulated = accumulator.Release();
  ASSERT_EQ(accumulated.size(), 2u);
  const zwo::ZWOOpMode opMode = OpModeOf(accumulated, KeyOf(87));
  ASSERT_EQ(opMode.BaseRates.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const Supply& s = sixFormulations[i];
    const zwo::ZWOBaseRate& rate = opMode.BaseRates[i];
    EXPECT_EQ(rate.FuelFormulationID, s.formulation);
    EXPECT_EQ(rate.FuelSubTypeID, s.subType);
    EXPECT_EQ(rate.MarketShare, 1);
    // Twice the line's share of 2 and 8; the shares are powers of two, so exact.
    EXPECT_EQ(rate.MeanBaseRate, 2 * (2 * s.share));
    EXPECT_EQ(rate.EmissionRate, 2 * (s.share * 8));
  }
  zwo::ZWOKey alternativeKey = KeyOf(87);
  alternativeKey.PollutantID = 10087;
  alternativeKey.PolProcessID = 1008701;
  const zwo::ZWOOpMode alternative = OpModeOf(accumulated, alternativeKey);
  ASSERT_EQ(alternative.BaseRates.size(), 1u);
  EXPECT_EQ(alternative.BaseRates[0].MeanBaseRate, 6);
  EXPECT_EQ(alternative.BaseRates[0].EmissionRate, 10);
}

// Each field packs up to its width and no further, and never when negative;
// the largest value of one field gives a form of its own.
TEST(PackedKeyTest, FieldsPackUpToTheirWidths) {
  struct Field {
    const char* name;
    std::int64_t StreamedKey::*member;
    int bits;
  } fields[] = {
      {"SourceTypeID", &StreamedKey::SourceTypeID, 16}, {"RoadTypeID", &StreamedKey::RoadTypeID, 8},
      {"AvgSpeedBinID", &StreamedKey::AvgSpeedBinID, 8}, {"HourDayID", &StreamedKey::HourDayID, 16},
      {"PollutantID", &StreamedKey::PollutantID, 16},    {"ProcessID", &StreamedKey::ProcessID, 8},
      {"ModelYearID", &StreamedKey::ModelYearID, 16},    {"FuelTypeID", &StreamedKey::FuelTypeID, 8},
      {"RegClassID", &StreamedKey::RegClassID, 8},       {"PolProcessID", &StreamedKey::PolProcessID, 23},
  };
  const StreamedKey zero;
  const PackedKey zeroPacked = PackedKey::Of(zero);
  ASSERT_TRUE(zeroPacked.Packed());
  std::vector<PackedKey> largest;
  for (const Field& field : fields) {
    SCOPED_TRACE(field.name);
    StreamedKey key;
    key.*field.member = (std::int64_t{1} << field.bits) - 1;
    const PackedKey packed = PackedKey::Of(key);
    EXPECT_TRUE(packed.Packed());
    EXPECT_NE(packed, zeroPacked);
    for (const PackedKey& other : largest) EXPECT_NE(packed, other);
    largest.push_back(packed);
    key.*field.member = std::int64_t{1} << field.bits;
    EXPECT_EQ(PackedKey::Of(key), PackedKey());
    key.*field.member = -1;
    EXPECT_EQ(PackedKey::Of(key), PackedKey());
  }
}

// Keys that do not pack share the form {0, 0}, yet each keeps its own sums,
// apart from the keys that pack, in the order the keys first came: also two
// whose hashes pick the same bits of the index, so that only the whole keys
// tell them apart.
TEST(AccumulatorTest, KeysThatDoNotPackKeepTheirOwnSums) {
  zwo::ZWOBlock probe;
  zwo::FuelBlock& probed = probe.Add();
  probed.Key = KeyOf(87);
  AddLine(probed, {{10, 1001, 1}}, 1, 1);
  std::unordered_map<std::uint32_t, std::int64_t> seen;
  std::int64_t first = 0;
  std::int64_t second = 0;
  for (std::int64_t polProcess = std::int64_t{1} << 40; second == 0; ++polProcess) {
    probed.Key.PolProcessID = polProcess;
    StreamedBatch batch;
    batch.AddFuelBlocks(probe);
    const auto [met, added] = seen.emplace(batch.fuelBlocks[0].slotHash, polProcess);
    if (!added) {
      first = met->second;
      second = polProcess;
    }
  }

  const std::int64_t polProcesses[] = {8701, first, -5, second, 8701, first, -5};
  auto batch = std::make_unique<StreamedBatch>();
  double mean = 1;
  for (std::int64_t polProcess : polProcesses) {
    zwo::ZWOBlock block;
    zwo::FuelBlock& fb = block.Add();
    fb.Key = KeyOf(87);
    fb.Key.PolProcessID = polProcess;
    AddLine(fb, {{10, 1001, 1}}, mean, 2 * mean);
    mean *= 2;
    batch->AddFuelBlocks(block);
    ++batch->blockCount;
  }
  Accumulator accumulator;
  std::vector<std::unique_ptr<StreamedBatch>> merged;
  accumulator.Merge(std::move(batch), merged);
  const AccumulatedFuelBlocks accumulated = accumulator.Release();
  std::vector<std::int64_t> order;
  std::vector<double> means, rates;
  accumulated.ForEach([&](const StreamedKey& key, const zwo::ZWOOpMode& opMode) {
    order.push_back(key.PolProcessID);
    ASSERT_EQ(opMode.BaseRates.size(), 1u);
    means.push_back(opMode.BaseRates[0].MeanBaseRate);
    rates.push_back(opMode.BaseRates[0].EmissionRate);
  });
  EXPECT_EQ(order, (std::vector<std::int64_t>{8701, first, -5, second}));
  // The lines' means are 1, 2, 4, ... in order: 8701 has lines 0 and 4,
  // `first` 1 and 5, -5 2 and 6, `second` 3.
  EXPECT_EQ(means, (std::vector<double>{1 + 16, 2 + 32, 4 + 64, 8}));
  EXPECT_EQ(rates, (std::vector<double>{2 * 17, 2 * 34, 2 * 68, 2 * 8}));
}

// The whole key made from a streamed key's varying fields is the streamed
// key, also where shore power or an alternative fuel block left a
// PolProcessID that CalcIDs would not give.
TEST(FullKeyTest, MakesTheStreamedKeyFromItsVaryingFields) {
  const zwo::AgeGroupTable ageGroups{{5, 3}, {25, 4}};
  zwo::ZWOKey constantKey;
  constantKey.StateID = 26;
  constantKey.CountyID = 26161;
  constantKey.ZoneID = 261610;
  constantKey.LinkID = 7;
  constantKey.YearID = 2020;
  constantKey.MonthID = 7;
  struct Case {
    const char* name;
    std::int64_t pollutant, process, hourDay, modelYear;
    std::int64_t newProcess, newPollutant, newPolProcess;  // 0: as streamed
  } cases[] = {
      {"running", 87, 1, 85, 2015, 0, 0, 0},
      {"age group of its own", 2, 2, 241, 1995, 0, 0, 0},
      {"shore power", 3, 91, 15, 2015, 93, 0, 0},
      {"alternative fuel block", 87, 1, 85, 2015, 0, 10087, 1008701},
      {"negative hour and day", 1, 1, -37, 2030, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zwo::ZWOKey key = constantKey;
    key.SourceTypeID = 21;
    key.RoadTypeID = 4;
    key.AvgSpeedBinID = 3;
    key.HourDayID = c.hourDay;
    key.PollutantID = c.pollutant;
    key.ProcessID = c.process;
    key.ModelYearID = c.modelYear;
    key.FuelTypeID = 1;
    key.RegClassID = 30;
    key.DayID = c.hourDay % 10;
    key.HourID = c.hourDay / 10;
    key.CalcIDs(ageGroups);
    if (c.newProcess != 0) key.ProcessID = c.newProcess;
    if (c.newPollutant != 0) key.PollutantID = c.newPollutant;
    if (c.newPolProcess != 0) key.PolProcessID = c.newPolProcess;
    EXPECT_EQ(FullKey(StreamedKey::Of(key), constantKey, ageGroups), key);
  }
}

// Several threads merging at once, each handing in batches in a shuffled
// order: every batch is merged once, and the sums and the op mode kept are
// those of file order, with values whose sums round differently in any
// other order.
TEST(AccumulatorTest, ThreadsMergingAtOnceKeepStreamOrder) {
  constexpr std::size_t kBatches = 400;
  constexpr int kThreads = 4;
  const double means[] = {0.1, 1e16, -1e16, 0.7, 3.3};
  std::vector<std::unique_ptr<StreamedBatch>> batches;
  for (std::size_t seq = 0; seq < kBatches; ++seq) {
    batches.push_back(Batch(seq, {{87, static_cast<std::int64_t>(seq), means[seq % 5], means[(seq + 2) % 5]}}));
  }
  std::shuffle(batches.begin(), batches.end(), std::mt19937(5));
  parse::ShouldComplain = false;
  Accumulator accumulator;
  std::atomic<std::size_t> nextBatch{0};
  std::vector<std::vector<std::unique_ptr<StreamedBatch>>> merged(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t i = nextBatch++; i < kBatches; i = nextBatch++) {
        accumulator.Merge(std::move(batches[i]), merged[static_cast<std::size_t>(t)]);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  parse::ShouldComplain = true;

  std::vector<std::uint64_t> sequences;
  for (const auto& list : merged) {
    for (const auto& batch : list) sequences.push_back(batch->sequence);
  }
  std::sort(sequences.begin(), sequences.end());
  ASSERT_EQ(sequences.size(), kBatches);
  for (std::size_t seq = 0; seq < kBatches; ++seq) EXPECT_EQ(sequences[seq], seq);
  EXPECT_EQ(accumulator.RecordCount(), static_cast<std::int64_t>(2 * kBatches));

  const AccumulatedFuelBlocks accumulated = accumulator.Release();
  const zwo::ZWOOpMode opMode = OpModeOf(accumulated, KeyOf(87));
  EXPECT_EQ(opMode.OpModeID, 0);
  double mean1001 = 0, rate1001 = 0, mean1002 = 0, rate1002 = 0;
  for (std::size_t seq = 0; seq < kBatches; ++seq) {
    const double mean = means[seq % 5], rate = means[(seq + 2) % 5];
    mean1001 += mean * 0.5;
    rate1001 += 0.5 * rate;
    mean1002 += mean * 0.25;
    rate1002 += 0.25 * rate;
    mean1001 += mean * 0.25;
    rate1001 += 0.25 * rate;
  }
  ASSERT_EQ(opMode.BaseRates.size(), 2u);
  EXPECT_EQ(opMode.BaseRates[0].MeanBaseRate, mean1001);
  EXPECT_EQ(opMode.BaseRates[0].EmissionRate, rate1001);
  EXPECT_EQ(opMode.BaseRates[1].MeanBaseRate, mean1002);
  EXPECT_EQ(opMode.BaseRates[1].EmissionRate, rate1002);
}

// The weights read "smfrsbdsummary" from a fresh folder of their own.
class ActivityWeightTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("tallier_activity_weight_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
            "_" + std::to_string(std::random_device()()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    for (std::int64_t hourDay : {85, 95}) {
      tables.universalActivity[{hourDay, 2015, 21}] = 2;
      tables.universalActivity[{hourDay, 2016, 21}] = 2;
      tables.universalActivityHourDayIDs.insert(hourDay);
    }
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void WriteSummary(const std::string& content) const { std::ofstream(dir_ / "smfrsbdsummary") << content; }

  activityWeightDetail Weight(std::int64_t hourDay, std::int64_t modelYear, std::int64_t fuelType,
                              std::int64_t regClass) const {
    return tables.activityWeight.at({hourDay, modelYear, 21, fuelType, regClass});
  }

  std::filesystem::path dir_;
  Tables tables;
};

TEST_F(ActivityWeightTest, NormalisesOverTheDiscardedFields) {
  // Source type 21: model year 2015 fuel 1 reg classes 30 (1, given as two
  // lines) and 40 (3); model year 2016 fuel 2 reg class 30 (4). Each is
  // multiplied by the activity 2 of both hour-days.
  tables.universalActivity[{85, 2015, 31}] = 2;
  tables.universalActivity[{95, 2015, 31}] = 2;
  WriteSummary("21\t2015\t1\t30\t0.5\n21\t2015\t1\t30\t0.5\n21\t2015\t1\t40\t3\n21\t2016\t2\t30\t4\n31\t2015\t1\t30\t9\nshort\n");
  struct Case {
    const char* name;
    ActivitySwitches switches;
    double w2015r30, w2015r40, w2016r30;
  } cases[] = {
      {"no discard: every entry is its own total", {.aggregateSMFR = true}, 1, 1, 1},
      {"discard reg class", {.aggregateSMFR = true, .discardRegClassID = true}, 0.25, 0.75, 1},
      {"discard reg class, model year and fuel type",
       {.aggregateSMFR = true, .discardModelYearID = true, .discardFuelTypeID = true, .discardRegClassID = true},
       0.125, 0.375, 0.5},
      {"discard source type only", {.aggregateSMFR = true, .discardSourceTypeID = true}, 2.0 / 20, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tables.activityWeight.clear();
    ComputeActivityWeights(dir_, tables, c.switches);
    EXPECT_EQ(tables.activityWeight.size(), 8u);  // 4 keys of source types 21 and 31, 2 hour-days
    for (std::int64_t hourDay : {85, 95}) {
      EXPECT_EQ(Weight(hourDay, 2015, 1, 30).smfrFraction, c.w2015r30);
      EXPECT_EQ(Weight(hourDay, 2015, 1, 40).smfrFraction, c.w2015r40);
      EXPECT_EQ(Weight(hourDay, 2016, 2, 30).smfrFraction, c.w2016r30);
      EXPECT_EQ(Weight(hourDay, 2015, 1, 30).smfrRatesFraction, c.w2015r30);
    }
  }
}

TEST_F(ActivityWeightTest, IdleAndAuxiliaryPowerFractionsDivideTheRateFractions) {
  WriteSummary("21\t2015\t1\t30\t1\n21\t2016\t1\t30\t1\n");
  tables.apuEmissionRateFraction[{2015, 1}] = 0.4;
  tables.ShorepowerEmissionRateFraction[{2016, 1}] = 0.1;
  tables.apuEmissionRateFraction[{2016, 1}] = 0.4;
  tables.ExtendedIdleEmissionRateFraction[{2015, 1}] = 0.5;
  struct Case {
    const char* name;
    ActivitySwitches switches;
    double raw2015, raw2016;  // the rate fractions before normalising: 2 divided as switched
  } cases[] = {
      {"neither", {.aggregateSMFR = true, .discardModelYearID = true}, 2, 2},
      {"auxiliary power", {.aggregateSMFR = true, .adjustAPUEmissionRate = true, .discardModelYearID = true}, 2 / 0.4,
       2 / (0.4 + 0.1)},
      {"idle", {.aggregateSMFR = true, .adjustExtendedIdleEmissionRate = true, .discardModelYearID = true}, 2 / 0.5, 2},
      {"both",
       {.aggregateSMFR = true,
        .adjustExtendedIdleEmissionRate = true,
        .adjustAPUEmissionRate = true,
        .discardModelYearID = true},
       2 / 0.5 / 0.4,
       2 / (0.4 + 0.1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tables.activityWeight.clear();
    ComputeActivityWeights(dir_, tables, c.switches);
    const double total = c.raw2015 + c.raw2016;
    EXPECT_EQ(Weight(85, 2015, 1, 30).smfrRatesFraction, c.raw2015 / total);
    EXPECT_EQ(Weight(85, 2016, 1, 30).smfrRatesFraction, c.raw2016 / total);
    EXPECT_EQ(Weight(85, 2015, 1, 30).smfrFraction, 0.5);
  }
}

TEST_F(ActivityWeightTest, ZeroTotalsAndSwitchedOffWeights) {
  WriteSummary("21\t2015\t1\t30\t0\n");
  ComputeActivityWeights(dir_, tables, {.aggregateSMFR = true});
  EXPECT_EQ(Weight(85, 2015, 1, 30).smfrFraction, 0);
  EXPECT_EQ(Weight(85, 2015, 1, 30).smfrRatesFraction, 0);

  tables.activityWeight.clear();
  ComputeActivityWeights(dir_, tables, {});
  EXPECT_TRUE(tables.activityWeight.empty());

  std::filesystem::remove(dir_ / "smfrsbdsummary");
  ComputeActivityWeights(dir_, tables, {.aggregateSMFR = true});
  EXPECT_TRUE(tables.activityWeight.empty());
}

TEST(ApplyActivityTest, SwitchesDecideWhichScaleApplies) {
  Tables tables;
  tables.activityWeight[{85, 2015, 21, 1, 30}] = activityWeightDetail{0.25, 0.5};
  tables.universalActivity[{85, 2015, 21}] = 3;
  struct Case {
    const char* name;
    ActivitySwitches switches;
    std::int64_t regClass;
    double quant, rate;  // of an emission with quantity 8 and rate 4
  } cases[] = {
      {"nothing", {}, 30, 8, 4},
      {"weights without a way to apply them", {.aggregateSMFR = true}, 30, 8, 4},
      {"emission rate only", {.aggregateSMFR = true, .adjustEmissionRateOnly = true}, 30, 8, 2},
      {"both ways: rate only",
       {.aggregateSMFR = true, .adjustEmissionRateOnly = true, .adjustMeanBaseRateAndEmissionRate = true}, 30, 8, 2},
      {"mean and rate", {.aggregateSMFR = true, .adjustMeanBaseRateAndEmissionRate = true}, 30, 2, 2},
      {"no weight for the key", {.aggregateSMFR = true, .adjustMeanBaseRateAndEmissionRate = true}, 40, 8, 4},
      {"activity only", {.applyActivity = true}, 30, 24, 4},
      {"activity and weights",
       {.aggregateSMFR = true, .adjustMeanBaseRateAndEmissionRate = true, .applyActivity = true}, 30, 6, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zwo::FuelBlock fb;
    fb.Key.HourID = 8;
    fb.Key.DayID = 5;
    fb.Key.YearID = 2020;
    fb.Key.ModelYearID = 2015;
    fb.Key.SourceTypeID = 21;
    fb.Key.FuelTypeID = 1;
    fb.Key.RegClassID = c.regClass;
    fb.Key.CalcIDs(zwo::AgeGroupTable{});
    fb.Add(10, 1001, 8, 4);
    ApplyActivity(tables, fb, c.switches);
    EXPECT_EQ(fb.Emissions[0].EmissionQuant, c.quant);
    EXPECT_EQ(fb.Emissions[0].EmissionRate, c.rate);
    EXPECT_EQ(fb.TotalEmissionQuant, c.quant);
    EXPECT_EQ(fb.TotalEmissionRate, c.rate);
  }
}

}  // namespace
}  // namespace baseratecalculator
