#ifndef GENERATORS_CONFIGURATION_CONFIGURATION_H_
#define GENERATORS_CONFIGURATION_CONFIGURATION_H_

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/port_file.h"
#include "common/sqlclient/pool.h"

namespace configuration {

// The generator's settings, from the command line and "../../MySQL.txt".
struct Configuration {
  std::string class_name;          // module to run
  std::string execution_database;  // default schema of every connection
  std::string db_user;
  std::string db_password;  // never printed
  std::string host = "localhost";
  std::string port = "3306";  // text, as read from MySQL.txt
  // Where the port came from, for connection failures: the file read, or
  // why the default is used.
  std::string port_origin = "the default port";
  std::string raw_parameters;
  std::vector<std::string> parameters;  // raw_parameters split at "," and trimmed
  bool is_project = false;              // only the option value "1" sets it
  bool save_romd = false;               // only the option value "1" sets it
};

// The process-wide configuration. Written only by Setup (or a test) before any
// worker thread starts; read without locks afterwards.
extern Configuration Singleton;

// Environment variable whose value is the default of -dbpwd (empty when unset).
constexpr char kPasswordEnvironmentVariable[] = "ZUMEK_DB_PASSWORD";

enum class SetupResult { kReady, kHelpShown, kBadCommandLine };

// Prints the configuration lines, parses `args` (without the program name),
// reads "../../MySQL.txt" relative to the working directory and fills
// Singleton. kHelpShown: the usage listing went to standard error, or the
// version (-version) to standard output; the caller exits 0. kBadCommandLine:
// the complaint and the usage listing went to standard error; the caller
// exits 2.
SetupResult Setup(const std::vector<std::string>& args);

// The port text of a MySQL.txt file's content: without a UTF-8 byte-order
// mark (an editor's, invisible), stripped of leading and trailing "\n", then
// of leading and trailing white space.
std::string PortFromFileContent(std::string_view content);

constexpr std::size_t kMaxPortFileBytes = common::kMaxPortFileBytes;

// What reading a MySQL.txt file gave.
struct PortFile {
  using Outcome = common::PortFile::Outcome;
  Outcome outcome = Outcome::kRead;
  std::string port;    // kRead: the port text
  std::string error;   // kUnreadable, kTooLarge: why, naming the file
  std::string reason;  // kUnreadable: the system's error alone
};

// Reads `file` as common::ReadPortFile does and takes the port from it.
PortFile ReadPortFile(const std::filesystem::path& file);

// Splits at every "," (empty pieces kept) and trims each piece of white space.
std::vector<std::string> SplitParameters(std::string_view raw);

// Bounds on waiting for the server: connecting (the server's greeting
// included), and any one read or write once connected. The read bound is
// generous because the server answers a bulk load or a sorted query only when
// it is done.
constexpr unsigned kConnectTimeoutSeconds = 10;
constexpr unsigned kReadWriteTimeoutSeconds = 3600;

// The endpoint Singleton describes. A port that is not a number from 1 to
// 65535 goes to CheckErr. A failure to connect names the host, the port and
// where the port came from. Every connection opened to it is listed in
// RunningConnections until it closes.
sqlclient::Endpoint ExecutionEndpoint();

// The open connections to the execution database, whose statements an
// interruption stops. Thread-safe.
sqlclient::ConnectionRegistry& RunningConnections();

// Ends the run on an interruption (`request` names it, such as "SIGINT"):
// stops every statement the run's connections are executing on the server
// (KILL QUERY), then reports through the panic path as CheckErr does; a
// failure of another thread meanwhile is not reported. Bounded by the connect
// timeout. Thread-safe; never returns.
[[noreturn]] void StopOnInterrupt(std::string_view request);

// Prints the two connection lines, opens a pool to the execution database and
// pings it; any failure goes to CheckErr. The caller owns the pool. Blocks on
// the network; safe to call from any thread once Setup is done.
std::unique_ptr<sqlclient::Pool> OpenExecutionDatabase();

// Proves the execution database answers: reads every row of
// "select ageID, ageGroupID from ageCategory". Failures go to CheckErr.
void TestExecutionDatabase();

// Writes "ERROR in Lumo generator, causing a panic: <error_text>" to standard
// error and aborts the process (see Abort). Thread-safe: when several threads
// fail at once, only the first one reports.
[[noreturn]] void CheckErr(std::string_view error_text);

// Flushes standard output, writes "panic: <reason>" to standard error and ends
// the process at once with exit status 2. Nothing is rolled back. Thread-safe.
[[noreturn]] void Abort(std::string_view reason);

// Writes `line` and a line break to standard output in one piece, so lines
// from several threads never interleave. Thread-safe.
void PrintLine(std::string_view line);

}  // namespace configuration

#endif  // GENERATORS_CONFIGURATION_CONFIGURATION_H_
