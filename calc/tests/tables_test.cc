// The support and fuel tables of the worker output reader, read from a folder.
#include "calc/zwo/zworeader/tables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "calc/zwo/blocks.h"
#include "common/process_id.h"

namespace zwo {
namespace {

void Write(const std::filesystem::path& dir, const std::string& name, const std::string& content) {
  std::ofstream(dir / name, std::ios::binary) << content;
}

std::string Formulation(const std::string& id, const std::string& subType, const std::string& rvp) {
  return id + "\t" + subType + "\t" + rvp + "\t30\t10\t0\t0\t0\t25\t12\t0.6\t50\t85\t3.5\t0\t0\t0\t200\t320\n";
}

TEST(ReadTablesTest, BuildsTheSupportAndFuelTables) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
      ("tallier_tables_test_" + std::to_string(common::CurrentProcessId()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);

  Write(dir, "extconstants", "1\t2\t3\t4\t5\t6\n26\t26161\t261610\t0\t2020\t7\n1\t2\t3\n");
  Write(dir, "extagecategory", "5\t502\n6\n");
  Write(dir, "extpollutantprocess", "8701\n9001\textra\n");
  // An empty or NULL category gives no byte to keep: skipped.
  Write(dir, "extnrhpcategory", "75\t11\tSmall\n100\t11\t\n175\t11\t\\N\n");
  Write(dir, "extfueltype", "1\t0.75\tY\n2\t0.85\tyes\n");
  Write(dir, "extnrfueltype", "2\t0.9\tT\n");
  Write(dir, "extfuelsubtype", "10\t1\t1\t1\t0.87\t1\t0.1\n12\t9\t1\t1\t0.87\t1\t0.1\n");
  Write(dir, "extnrfuelsubtype", "20\t2\t1\t1\t0.87\t1\t0.1\n21\t1\t1\t1\t0.87\t1\t0.1\n");
  Write(dir, "extfuelformulation",
        Formulation("1001", "10", "9") + Formulation("1001", "10", "7.8") + Formulation("1201", "12", "9") +
            Formulation("1300", "13", "9"));
  // 1001 stays onroad; the first nonroad 2001 counts.
  Write(dir, "extnrfuelformulation",
        Formulation("1001", "20", "1") + Formulation("2001", "20", "2") + Formulation("2001", "20", "3") +
            Formulation("2101", "10", "4"));
  Write(dir, "extfuelsupply",
        "26161\t2020\t7\t1\t10\t1001\t0.5\n"
        "26161\t2020\t7\t1\t12\t1201\t0.25\n"
        "26161\t2020\t7\t1\t99\t9999\t0.25\n"
        "26161\t2020\t8\t1\t10\t1001\t1\n");
  Write(dir, "extnrfuelsupply",
        "26161\t2020\t7\t2\t20\t2001\t0.125\n"
        "26161\t2020\t7\t2\t20\t2101\t0.25\n"
        "26161\t2020\t7\t2\t20\t2001\t0.375\n"
        "26161\t2020\t7\t2\t10\t1001\t0.25\n");

  ::testing::internal::CaptureStdout();
  ReadTables(dir);
  const std::string console = ::testing::internal::GetCapturedStdout();
  std::filesystem::remove_all(dir);

  EXPECT_EQ(console,
            "Loaded 2 fuel types, 2 fuel subtypes, 5 fuelformulations\n"
            "Loaded 2 fuel supply entries, 1 Nonroad fuel supply entries, maxEntriesPerFuel = 4\n");

  // The last qualifying line counts.
  EXPECT_EQ(Constants.StateID, 26);
  EXPECT_EQ(Constants.CountyID, 26161);
  EXPECT_EQ(Constants.ZoneID, 261610);
  EXPECT_EQ(Constants.LinkID, 0);
  EXPECT_EQ(Constants.YearID, 2020);
  EXPECT_EQ(Constants.MonthID, 7);

  EXPECT_EQ(AgeGroups.size(), 1u);
  ZWOKey key;
  key.YearID = 2020;
  key.ModelYearID = 2015;
  key.CalcIDs();
  EXPECT_EQ(key.AgeID, 5);
  EXPECT_EQ(key.AgeGroupID, 502);

  EXPECT_EQ(NeededPolProcessIDs, (std::unordered_set<std::int64_t>{8701, 9001}));

  ASSERT_EQ(NRHPCategory.size(), 1u);
  EXPECT_EQ((NRHPCategory.at(NRHPCategoryKey{75, 11})), 'S');

  EXPECT_TRUE(FuelTypes.at(1).SubjectToEvapCalculations);
  EXPECT_FALSE(FuelTypes.at(2).SubjectToEvapCalculations);
  EXPECT_EQ(FuelTypes.at(2).FuelDensity, 0.85);
  EXPECT_EQ(NRFuelTypes.size(), 1u);

  EXPECT_EQ(FuelSubTypes.at(10).FuelType, &FuelTypes.at(1));
  EXPECT_EQ(FuelSubTypes.at(12).FuelType, nullptr);  // type 9 is unknown
  EXPECT_EQ(NRFuelSubTypes.at(20).FuelType, &NRFuelTypes.at(2));
  EXPECT_EQ(NRFuelSubTypes.at(21).FuelType, &FuelTypes.at(1));  // falls back to onroad types

  const FuelFormulation& onroad = FuelFormulations.at(1001);
  EXPECT_EQ(onroad.RVP, 7.8);  // a later onroad line replaces the earlier one
  EXPECT_EQ(onroad.FuelSubType, &FuelSubTypes.at(10));
  EXPECT_EQ(onroad.FuelTypeID, 1);
  EXPECT_EQ(onroad.SulfurLevel, 30);
  EXPECT_EQ(onroad.T90, 320);
  EXPECT_EQ(FuelFormulations.at(1300).FuelSubType, nullptr);
  EXPECT_EQ(FuelFormulations.at(1300).FuelTypeID, 0);
  EXPECT_EQ(FuelFormulations.at(2001).RVP, 2);
  EXPECT_EQ(FuelFormulations.at(2001).FuelSubType, &NRFuelSubTypes.at(20));
  EXPECT_EQ(FuelFormulations.at(2001).FuelTypeID, 2);
  EXPECT_EQ(FuelFormulations.at(2101).FuelSubType, &FuelSubTypes.at(10));  // falls back to onroad subtypes

  const std::vector<FuelSupplyDetail>& july = FuelSupply.at(FuelSupplyKey{26161, 2020, 7, 1});
  ASSERT_EQ(july.size(), 2u);  // the unknown formulation 9999 is ignored
  EXPECT_EQ(july[0].FuelFormulationID, 1001);
  EXPECT_EQ(july[0].MarketShare, 0.5);
  EXPECT_EQ(july[0].FuelFormulation, &onroad);
  EXPECT_EQ(july[1].FuelSubTypeID, 12);
  const std::vector<FuelSupplyDetail>& nonroad = NRFuelSupply.at(FuelSupplyKey{26161, 2020, 7, 2});
  ASSERT_EQ(nonroad.size(), 4u);
  EXPECT_EQ(nonroad[2].MarketShare, 0.375);  // file order
  EXPECT_EQ(defaultEmissionsPerFuelBlock, 4u);
}

}  // namespace
}  // namespace zwo
