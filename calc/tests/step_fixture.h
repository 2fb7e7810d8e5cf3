#ifndef CALC_TESTS_STEP_FIXTURE_H_
#define CALC_TESTS_STEP_FIXTURE_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "calc/zwo/blocks.h"
#include "calc/zwo/zworeader/tables.h"

// Helpers of the tests of the chain's calculator steps: blocks of fuel blocks,
// the fuel blocks a step derived, and a folder for setup files.
namespace step_testing {

// A fresh temporary folder named after `name` for the lifetime of the object,
// removed with everything in it after.
class TempDir {
 public:
  explicit TempDir(const std::string& name);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Creates or replaces `name` with exactly `content`.
  void Write(const std::string& name, const std::string& content) const;

 private:
  std::filesystem::path path_;
};

// The name of the running test, for directory names.
std::string TestName();

// A fuel block with the key fields the steps read and the given emissions
// added in order; no age groups.
struct Source {
  std::int64_t pollutantID = 1;
  std::int64_t processID = 1;
  std::int64_t fuelTypeID = 1;
  std::int64_t modelYearID = 2015;
  std::int64_t regClassID = 30;
  std::int64_t sourceTypeID = 21;
  std::int64_t monthID = 7;
  std::int64_t engTechID = 0;
  std::int64_t hpID = 0;
  std::vector<zwo::ZWOEmission> emissions;
};

zwo::FuelBlock MakeFuelBlock(const Source& source);

// A block of fuel blocks made from `sources`, in order.
zwo::ZWOBlock MakeBlock(const std::vector<Source>& sources);

// What a step derived: pollutant, process and pollutant-process of a new fuel
// block and its emissions in order.
struct Derived {
  std::int64_t pollutantID = 0;
  std::int64_t processID = 0;
  std::int64_t polProcessID = 0;
  std::vector<zwo::ZWOEmission> emissions;
};

// The fuel blocks of `block` from index `arrived` on, sorted by
// pollutant-process (their order is unspecified). Checks, as test failures,
// that each is marked new, keeps the key of some incoming fuel block apart
// from pollutant, process and pollutant-process, and has totals equal to the
// sums of its emissions.
std::vector<Derived> DerivedOf(const zwo::ZWOBlock& block, std::size_t arrived);

// Compares derived fuel blocks field by field, values exactly.
void ExpectDerived(const std::vector<Derived>& actual, const std::vector<Derived>& expected);

// Adds a formulation to tables.FuelFormulations.
struct FormulationRow {
  std::int64_t id = 0;
  std::int64_t fuelSubTypeID = 0;
  double etoh = 0, mtbe = 0, etbe = 0, tame = 0, volToWtPercentOxy = 0;
};
void AddFormulation(zwo::Tables& tables, const FormulationRow& row);

}  // namespace step_testing

#endif  // CALC_TESTS_STEP_FIXTURE_H_
