// The support and fuel tables of the worker output reader, read from a folder.
#include "calc/zwo/zworeader/tables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "calc/zwo/blocks.h"
#include "common/process_id.h"

namespace zwo {
namespace {

void Write(const std::filesystem::path& dir, const std::string& name, const std::string& content) {
  // The temporary stream closes at the end of the statement, so the content is on disk before
  // ReadTables opens the file.
  std::ofstream(dir / name, std::ios::binary) << content;
}

// Gives a line of 19 fields of which just the first three vary. The fixed fourth field, 30, and
// the last, 320, are checked below as SulfurLevel and T90.
std::string Formulation(const std::string& id, const std::string& subType, const std::string& rvp) {
  return id + "\t" + subType + "\t" + rvp + "\t30\t10\t0\t0\t0\t25\t12\t0.6\t50\t85\t3.5\t0\t0\t0\t200\t320\n";
}

TEST(ReadTablesTest, BuildsTheSupportAndFuelTables) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
      ("tallier_tables_test_" + std::to_string(common::CurrentProcessId()));
  // Clears what an earlier run with the same process id may have left, since a stray table file
  // would change the counts.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);

  // The third line has three of the six fields and does not qualify; if it did, StateID would end
  // up as 1 instead of 26.
  Write(dir, "extconstants", "1\t2\t3\t4\t5\t6\n26\t26161\t261610\t0\t2020\t7\n1\t2\t3\n");
  // The second line has no age group and is skipped, which leaves one entry.
  Write(dir, "extagecategory", "5\t502\n6\n");
  // A field beyond the first does no harm: 9001 is still taken.
  Write(dir, "extpollutantprocess", "8701\n9001\textra\n");
  // An empty or NULL category gives no byte to keep: skipped.
  Write(dir, "extnrhpcategory", "75\t11\tSmall\n100\t11\t\n175\t11\t\\N\n");
  // Y marks the type as subject to evaporation, while the word yes does not.
  Write(dir, "extfueltype", "1\t0.75\tY\n2\t0.85\tyes\n");
  Write(dir, "extnrfueltype", "2\t0.9\tT\n");
  // Subtype 12 names fuel type 9, which neither fuel type table has, so its link stays null.
  Write(dir, "extfuelsubtype", "10\t1\t1\t1\t0.87\t1\t0.1\n12\t9\t1\t1\t0.87\t1\t0.1\n");
  // Subtype 21 names type 1, which is only in the onroad table, to exercise the fallback.
  Write(dir, "extnrfuelsubtype", "20\t2\t1\t1\t0.87\t1\t0.1\n21\t1\t1\t1\t0.87\t1\t0.1\n");
  Write(dir, "extfuelformulation",
        Formulation("1001", "10", "9") + Formulation("1001", "10", "7.8") + Formulation("1201", "12", "9") +
            Formulation("1300", "13", "9"));
  // 1001 stays onroad; the first nonroad 2001 counts.
  Write(dir, "extnrfuelformulation",
        Formulation("1001", "20", "1") + Formulation("2001", "20", "2") + Formulation("2001", "20", "3") +
            Formulation("2101", "10", "4"));
  // The first three lines share one key of county, year, month and fuel type; the August line
  // starts a second key.
  Write(dir, "extfuelsupply",
        "26161\t2020\t7\t1\t10\t1001\t0.5\n"
        "26161\t2020\t7\t1\t12\t1201\t0.25\n"
        "26161\t2020\t7\t1\t99\t9999\t0.25\n"
        "26161\t2020\t8\t1\t10\t1001\t1\n");
  // All four lines share one key. Formulation 2001 comes twice with different shares, and the last
  // line names an onroad formulation.
  Write(dir, "extnrfuelsupply",
        "26161\t2020\t7\t2\t20\t2001\t0.125\n"
        "26161\t2020\t7\t2\t20\t2101\t0.25\n"
        "26161\t2020\t7\t2\t20\t2001\t0.375\n"
        "26161\t2020\t7\t2\t10\t1001\t0.25\n");

