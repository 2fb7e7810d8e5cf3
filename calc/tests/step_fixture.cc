/*
 * Builds the blocks that tests of calculator steps feed in, and checks what the steps add to them.
 * MakeBlock turns Source rows into input fuel blocks; after the step has run on that block,
 * DerivedOf needs the number of fuel blocks it held before. It checks the later ones and returns
 * them in a fixed order, which ExpectDerived relies on because it compares by position. Mismatches
 * are recorded as GoogleTest failures of the running test.
 */
#include "calc/tests/step_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "calc/zwo/zworeader/tables.h"
#include "common/process_id.h"

namespace step_testing {

TempDir::TempDir(const std::string& name)
    : path_(std::filesystem::temp_directory_path() /
            ("tallier_steps_" + std::to_string(common::CurrentProcessId()) + "_" + name)) {
  // Process ids are reused, so a folder left by an earlier run may have this name; its files must
  // not mix with this test's.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() { std::filesystem::remove_all(path_); }

void TempDir::Write(const std::string& name, const std::string& content) const {
  std::ofstream(path_ / name, std::ios::binary) << content;
}

std::string TestName() {
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  // Parameterized tests have names such as Reads/0, where the slash would be taken as a folder
  // separator.
  std::replace(name.begin(), name.end(), '/', '_');
  return name;
}

zwo::FuelBlock MakeFuelBlock(const Source& source) {
  zwo::FuelBlock fuelBlock = zwo::NewFuelBlock(nullptr);
  zwo::ZWOKey& key = fuelBlock.Key;
  key.YearID = 2020;
  key.MonthID = source.monthID;
  key.CountyID = 26161;
  key.PollutantID = source.pollutantID;
  key.ProcessID = source.processID;
  key.FuelTypeID = source.fuelTypeID;
  key.ModelYearID = source.modelYearID;
  key.RegClassID = source.regClassID;
  key.SourceTypeID = source.sourceTypeID;
  key.EngTechID = source.engTechID;
  key.HPID = source.hpID;
  key.SCC = "2270002003";
  // Works out ids from the fields set above, so it has to come after them: with the default model
  // year, 2020 - 2015 gives AgeID 5. The empty table supplies no age group.
  key.CalcIDs(zwo::AgeGroupTable{});
  for (const zwo::ZWOEmission& e : source.emissions) fuelBlock.AddEmission(e);
  fuelBlock.SetAsInput();
  return fuelBlock;
}

zwo::ZWOBlock MakeBlock(const std::vector<Source>& sources) {
  zwo::ZWOBlock block;
  for (const Source& source : sources) block.AddFuelBlock(MakeFuelBlock(source));
  return block;
}

std::vector<Derived> DerivedOf(const zwo::ZWOBlock& block, std::size_t arrived) {
  std::vector<Derived> derived;
  // Steps append to the block they are given: with 2 inputs and 5 fuel blocks afterwards, indexes
  // 2 to 4 are the derived ones.
  for (std::size_t i = arrived; i < block.FuelBlocks.size(); ++i) {
    const zwo::FuelBlock& made = block.FuelBlocks[i];
    EXPECT_FALSE(made.HasBeenWritten);
    // Each input key is copied and given the derived block's pollutant, process and
    // pollutant-process, so the comparison depends on the remaining fields alone. With arrived 0
    // there is no input to match, and each derived block fails.
    const bool keyOfAnInput = std::any_of(block.FuelBlocks.begin(), block.FuelBlocks.begin() + arrived,
                                          [&](const zwo::FuelBlock& input) {
                                            zwo::ZWOKey key = input.Key;
                                            key.PollutantID = made.Key.PollutantID;
                                            key.ProcessID = made.Key.ProcessID;
                                            key.PolProcessID = made.Key.PolProcessID;
                                            return key == made.Key;
                                          });
    EXPECT_TRUE(keyOfAnInput) << "pollutant-process " << made.Key.PolProcessID;
    double quant = 0;
    double rate = 0;
    for (const zwo::ZWOEmission& e : made.Emissions) {
      quant += e.EmissionQuant;
      rate += e.EmissionRate;
    }
    // The totals are compared exactly, so the order of adding matters: 0.1 + 0.2 + 0.3 and 0.3 +
    // 0.2 + 0.1 differ in the last bit. The sums here run in list order.
    EXPECT_EQ(made.TotalEmissionQuant, quant);
    EXPECT_EQ(made.TotalEmissionRate, rate);
    derived.push_back(Derived{made.Key.PollutantID, made.Key.ProcessID, made.Key.PolProcessID, made.Emissions});
  }
  // Stable, so derived blocks that share a pollutant-process stay in block order and expected
  // lists can name them in that order.
  std::stable_sort(derived.begin(), derived.end(),
                   [](const Derived& a, const Derived& b) { return a.polProcessID < b.polProcessID; });
  return derived;
}

void ExpectDerived(const std::vector<Derived>& actual, const std::vector<Derived>& expected) {
  // ASSERT leaves the function on a mismatch, which keeps the indexing below inside both lists;
  // the check of the emission counts does the same for the inner loop.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    SCOPED_TRACE("derived fuel block of pollutant-process " + std::to_string(expected[i].polProcessID));
    EXPECT_EQ(actual[i].polProcessID, expected[i].polProcessID);
    EXPECT_EQ(actual[i].pollutantID, expected[i].pollutantID);
    EXPECT_EQ(actual[i].processID, expected[i].processID);
    ASSERT_EQ(actual[i].emissions.size(), expected[i].emissions.size());
    for (std::size_t j = 0; j < actual[i].emissions.size(); ++j) {
      const zwo::ZWOEmission& a = actual[i].emissions[j];
      const zwo::ZWOEmission& e = expected[i].emissions[j];
      EXPECT_EQ(a.FuelSubTypeID, e.FuelSubTypeID) << "emission " << j;
      EXPECT_EQ(a.FuelFormulationID, e.FuelFormulationID) << "emission " << j;
      EXPECT_EQ(a.EmissionQuant, e.EmissionQuant) << "emission " << j;
      EXPECT_EQ(a.EmissionRate, e.EmissionRate) << "emission " << j;
    }
  }
}

void AddFormulation(zwo::Tables& tables, const FormulationRow& row) {
  // Fields that FormulationRow lacks keep FuelFormulation's defaults. A row whose id is already in
  // the table replaces the earlier formulation.
  zwo::FuelFormulation formulation;
  formulation.FuelFormulationID = row.id;
  formulation.FuelSubTypeID = row.fuelSubTypeID;
  formulation.ETOHVolume = row.etoh;
  formulation.MTBEVolume = row.mtbe;
  formulation.ETBEVolume = row.etbe;
  formulation.TAMEVolume = row.tame;
  formulation.VolToWtPercentOxy = row.volToWtPercentOxy;
  tables.FuelFormulations[row.id] = formulation;
}

}  // namespace step_testing
