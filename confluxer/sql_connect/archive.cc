/*
 * Decides which databases a merge reads, and afterwards saves the result and drops the sources.
 * checkLoad picks the names from the list, a server search or a directory; for a directory,
 * loadArchives first settles which existing databases are dropped or kept, then LoadFiles unpacks
 * the rest into the server's data directory. After the merge, saveGroupedArchive clears an old
 * archive and zipDatabase writes the new one from the same data directory. Unpacking and zipping
 * work on the server's files directly, so the data directory must be reachable from this process.
 */
#include "confluxer/sql_connect/archive.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>

#include "common/duration.h"
#include "common/utf8_path.h"
#include "confluxer/sql_connect/names.h"
#include "confluxer/sql_connect/sql_text.h"
#include "confluxer/utils/files.h"
#include "confluxer/utils/interrupt.h"
#include "confluxer/utils/zip.h"

namespace sql_connect {

namespace fs = std::filesystem;
using utils::Status;

namespace {

// Joins names as "[a b c]".
std::string BracketList(const std::vector<std::string>& names) {
  // An empty list gives "[]".
  std::string text = "[";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i != 0) text += ' ';
    text += names[i];
  }
  return text + "]";
}

Status loadArchives(Connect& conn, const UserInputs& inputs, utils::Log& log,
                    std::vector<std::string>* names) {
  // Counts characters of the text as given: "/db" is refused, "/dbs" is accepted.
  if (inputs.Directory.size() <= 3) {
    return Status::Error("no directory specified or directory name is shorter than 4 characters");
  }
  std::string datadir;
  Status status = LocateSQLDirec(conn, &datadir);
  if (!status.ok()) return status;
  std::map<std::string, std::string> paths;
  status = utils::ReadFilepaths(inputs.Directory, &paths);
  if (!status.ok()) return status;
  // System databases are never sources; every other entry becomes one, so
  // the grouped name is checked against them before anything is dropped or
  // loaded.
  std::erase_if(paths, [](const auto& entry) { return IsSystemSchema(entry.first); });
  std::vector<std::string> listed;
  for (const auto& entry : paths) listed.push_back(entry.first);
  // The map is sorted, so front() is the first name in key order. An empty directory has no such
  // name and skips the check.
  if (!listed.empty()) {
    std::string notice;
    status = CheckGroupedName(GroupedNameFor(inputs, listed.front(), &notice), listed);
    if (!status.ok()) return status;
  }
  // Holds the databases to keep as they are. A dropped one is not added, so LoadFiles unpacks its
  // archive afresh.
  std::set<std::string> skip;
  for (const auto& entry : paths) {
    const std::string& name = entry.first;
    bool exists = false;
    status = DB_Exists(conn, name, &exists);
    if (!status.ok()) return status;
    if (!exists) continue;
    if (inputs.Reload) {
      log.Print(name + " exists, dropping");
      // IF EXISTS keeps this from failing when the database disappears between the check above and
      // the drop.
      status = SQLExec(conn, "DROP DATABASE IF EXISTS " + QuoteName(name));
      if (!status.ok()) return status;
    } else {
      log.Print(name + " exists, will skip loading in");
      skip.insert(name);
    }
  }
  // LoadFiles reads the directory again instead of taking the filtered map, which is why it tests
  // for system databases itself.
  return LoadFiles(datadir, inputs.Directory, skip, log, inputs.Verbose, names);
}

}  // namespace

Status checkLoad(Connect& conn, const UserInputs& inputs, utils::Log& log,
                 std::vector<std::string>* names) {
  names->clear();
  // Loading takes precedence: with it set, neither the search expression nor the listed names are
  // looked at.
  if (inputs.Load) return loadArchives(conn, inputs, log, names);
  if (inputs.RegSearch.empty()) {
    *names = conn.DBNames;
    return Status();
  }
  Status status = RFindDB(conn, inputs.RegSearch, names);
  if (!status.ok()) return status;
  // The predicate also writes the log line; erase_if calls it once per name, so each removed
  // database is reported once.
  std::erase_if(*names, [&log, &inputs](const std::string& name) {
    if (!IsSystemSchema(name)) return false;
    log.Print("not grouping " + name + " matched by '" + inputs.RegSearch +
              "': it is a system database of the server");
    return true;
  });
  log.Print("found " + BracketList(*names) + " databases using '" + inputs.RegSearch + "'");
  return Status();
}