  ::testing::internal::CaptureStdout();
  const std::shared_ptr<const Tables> tables = ReadTables(dir);
  const Tables& t = *tables;
  const std::string console = ::testing::internal::GetCapturedStdout();
  // Removed before the checks, because a failing ASSERT leaves the test at once and would leave
  // the folder behind.
  std::filesystem::remove_all(dir);

  // The type and subtype counts cover the onroad tables alone. The 5 formulations are the distinct
  // ids 1001, 1201, 1300, 2001 and 2101. Supply entries are keys, not lines: July and August make
  // 2, and the four nonroad lines make 1. The maximum of 4 is the length of that nonroad list,
  // against 2 for onroad July.
  EXPECT_EQ(console,
            "Loaded 2 fuel types, 2 fuel subtypes, 5 fuelformulations\n"
            "Loaded 2 fuel supply entries, 1 Nonroad fuel supply entries, maxEntriesPerFuel = 4\n");

  // The last qualifying line counts.
  EXPECT_EQ(t.Constants.StateID, 26);
  EXPECT_EQ(t.Constants.CountyID, 26161);
  EXPECT_EQ(t.Constants.ZoneID, 261610);
  EXPECT_EQ(t.Constants.LinkID, 0);
  EXPECT_EQ(t.Constants.YearID, 2020);
  EXPECT_EQ(t.Constants.MonthID, 7);

  EXPECT_EQ(t.AgeGroups.size(), 1u);
  ZWOKey key;
  key.YearID = 2020;
  key.ModelYearID = 2015;
  // The age is 2020 - 2015 = 5, which the one age category line maps to group 502.
  key.CalcIDs(t.AgeGroups);
  EXPECT_EQ(key.AgeID, 5);
  EXPECT_EQ(key.AgeGroupID, 502);

  EXPECT_EQ(t.NeededPolProcessIDs, (std::unordered_set<std::int64_t>{8701, 9001}));

  ASSERT_EQ(t.NRHPCategory.size(), 1u);
  EXPECT_EQ((t.NRHPCategory.at(NRHPCategoryKey{75, 11})), 'S');

  EXPECT_TRUE(t.FuelTypes.at(1).SubjectToEvapCalculations);
  EXPECT_FALSE(t.FuelTypes.at(2).SubjectToEvapCalculations);
  EXPECT_EQ(t.FuelTypes.at(2).FuelDensity, 0.85);
  EXPECT_EQ(t.NRFuelTypes.size(), 1u);

  // Addresses are compared, so the link has to lead to the entry in this Tables' own map and not
  // to an equal copy.
  EXPECT_EQ(t.FuelSubTypes.at(10).FuelType, &t.FuelTypes.at(1));
  EXPECT_EQ(t.FuelSubTypes.at(12).FuelType, nullptr);  // type 9 is unknown
  EXPECT_EQ(t.NRFuelSubTypes.at(20).FuelType, &t.NRFuelTypes.at(2));
  EXPECT_EQ(t.NRFuelSubTypes.at(21).FuelType, &t.FuelTypes.at(1));  // falls back to onroad types

  const FuelFormulation& onroad = t.FuelFormulations.at(1001);
  EXPECT_EQ(onroad.RVP, 7.8);  // a later onroad line replaces the earlier one
  EXPECT_EQ(onroad.FuelSubType, &t.FuelSubTypes.at(10));
  // A formulation line has no fuel type of its own; it comes through the subtype, here 10 and then
  // type 1.
  EXPECT_EQ(onroad.FuelTypeID, 1);
  EXPECT_EQ(onroad.SulfurLevel, 30);
  EXPECT_EQ(onroad.T90, 320);
  EXPECT_EQ(t.FuelFormulations.at(1300).FuelSubType, nullptr);
  // Subtype 13 is in neither subtype table, so there is no link to take a fuel type from and the
  // id stays 0.
  EXPECT_EQ(t.FuelFormulations.at(1300).FuelTypeID, 0);
  EXPECT_EQ(t.FuelFormulations.at(2001).RVP, 2);
  EXPECT_EQ(t.FuelFormulations.at(2001).FuelSubType, &t.NRFuelSubTypes.at(20));
  EXPECT_EQ(t.FuelFormulations.at(2001).FuelTypeID, 2);
  EXPECT_EQ(t.FuelFormulations.at(2101).FuelSubType, &t.FuelSubTypes.at(10));  // falls back to onroad subtypes

