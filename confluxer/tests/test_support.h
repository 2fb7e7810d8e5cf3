#ifndef CONFLUXER_TESTS_TEST_SUPPORT_H_
#define CONFLUXER_TESTS_TEST_SUPPORT_H_

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/sqlclient/connection.h"
#include "common/testing/program_run.h"

namespace confluxer_test {

// A fresh, empty directory under the system's temporary directory, unique
// to this process and `name` (UTF-8); removed by the destructor.
class TempDir {
 public:
  explicit TempDir(const std::string& name);
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// `text` inside single quotes, quotes doubled (test values have no backslashes).
std::string Literal(const std::string& text);

// Creates the output database `name` as the product writes it (MyISAM):
//   zumekrun            ZUMEKRunID AUTO_INCREMENT primary key; (run_id, name.zrs)
//   zumekoutput         primary key (ZUMEKRunID, yearID, pollutantID);
//                       (run_id,2020,1,1.5), (run_id,2020,2,2.5)
//   zumekerror          primary key ZUMEKErrorID; (1,run_id,name-e1), (2,run_id,name-e2)
//   zumekeventlog       (1, run_id, name-event)
//   translate_county    no key; (run_id, 26161, name-county)
//   activitytype        no ZUMEKRunID, unique activityTypeID; (1,start), (2,idle)
//   zumekactivityoutput empty, plain index over ZUMEKRunID
// An existing database of that name is dropped first.
void CreateOutputDatabase(sqlclient::Connection& db, const std::string& name, int run_id);

// Every row of `query`, each as its columns joined by "|" (NULL as "NULL"),
// sorted.
std::vector<std::string> SortedRows(sqlclient::Connection& db, const std::string& query);

// Whether database `name` exists.
bool DatabaseExists(sqlclient::Connection& db, const std::string& name);

// Columns of the primary key of db.table in key order, joined by ",".
std::string PrimaryKeyColumns(sqlclient::Connection& db, const std::string& database,
                              const std::string& table);

// The EXTRA text of db.table.column (contains "auto_increment" when set).
std::string ColumnExtra(sqlclient::Connection& db, const std::string& database,
                        const std::string& table, const std::string& column);

using RunResult = common::ProgramRun;

// Runs the confluxer program in `workdir` with `args`, with
// `environment` ("NAME=value" entries) added to its environment.
RunResult RunConfluxer(const std::filesystem::path& workdir, const std::vector<std::string>& args,
                       const std::vector<std::string>& environment = {});

#if !defined(_WIN32)
// The confluxer program started in the background in `workdir` with `args`.
// POSIX only.
common::BackgroundProgram StartConfluxer(const std::filesystem::path& workdir,
                                         const std::vector<std::string>& args);
#endif

// Writes a zip archive at `path` whose entries have the given names and
// contents, in order, Deflate-compressed. Throws std::runtime_error on
// failure.
void WriteZip(const std::filesystem::path& path,
              const std::vector<std::pair<std::string, std::string>>& entries);

// Writes a zip archive at `path` whose central directory lists one entry per
// name of `names`, all pointing at the same stored copy of `data`: each
// entry looks harmless, together they unpack `data` once per name.
void WriteOverlappingZip(const std::filesystem::path& path, const std::string& data,
                         const std::vector<std::string>& names);

// -u, -p and -port of the test server (host left at its default, localhost).
std::vector<std::string> ServerArgs();

using common::ReadFile;

}  // namespace confluxer_test

#endif  // CONFLUXER_TESTS_TEST_SUPPORT_H_