Status LoadFiles(const std::string& sql_home, const std::string& directory,
                 const std::set<std::string>& skip, utils::Log& log, bool verbose,
                 std::vector<std::string>* names) {
  names->clear();
  std::map<std::string, std::string> paths;
  Status status = utils::ReadFilepaths(directory, &paths);
  if (!status.ok()) return status;
  for (const auto& [name, entry] : paths) {
    if (utils::Interrupted()) return Status::Error(utils::InterruptText());
    if (IsSystemSchema(name)) {
      log.Print("not loading " + entry + ": " + name + " is a system database of the server");
      continue;
    }
    // Listed before the checks below, so a database that is skipped, or whose archive is not
    // unpacked, is still handed to the caller as a source.
    names->push_back(name);
    if (skip.count(name) != 0) {
      if (verbose) log.Print("skipping loading database " + name);
      continue;
    }
    if (utils::Extension(entry) != ".zip") continue;
    std::string directory_name;
    if (!DataDirectoryName(name, &directory_name)) {
      log.Print("not unzipping " + entry + ": the database name \"" + name +
                "\" cannot be mapped to a directory of the server");
      continue;
    }
    const std::string archive = utils::JoinClean(directory, entry);
    const std::string target = utils::JoinClean(sql_home, directory_name);
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link at the target counts as existing. A
    // path that cannot be inspected gives a type other than not_found and is left alone too.
    if (fs::symlink_status(common::PathFromUtf8(target), ec).type() != fs::file_type::not_found) {
      log.Print("not unzipping " + archive + ": " + target +
                " already exists in the data directory");
      continue;
    }
    log.Print("unzipping " + archive + " to " + target);
    const Status unzipped = utils::Unzip(archive, target, log, verbose);
    // Tested before the unzip result, so that an unpacking cut short by an interruption ends the
    // run's loading instead of being logged as one bad archive.
    if (utils::Interrupted()) return Status::Error(utils::InterruptText());
    if (!unzipped.ok()) log.Print("not loading " + archive + ": " + unzipped.message());
  }
  return Status();
}

// `output` is a plain prefix, not joined with a separator: "out/" and a database "g" give
// "out/g.zip", while "out" would give "outg.zip".
Status zipDatabase(Connect& conn, const Database& db, const std::string& output, utils::Log& log) {
  log.Print("zipping " + db.Name);
  std::string datadir;
  Status status = LocateSQLDirec(conn, &datadir);
  if (!status.ok()) return status;
  // One statement per table in the Schema map; a table missing from that map is not flushed. The
  // first failure ends the function before an archive is begun.
  for (const auto& entry : db.Schema) {
    status = SQLExec(conn, "FLUSH TABLES " + QualifiedName(db.Name, entry.first));
    if (!status.ok()) return status;
  }
  std::string directory_name;
  if (!DataDirectoryName(db.Name, &directory_name)) {
    return Status::Error("the database name \"" + db.Name +
                         "\" cannot be mapped to a directory of the server");
  }
  const std::string archive = output + db.Name + ".zip";
  const auto started = std::chrono::steady_clock::now();
  // The server's path is used as reported, so this relies on its trailing separator.
  status = utils::ZipDirectory(datadir + directory_name, archive);
  if (!status.ok()) return status;
  std::error_code ec;
  // A failed size query only puts "?" in the message; the archive is already written and the
  // result stays a success.
  const std::uintmax_t size = std::filesystem::file_size(common::PathFromUtf8(archive), ec);
  const std::string line = "wrote " + archive + ": " + (ec ? "?" : std::to_string(size)) +
                           " bytes in " +
                           common::DurationText(std::chrono::steady_clock::now() - started);
  log.Print(line);
  utils::Log::Console().Print(line);
  return Status();
}

Status saveGroupedArchive(Connect& conn, const Database& grouped, const std::string& output,
                          utils::Log& log) {
  const std::string archive = output + grouped.Name + ".zip";
  // The old archive goes first, so after a later failure there is no earlier one to fall back on.
  if (utils::FileExists(archive)) {
    std::error_code ec;
    std::filesystem::remove(common::PathFromUtf8(archive), ec);
    if (ec) {
      const std::string line =
          archive + " exists and could not be removed, so skipping --out directive\n";
      std::fputs(line.c_str(), stdout);
      log.Print(line);
      return Status::Error("remove " + archive + ": " + ec.message());
    }
  }
  Status status;
  if (utils::IsValid(archive)) {
    status = zipDatabase(conn, grouped, output, log);
  } else {
    // The data directory then serves as the output prefix, which places the archive beside the
    // database directories.
    std::string datadir;
    status = LocateSQLDirec(conn, &datadir);
    if (status.ok()) {
      log.Print("invalid or no output path specified, using default value '" + datadir + "'");
      status = zipDatabase(conn, grouped, datadir, log);
    }
  }
  // Reached by failures of either zipDatabase call and of the data directory lookup; only the
  // failed removal above returns an error to the caller.
  if (!status.ok()) log.FatalWithEcho(status.message());
  return Status();
}

Status dropLoadedTables(Connect& conn, const std::vector<std::string>& names,
                        const std::string& grouped_name, utils::Log& log) {
  for (const std::string& name : names) {
    // The merge result may share a name with the list, and dropping it would destroy what was just
    // built.
    if (name == grouped_name) continue;
    log.Print("dropping database " + name);
    // Without IF EXISTS a name that is already gone is an error, so a name listed twice stops the
    // loop at its second turn.
    Status status = SQLExec(conn, "DROP DATABASE " + QuoteName(name));
    if (!status.ok()) return status;
  }
  return Status();
}

}  // namespace sql_connect
