#ifndef GENERATORS_TESTS_TEST_SUPPORT_H_
#define GENERATORS_TESTS_TEST_SUPPORT_H_

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/sqlclient/connection.h"
#include "generators/sourcetypephysics/physics_mapping.h"

namespace generators_testing {

// `prefix` and the running test's name, cut to fit a database name.
std::string ScratchName(std::string_view prefix);

// A database of its own on the test server, dropped again by the destructor.
// Tests running at the same time use different names.
class ScratchDatabase {
 public:
  explicit ScratchDatabase(std::string name);
  ~ScratchDatabase();

  const sqlclient::Endpoint& endpoint() const { return endpoint_; }
  void Execute(std::string_view sql);
  // Runs the statements of an SQL file, each ended by ";" at the end of a line;
  // lines starting with "--" are comments.
  void ExecuteScript(const std::filesystem::path& file);
  sqlclient::Connection& connection() { return connection_; }
  bool TableExists(std::string_view table);
  std::int64_t Count(std::string_view table);
  // Every row of `table` (RatesOpModeDistribution's columns) in key order; a
  // NULL quantity reads as -1.
  std::vector<sourcetypephysics::RatesOpModeDistributionRow> ReadDistribution(
      std::string_view table);

  // Creates ageCategory, sourceUseTypePhysicsMapping and an empty
  // RatesOpModeDistribution as ZUMEK lays them out.
  void CreateExecutionTables();
  void InsertMapping(std::int64_t real_source_type_id, std::int64_t temp_source_type_id,
                     std::int64_t begin_model_year_id, std::int64_t op_mode_id_offset);
  // opModeFractionCV is stored as NULL when `cv_is_null`.
  void InsertDistribution(const sourcetypephysics::RatesOpModeDistributionRow& row,
                          bool cv_is_null = false);

 private:
  sqlclient::Endpoint endpoint_;
  sqlclient::Connection connection_;
};

// A fresh directory tree <root>/run/dir: the generator runs in work_dir() and
// finds "MySQL.txt" in root().
class WorkTree {
 public:
  explicit WorkTree(std::string_view name);
  ~WorkTree();
  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& work_dir() const { return work_dir_; }
  void WriteMySqlTxt(std::string_view content) const;
  std::string ReadWorkFile(std::string_view name) const;

 private:
  std::filesystem::path root_;
  std::filesystem::path work_dir_;
};

struct ProgramResult {
  int exit_status = -1;
  std::string out;
  std::string err;
};

// Runs the built ratewright in `work_dir` with `args`. `password_env` is the
// value of ZUMEK_DB_PASSWORD for the run (unset when nullopt); `environment`
// holds further "NAME=value" settings. Blocks until the program ends.
ProgramResult RunRatewright(const std::filesystem::path& work_dir,
                            const std::vector<std::string>& args,
                            const std::optional<std::string>& password_env = std::nullopt,
                            const std::vector<std::string>& environment = {});

// The built ratewright program.
std::filesystem::path RatewrightBinary();

// The arguments of a run against `db` with the password on the command line.
std::vector<std::string> ConnectionArgs(const ScratchDatabase& db, std::string class_name);

constexpr char kRemapClassName[] =
    "SourceTypePhysics.updateOperatingModeDistribution.RatesOpModeDistribution";

}  // namespace generators_testing

namespace sourcetypephysics {
bool operator==(const RatesOpModeDistributionRow& a, const RatesOpModeDistributionRow& b);
std::ostream& operator<<(std::ostream& out, const RatesOpModeDistributionRow& row);
}  // namespace sourcetypephysics

#endif  // GENERATORS_TESTS_TEST_SUPPORT_H_
