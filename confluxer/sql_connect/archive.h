#ifndef CONFLUXER_SQL_CONNECT_ARCHIVE_H_
#define CONFLUXER_SQL_CONNECT_ARCHIVE_H_

#include <set>
#include <string>
#include <vector>

#include "confluxer/sql_connect/connect.h"
#include "confluxer/sql_connect/inputs.h"
#include "confluxer/sql_connect/schema.h"
#include "confluxer/utils/log.h"
#include "confluxer/utils/status.h"

namespace sql_connect {

// The source names for the merge, unsorted: the -dbs list, the -rsearch
// matches without system databases, or, with -dir, the names of the directory's entries after the
// archives were unpacked into the server's data directory. Existing
// databases are skipped, or dropped first with -reload_existing. Messages go
// to `log`; an unpacking failure ends the process.
utils::Status checkLoad(Connect& conn, const UserInputs& inputs, utils::Log& log,
                        std::vector<std::string>* names);

// Lists `directory` and unpacks every ".zip" entry whose name is not in
// `skip` into the directory in which the server keeps that database
// (DataDirectoryName below `sql_home`). Every entry's name is listed,
// unpacked or not, except the names of system databases, which are neither
// listed nor unpacked. An archive is not unpacked, with a message, when its
// name cannot be mapped to a directory or when that directory exists already;
// one that Unzip refuses is logged and left out, with nothing of it left in
// the data directory. An interruption ends the listing with its error.
utils::Status LoadFiles(const std::string& sql_home, const std::string& directory,
                        const std::set<std::string>& skip, utils::Log& log, bool verbose,
                        std::vector<std::string>* names);

// Writes the directory of database `db` (in the server's data directory) as
// output + db.Name + ".zip". The server's tables are flushed first so that
// the files are complete. The archive's size and the time taken go to `log`
// and the console.
utils::Status zipDatabase(Connect& conn, const Database& db, const std::string& output,
                          utils::Log& log);

// The archive step after the merge: replaces output + grouped.Name + ".zip",
// or writes into the data directory when the output path cannot be written.
// An old archive that cannot be removed skips the step and is the returned
// error; any other failure ends the process through `log`.
utils::Status saveGroupedArchive(Connect& conn, const Database& grouped, const std::string& output,
                        utils::Log& log);

// Drops every database of `names` except `grouped_name`, in order, stopping
// at the first failure.
utils::Status dropLoadedTables(Connect& conn, const std::vector<std::string>& names,
                               const std::string& grouped_name, utils::Log& log);

}  // namespace sql_connect

#endif  // CONFLUXER_SQL_CONNECT_ARCHIVE_H_