  const std::vector<FuelSupplyDetail>& july = t.FuelSupply.at(FuelSupplyKey{26161, 2020, 7, 1});
  ASSERT_EQ(july.size(), 2u);  // the unknown formulation 9999 is ignored
  EXPECT_EQ(july[0].FuelFormulationID, 1001);
  EXPECT_EQ(july[0].MarketShare, 0.5);
  EXPECT_EQ(july[0].FuelFormulation, &onroad);
  EXPECT_EQ(july[1].FuelSubTypeID, 12);
  const std::vector<FuelSupplyDetail>& nonroad = t.NRFuelSupply.at(FuelSupplyKey{26161, 2020, 7, 2});
  // The two lines for 2001 stay separate entries, with their shares 0.125 and 0.375 not added
  // together.
  ASSERT_EQ(nonroad.size(), 4u);
  EXPECT_EQ(nonroad[2].MarketShare, 0.375);  // file order
  // The room for emissions follows the longest supply list, onroad or nonroad: the larger of 2 and
  // 4.
  EXPECT_EQ(t.EmissionsPerFuelBlock, 4u);
}

// Each read makes a value of its own from its folder alone; without any fuel
// supply the emission lists keep the default room.
TEST(ReadTablesTest, EachReadIsAValueOfItsOwnFolder) {
  const std::filesystem::path base = std::filesystem::temp_directory_path() /
      ("tallier_tables_values_" + std::to_string(common::CurrentProcessId()));
  std::filesystem::remove_all(base);
  struct Folder {
    std::string name, constants, ages, supply;
  } folders[] = {
      {"a", "26\t26161\t261610\t0\t2020\t7\n", "5\t502\n", "26161\t2020\t7\t1\t10\t1001\t1\n"},
      {"b", "6\t6037\t60370\t0\t2031\t1\n", "", ""},
  };
  for (const Folder& f : folders) {
    std::filesystem::create_directories(base / f.name);
    Write(base / f.name, "extconstants", f.constants);
    Write(base / f.name, "extagecategory", f.ages);
    Write(base / f.name, "extpollutantprocess", "");
    Write(base / f.name, "extfuelformulation", Formulation("1001", "10", "9"));
    Write(base / f.name, "extfuelsupply", f.supply);
  }
  ::testing::internal::CaptureStdout();
  // Both folders are read before either result is checked, so state shared between reads would
  // show: the year of a would turn from 2020 into 2031.
  const std::shared_ptr<const Tables> a = ReadTables(base / "a");
  const std::shared_ptr<const Tables> b = ReadTables(base / "b");
  const std::string console = ::testing::internal::GetCapturedStdout();
  std::filesystem::remove_all(base);

  // The folders have no fuel type, subtype or nonroad files; these count as empty and nothing is
  // printed about them. Formulation 1001 is still counted although its subtype 10 is unknown.
  EXPECT_EQ(console,
            "Loaded 0 fuel types, 0 fuel subtypes, 1 fuelformulations\n"
            "Loaded 1 fuel supply entries, 0 Nonroad fuel supply entries, maxEntriesPerFuel = 1\n"
            "Loaded 0 fuel types, 0 fuel subtypes, 1 fuelformulations\n"
            "Loaded 0 fuel supply entries, 0 Nonroad fuel supply entries, maxEntriesPerFuel = 0\n");
  EXPECT_EQ(a->Constants.YearID, 2020);
  EXPECT_EQ(b->Constants.YearID, 2031);
  EXPECT_EQ(a->AgeGroups, (AgeGroupTable{{5, 502}}));
  EXPECT_TRUE(b->AgeGroups.empty());
  EXPECT_EQ(a->FuelSupply.size(), 1u);
  EXPECT_EQ(b->FuelSupply.size(), 0u);
  EXPECT_EQ(a->EmissionsPerFuelBlock, 1u);
  // The printed maximum is 0 here, but the value kept for sizing emission lists is the default and
  // not 0.
  EXPECT_EQ(b->EmissionsPerFuelBlock, kDefaultEmissionsPerFuelBlock);
}

}  // namespace
}  // namespace zwo
