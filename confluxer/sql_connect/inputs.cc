/*
 * Turns the command line into checked settings for a grouping run. GetUserInputs has the options
 * parsed straight into the caller's structs, settles the port and then calls checkValidInputs.
 * That opens its own server connection and checks in turn the choice of sources, the grouped name,
 * whether a database of that name exists, and the output directory; the first failure ends the
 * checks. Parsing has to come first because the later steps read the fields it fills.
 */
#include "confluxer/sql_connect/inputs.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <string_view>
#include <system_error>

#include "common/options.h"
#include "common/port_file.h"
#include "common/utf8_path.h"
#include "confluxer/sql_connect/names.h"
#include "confluxer/utils/files.h"
#include "confluxer/utils/log.h"

namespace sql_connect {

using utils::Status;

namespace {

constexpr char kVersionText[] = "Version 0.1 (beta)";

std::string Trim(const std::string& text) {
  const char* space = " \t\r\n\v\f";
  const std::size_t first = text.find_first_not_of(space);
  // Text that is empty or all white space has to leave here, as substr throws when its start is
  // npos.
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

std::string DefaultPassword() {
  // getenv answers null for a variable that is not set, and a std::string must not be built from
  // null, so that case becomes an empty password.
  const char* value = std::getenv(kPasswordEnvironment);
  return value == nullptr ? "" : value;
}

// The option set is given the addresses of these fields, and the "dbs" handler holds a reference
// to the list, so all of them must outlive the call of Parse.
void DeclareOptions(common::OptionSet& options, Connect& conn, UserInputs& inputs,
                    std::vector<std::string>& dbs) {
  options.AddString("u", &conn.User, "zumek", "`username` for the MariaDB server connection.");
  options.AddString("p", &conn.Passwd, DefaultPassword(),
                    "`password` for the MariaDB server connection.", /*secret_default=*/true);
  options.AddString("net", &conn.Network, "tcp",
                    "`network type` for the MariaDB server connection.");
  options.AddString("ip", &conn.Address, "localhost", "`host` for the MariaDB server connection.");
  options.AddString("port", &conn.Port, "",
                    "`port` number for the MariaDB server connection. (default uses value in\n"
                    "ZUMEK' \"mysql.txt\", otherwise \"3306\")");
  options.AddString("grouped_name", &inputs.Grouped_name, "",
                    "the name of the resulting grouped `database`. If a database with this name\n"
                    "already exists in MariaDB, it will be overwritten. (default is first\n"
                    "database name + \"_grouped\")");
  options.AddBool("log_db_struct", &inputs.LogDBStruct, false,
                  "output database structure is saved to the log file.");
  options.AddString("dir", &inputs.Directory, "",
                    "input `directory` containing zipped databases to be grouped. If this flag\n"
                    "is supplied, do not use \"-dbs\" or \"-rsearch\". Each .zip file should\n"
                    "contain one database with no directory structure (i.e., the root of the\n"
                    ".zip should contain all of the database's .frm, .myi, and .myd files)");
  options.AddString("rsearch", &inputs.RegSearch, "",
                    "Databases matching the `regular expression` provided using the MariaDB\n"
                    "connection will be grouped. If this flag is supplied, do not use \"-dbs\"\n"
                    "or \"-dir\". Make sure to escape characters to \"\\\\d\" instead of \"\\d\" in\n"
                    "your regular expression. Also, use quotes to surround the expression as\n"
                    "some characters may cause errors if not.");
  options.AddBool("drop_loaded", &inputs.Drop_loaded, false,
                  "drops databases from MariaDB that were grouped.");
  options.AddBool("reload_existing", &inputs.Reload, false,
                  "when loading zipped databases, any databases that already exist in the\n"
                  "data directory are dropped and reloaded.");
  options.AddString("out", &inputs.Output, "",
                    "by default, the resulting grouped database is available in MariaDB.\n"
                    "Optionally, use this argument to supply a `directory` path where the\n"
                    "grouped database will also be saved as a .zip file.");
  options.AddBool("verbose", &inputs.Verbose, false,
                  "verbose program output when performing database file management");
  options.AddBool("version", &inputs.Version, false, "display the program version number");
  options.AddCustom(
      "dbs",
      [&dbs](std::string_view value) {
        // Replaces the whole list instead of adding to it.
        dbs = SplitDatabaseList(std::string(value));
        return std::string();
      },
      "",
      "list of `databases` in MariaDB to be grouped (names should be comma- or\n"
      "space-separated if quoted). If this flag is supplied, do not use \"-dir\"\n"
      "or \"-rsearch\".");
}

// Step 2 of the validation: which source of names is used.
Status checkSourceChoice(Connect& server, const Connect& conn, const UserInputs& inputs) {
  // A single name does not count as a -dbs choice, since grouping needs at least two. Given alone,
  // "-dbs a" therefore ends in the "not enough databases" message.
  const bool has_dbs = conn.DBNames.size() >= 2;
  const bool has_rsearch = !inputs.RegSearch.empty();
  if (inputs.Load) {
    if (has_rsearch) {
      return Status::Error("both \"-dir\" and \"-rsearch\" flag are supplied, select only one");
    }
    if (has_dbs) return Status::Error("both \"-dir\" and \"-dbs\" flag are supplied, select only one");
    return Status();
  }
  if (has_dbs && has_rsearch) {
    return Status::Error("both \"-dbs\" and \"-rsearch\" flags are given but can only use one");
  }
  if (has_rsearch) return Status();
  if (!has_dbs) {
    return Status::Error(
        "not enough databases supplied but \"-dir\" or \"-rsearch\" flag is not present");
  }
  // Reached only when -dbs is the one source of names. The system schema test stands before the
  // lookup because such a schema can exist on the server and would pass it.
  for (const std::string& name : conn.DBNames) {
    if (IsSystemSchema(name)) {
      return Status::Error("database " + name +
                           " is a system database of the server and cannot be grouped");
    }
    bool exists = false;
    Status status = DB_Exists(server, name, &exists);
    if (!status.ok()) return status;
    if (!exists) return Status::Error("cannot find database " + name);
  }
  return Status();
}

// The grouped name given with -grouped_name must not replace a source or a
// system database. Checked here, before "will drop" is announced; the merge
// checks again against the sources it settles on.
Status checkGroupedNameEarly(Connect& server, const Connect& conn, const UserInputs& inputs) {
  std::string notice;
  // The first source is not settled yet, so an empty one is passed. The notice is what tells a
  // derived name from one the user gave.
  const std::string grouped = GroupedNameFor(inputs, "", &notice);
  if (!notice.empty()) return Status();  // derived from the first source later
  std::vector<std::string> sources;
  if (inputs.Load) {
    std::map<std::string, std::string> paths;
    // An unreadable directory is reported when the archives are loaded.
    if (utils::ReadFilepaths(inputs.Directory, &paths).ok()) {
      // The keys are taken as the source names; the paths do not matter for this check.
      for (const auto& entry : paths) sources.push_back(entry.first);
    }
  } else if (!inputs.RegSearch.empty()) {
    Status status = RFindDB(server, inputs.RegSearch, &sources);
    if (!status.ok()) return status;
  } else {
    sources = conn.DBNames;
  }
  // System schemas are no possible sources, so they leave the list before the grouped name is
  // compared with it.
  std::erase_if(sources, IsSystemSchema);
  return CheckGroupedName(grouped, sources);
}

// Needs a non-empty inputs.Output, because it looks at the last character; checkValidInputs tests
// that before the call. "C:\out" becomes "C:/out/", and the field is rewritten only after each
// check has passed.
Status checkOutputDirectory(UserInputs& inputs) {
  std::string fp = inputs.Output;
  std::replace(fp.begin(), fp.end(), '\\', '/');
  if (fp.back() != '/') fp += '/';
  // Asked without the trailing "/", a plain file answers "not a directory"
  // below instead of failing the status query.
  const std::string without_slash = fp.size() > 1 ? fp.substr(0, fp.size() - 1) : fp;
  std::error_code ec;
  const auto status = std::filesystem::status(common::PathFromUtf8(without_slash), ec);
  if (ec) return Status::Error("stat " + fp + ": " + ec.message());
  if (status.type() != std::filesystem::file_type::directory) {
    return Status::Error(fp + " is not a directory");
  }
  // The directory is known to exist here. What is still open is whether a file inside it would be
  // accepted, so a file name is tried and not the directory itself.
  if (!utils::IsValid(fp + "test.txt")) {
    return Status::Error(
        fp + " is not a valid path. you may not have permission or have a typo in your path.");
  }
  inputs.Output = fp;
  return Status();
}

}  // namespace

std::vector<std::string> SplitDatabaseList(const std::string& value) {
  std::string text = value;
  std::replace(text.begin(), text.end(), ',', ' ');
  // Trimming after the commas have become spaces keeps outer commas from adding empty names:
  // ",a,b," gives a and b.
  text = Trim(text);
  std::vector<std::string> names;
  std::size_t start = 0;
  for (;;) {
    const std::size_t space = text.find(' ', start);
    // For the last name `space` is npos, and the huge length that results is cut by substr to the
    // end of the text. An empty value gives a list with one empty name, not an empty list.
    names.push_back(text.substr(start, space - start));
    if (space == std::string::npos) break;
    start = space + 1;
  }
  return names;
}

// Both file names are tried in one directory before the next directory. The outputs are written
// only on success. Each failure replaces the one before, so the error returned is the one for
// "./MySQL.txt".
Status getPort(std::string* port, std::string* file) {
  Status last;
  for (const char* directory : {"../../", "/../", "./"}) {
    // ZUMEK itself writes MySQL.txt; the names differ where case matters.
    for (const char* name : {"mysql.txt", "MySQL.txt"}) {
      const std::string path = std::string(directory) + name;
      const common::PortFile read = common::ReadPortFile(path);
      if (read.outcome == common::PortFile::Outcome::kRead) {
        *port = PortFileText(read.content);
        *file = path;
        return Status();
      }
      last = Status::Error(read.error);
    }
  }
  return last;
}

std::string PortFileText(const std::string& content) {
  // A byte-order mark, as some editors save a UTF-8 file, is invisible to
  // the user who typed the port.
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  // compare cuts its range to the length of the content, so content shorter than the mark simply
  // does not match.
  const bool marked = content.compare(0, kBom.size(), kBom) == 0;
  // The mark has to go first, because Trim does not count its bytes as white space and would stop
  // in front of them. A mark followed by " 3307" and a line end gives "3307".
  return Trim(marked ? content.substr(kBom.size()) : content);
}

Status checkValidInputs(const Connect& conn, UserInputs& inputs) {
  // Only the login and port fields are copied, as `conn` is const here. The -dbs names stay
  // behind, and the checks read them from `conn`.
  Connect server;
  server.User = conn.User;
  server.Passwd = conn.Passwd;
  server.Network = conn.Network;
  server.Address = conn.Address;
  server.Port = conn.Port;
  server.PortOrigin = conn.PortOrigin;
  Status status = LoadServer(server);
  if (!status.ok()) {
    // The console gets this general hint, while the returned status keeps the actual cause for the
    // caller.
    utils::Log::Console().Print(
        "cannot connect to mariadb server. please check your login options and try again.");
    return status;
  }
  status = checkSourceChoice(server, conn, inputs);
  if (!status.ok()) return status;
  status = checkGroupedNameEarly(server, conn, inputs);
  if (!status.ok()) return status;
  // An empty name is passed over because the merge derives one later; cloneBase then does its own
  // lookup and sets Drop itself.
  if (!inputs.Grouped_name.empty()) {
    bool exists = false;
    status = DB_Exists(server, inputs.Grouped_name, &exists);
    if (!status.ok()) return status;
    if (exists) {
      // Nothing is dropped during validation. The flag only permits DeepClone to drop the database
      // when the merge starts.
      inputs.Drop = true;
      utils::Log::Console().Print(inputs.Grouped_name + " already exists, will drop");
    }
  }
  if (!inputs.Output.empty()) return checkOutputDirectory(inputs);
  return Status();
}

// `error` is written only on the way to kRun, and kRun is answered even when validation failed, so
// the caller must look at `error` before it goes on.
InputsOutcome GetUserInputs(const std::string& program, const std::vector<std::string>& args,
                            std::ostream& out, std::ostream& err, Connect& conn,
                            UserInputs& inputs, Status& error) {
  std::vector<std::string> dbs;
  common::OptionSet options(program);
  DeclareOptions(options, conn, inputs, dbs);
  switch (options.Parse(args, err)) {
    case common::OptionSet::ParseResult::kHelp: return InputsOutcome::kExitOk;
    case common::OptionSet::ParseResult::kError: return InputsOutcome::kExitUsage;
    case common::OptionSet::ParseResult::kOk: break;
  }
  // Answered before the port file and the server are touched, so the version can be shown without
  // either of them.
  if (inputs.Version) {
    out << kVersionText << '\n';
    return InputsOutcome::kExitOk;
  }
  conn.DBNames = dbs;
  // A port given with -port skips the file search.
  if (conn.Port.empty() && !getPort(&conn.Port, &conn.PortOrigin).ok()) {
    conn.Port = "3306";
    conn.PortOrigin = "the default, as no mysql.txt or MySQL.txt was found in ../.., / or .";
  }
  // Has to be set before the validation, because both the check of the sources and the early check
  // of the grouped name branch on it.
  inputs.Load = !inputs.Directory.empty();
  error = checkValidInputs(conn, inputs);
  return InputsOutcome::kRun;
}

}  // namespace sql_connect
