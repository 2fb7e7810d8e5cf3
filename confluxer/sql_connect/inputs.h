#ifndef CONFLUXER_SQL_CONNECT_INPUTS_H_
#define CONFLUXER_SQL_CONNECT_INPUTS_H_

#include <iosfwd>
#include <string>
#include <vector>

#include "confluxer/sql_connect/connect.h"
#include "confluxer/utils/status.h"

namespace sql_connect {

// The parsed and validated command line, passed by value to the merge.
struct UserInputs {
  std::string Grouped_name;  // empty: the merge derives the name
  bool Drop = false;         // set by validation: Grouped_name exists already
  bool LogDBStruct = false;
  bool Load = false;         // Directory is not empty
  std::string Directory;
  std::string RegSearch;
  bool Reload = false;
  std::string Output;        // after validation: "/" separators and a trailing "/"
  bool Drop_loaded = false;
  bool Verbose = false;
  bool Version = false;
};

// Environment variable holding the deployment's default password for -p.
inline constexpr char kPasswordEnvironment[] = "ZUMEK_DB_PASSWORD";

// What the program does after GetUserInputs.
enum class InputsOutcome {
  kRun,        // go on when the returned status is ok, else take the fatal path
  kExitOk,     // help or version shown: end with status 0
  kExitUsage,  // option error, complaint and usage shown: end with status 2
};

// Parses `args` (without the program name) into `inputs` and the credentials
// and -dbs names of `conn`, prints the version or usage when asked (the
// version on `out`, usage and complaints on `err`), fills in the port, sets
// Load and validates everything against the server and the file system.
// `program` names the program in the usage listing. Validation messages go to
// the console log.
InputsOutcome GetUserInputs(const std::string& program, const std::vector<std::string>& args,
                            std::ostream& out, std::ostream& err, Connect& conn,
                            UserInputs& inputs, utils::Status& error);

// The -dbs value as a list: commas become spaces, surrounding white space is
// removed, and the text is split at every single space ("a, b" -> a, "", b).
std::vector<std::string> SplitDatabaseList(const std::string& value);

// The port from the first readable of "../../mysql.txt", "/../mysql.txt" and
// "./mysql.txt", each directory tried also for "MySQL.txt", as
// PortFileText; `file` receives the path read. The last read error when none
// can be read; a file longer than common::kMaxPortFileBytes is not read.
utils::Status getPort(std::string* port, std::string* file);

// The port text of a port file's content: without a leading UTF-8 byte-order
// mark and surrounding white space.
std::string PortFileText(const std::string& content);

// Checks the options against each other, the server and the file system; may
// set inputs.Drop and rewrite inputs.Output. A -grouped_name that would
// replace a source or a system database is refused before the console hears
// that it "will drop" an existing one. Opens a pool of its own, closed
// before returning.
utils::Status checkValidInputs(const Connect& conn, UserInputs& inputs);

}  // namespace sql_connect

#endif  // CONFLUXER_SQL_CONNECT_INPUTS_H_
