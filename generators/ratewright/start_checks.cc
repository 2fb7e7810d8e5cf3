#include "generators/ratewright/start_checks.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "common/file_system.h"
#include "common/utf8_path.h"
#include "generators/configuration/configuration.h"

namespace ratewright {

namespace {

constexpr unsigned kNoSuchTable = 1146;

// The current account as the server spells it in its privilege tables.
constexpr char kAccountQuery[] =
    "select current_user(), concat('''', left(current_user(), length(current_user()) -"
    " length(substring_index(current_user(), '@', -1)) - 1), '''@''',"
    " substring_index(current_user(), '@', -1), '''')";

constexpr char kFilePrivilegeQuery[] =
    "select count(*) from information_schema.USER_PRIVILEGES"
    " where PRIVILEGE_TYPE = 'FILE' and GRANTEE = ?";

// Written to the probe file and read back by the server.
constexpr char kProbeContent[] = "ratewright";

std::string singleText(sqlclient::Connection& connection, const std::string& sql,
                       const std::vector<sqlclient::Param>& params, std::size_t column = 0) {
  sqlclient::Rows rows = connection.Query(sql, params);
  std::string text;
  if (rows.Next() && !rows.IsNull(column)) text = rows.Text(column);
  while (rows.Next()) {
  }
  return text;
}

// Whether the server reads a file of the working directory for this account,
// which only an account with the FILE right may (a right given through a
// role is not listed among the account's own privileges).
bool serverReadsWorkingFiles(sqlclient::Connection& connection) {
  const std::filesystem::path probe = std::filesystem::absolute("ratewrightLoadCheck");
  std::unique_ptr<common::WritableFile> file;
  if (!common::FileSystem::Default()
           .NewWritableFile(probe, common::CreateMode::kTruncate, std::filesystem::perms(0666), &file)
           .ok()) {
    return false;
  }
  const bool written = file->Append(kProbeContent, sizeof kProbeContent - 1).ok();
  const bool closed = file->Close().ok();
  std::string path = common::Utf8FromPath(probe);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  bool read = false;
  if (written && closed) {
    read = singleText(connection, "select cast(load_file(?) as char)", {path}) == kProbeContent;
  }
  std::error_code ignored;
  std::filesystem::remove(probe, ignored);
  return read;
}

// "" when the account may load files, else what it lacks.
std::string missingFileRight(sqlclient::Connection& connection) {
  sqlclient::Rows rows = connection.Query(kAccountQuery);
  rows.Next();
  const std::string user = rows.Text(0);
  const std::string grantee = rows.Text(1);
  while (rows.Next()) {
  }
  if (singleText(connection, kFilePrivilegeQuery, {grantee}) != "0") return "";
  if (serverReadsWorkingFiles(connection)) return "";
  return "the account " + user +
         " lacks the FILE right, which the bulk loads of the temporary files need (GRANT FILE ON"
         " *.* TO " + grantee + ")";
}

// The tables of `tables` that the server does not find.
std::vector<std::string> missingTables(sqlclient::Connection& connection,
                                       const std::vector<std::string>& tables) {
  std::vector<std::string> missing;
  for (const std::string& table : tables) {
    try {
      connection.Execute("select 1 from " + table + " limit 0");
    } catch (const sqlclient::Error& e) {
      if (e.code() != kNoSuchTable) throw;
      missing.push_back(table);
    }
  }
  return missing;
}

}  // namespace

void CheckLoadsCanRun(const std::vector<std::string>& tables) {
  std::unique_ptr<sqlclient::Pool> pool = configuration::OpenExecutionDatabase();
  configuration::PrintLine("Checking the FILE right and the tables to load into...");
  std::string problems;
  try {
    auto connection = pool->Acquire();
    problems = missingFileRight(*connection);
    const std::vector<std::string> missing = missingTables(*connection, tables);
    if (!missing.empty()) {
      if (!problems.empty()) problems += "; ";
      problems += "execution database " + configuration::Singleton.execution_database +
                  " has no table";
      for (std::size_t i = 0; i < missing.size(); ++i) problems += (i == 0 ? " " : ", ") + missing[i];
      problems +=
          " (ZUMEK creates them; names are matched as spelled unless the server runs with"
          " lower_case_table_names=1)";
    }
  } catch (const sqlclient::Error& e) {
    configuration::CheckErr(e.what());
  }
  if (!problems.empty()) configuration::CheckErr("cannot run: " + problems);
  configuration::PrintLine("The FILE right and the tables to load into are there.");
}

}  // namespace ratewright
