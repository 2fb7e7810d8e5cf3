#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "calc/nrairtoxics/calculator.h"
#include "calc/nrairtoxics/tables.h"
#include "calc/tests/step_fixture.h"
#include "calc/zwo/permits.h"
#include "common/heap_size.h"

namespace nrairtoxics {
namespace {

// One block permit, so every cycle reuses the same block: the reader's 25
// lines of pollutant 80 and of an integrated species, each with 4
// formulations, pass the non-HAP TOG step, which appends one derived fuel
// block per line, and the writer's recycle. What the block keeps for reuse
// must stop growing, however many cycles run.
TEST(StepReuseTest, ABlockReusedThroughAStepThatDerivesStopsGrowing) {
  constexpr int kLines = 25;
  auto zwoTables = std::make_shared<zwo::Tables>();
  zwoTables->NeededPolProcessIDs = {8801};
  auto tables = std::make_shared<Tables>();
  tables->NRIntegratedSpecies = {20};
  zwo::AddBlockPermissions(1);
  // The step's thread may outlive the test body: the queues live as long as
  // the process.
  static auto* const in = new zwo::BlockQueue(1);
  static auto* const out = new zwo::BlockQueue(1);
  zwo::StartBlockWorkers(1, *in, *out, [tables, zwoTables] { return NonHAPTOGCalculator(tables, zwoTables); });

  const auto cycle = [&] {
    std::unique_ptr<zwo::ZWOBlock> block = zwo::New();
    const std::size_t spares = block->SpareEmissionLists();
    for (int line = 0; line < kLines; ++line) {
      zwo::FuelBlock& input = block->Add();
      input.Key.PollutantID = line % 2 == 0 ? 80 : 20;
      input.Key.ProcessID = 1;
      for (int formulation = 0; formulation < 4; ++formulation) input.Add(20, 2001 + formulation, 1.0, 0.5);
      input.SetAsInput();
    }
    in->Put(std::move(block));
    block = *out->Take();
    EXPECT_EQ(block->FuelBlocks.size(), 2u * kLines);
    zwo::Recycle(std::move(block));
    return spares;
  };

  for (int i = 0; i < 10; ++i) cycle();
  EXPECT_EQ(cycle(), 2u * kLines);
  const std::uint64_t heapBefore = common::HeapBytesInUse();
  for (int i = 0; i < 2000; ++i) cycle();
  EXPECT_EQ(cycle(), 2u * kLines);
  // Growing by one list per derived fuel block would add megabytes here.
  EXPECT_LE(common::HeapBytesInUse(), heapBefore + 16 * 1024);
  in->Close();
}

}  // namespace
}  // namespace nrairtoxics
