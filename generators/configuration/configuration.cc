/*
 * Turns the command line, an environment variable and a port file into the settings the program
 * runs on, and gives threads a common way to print a line or end the process. Setup fills a local
 * Configuration and moves it into Singleton; ExecutionEndpoint later copies those fields into the
 * endpoint that pools and the run lock connect with. CheckErr, Abort and StopOnInterrupt all take
 * one mutex and finish in EndProcessLocked, which never gives it back. Connections opened through
 * ExecutionEndpoint are listed in RunningConnections, where an interruption finds the ids to stop.
 */
#include "generators/configuration/configuration.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>

#include "common/options.h"
#include "common/parse_int.h"
#include "common/port_file.h"
#include "common/utf8_path.h"
#include "common/version.h"

namespace configuration {

Configuration Singleton;

namespace {

// Held for good by the first thread that ends the process, so that a second
// failing thread cannot interleave its report or exit with another status.
std::mutex& EndOfProcessMutex() {
  // Built on first use, which the language makes thread-safe, so it does not depend on the order
  // of static initialization.
  static std::mutex mutex;
  return mutex;
}

// The caller must hold EndOfProcessMutex. std::_Exit need not flush open streams, so both are
// flushed by hand, standard output first to keep the log ahead of the reason.
[[noreturn]] void EndProcessLocked(std::string_view reason) {
  std::fflush(stdout);
  std::string text = "panic: ";
  text.append(reason);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  // Worker threads are still running; static destructors must not run under them.
  std::_Exit(2);
}

// Fixed ASCII characters instead of std::isspace, whose answer depends on the locale and which
// must not be given a negative char, as bytes of UTF-8 text can be.
bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The result is a view into the caller's text and lives no longer than it does; text of white
// space alone gives an empty view.
std::string_view TrimWhiteSpace(std::string_view text) {
  while (!text.empty() && IsWhiteSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsWhiteSpace(text.back())) text.remove_suffix(1);
  return text;
}

const char* BoolText(bool value) { return value ? "true" : "false"; }

// The port as a number, when it is one from 1 to 65535.
std::optional<unsigned> portNumber(const std::string& port_text) {
  std::int64_t port = 0;
  // The range is tested before the cast to unsigned, so "3306" gives 3306 while "0" and "70000"
  // give nullopt.
  if (common::ParseInt64(port_text, &port, common::IntSign::kNone) != common::IntParse::kOk || port == 0 ||
      port > 65535) {
    return std::nullopt;
  }
  return static_cast<unsigned>(port);
}

// Bounds on stopping the statements of an interrupted run, which must end soon.
constexpr unsigned kStopConnectTimeoutSeconds = 5;
constexpr unsigned kStopReadWriteTimeoutSeconds = 10;

// Asks the server to stop what the connections `ids` execute; returns how many
// it stopped or found idle. Failures only lower the count: the run ends anyway.
// Singleton is complete once a connection exists, so it is read only then.
std::size_t killQueries(const std::vector<std::uint64_t>& ids) {
  if (ids.empty()) return 0;
  const std::optional<unsigned> port = portNumber(Singleton.port);
  if (!port) return 0;
  // Filled in here instead of by ExecutionEndpoint, because that reports a bad port through
  // CheckErr, which would lock the mutex that StopOnInterrupt already holds on this thread.
  sqlclient::Endpoint endpoint;
  endpoint.host = Singleton.host;
  endpoint.port = *port;
  endpoint.user = Singleton.db_user;
  endpoint.password = Singleton.db_password;
  endpoint.connect_timeout_seconds = kStopConnectTimeoutSeconds;
  endpoint.read_write_timeout_seconds = kStopReadWriteTimeoutSeconds;
  return sqlclient::StopStatements(endpoint, ids).stopped;
}

void PrintLabelled(std::string_view label, std::string_view value) {
  std::string line(label);
  line += ' ';
  line.append(value);
  PrintLine(line);
}

}  // namespace

void PrintLine(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stdout);
  // The log is read while the run goes on, also through a pipe.
  std::fflush(stdout);
}

void Abort(std::string_view reason) {
  // Never unlocked: a second failing thread blocks here until the process is gone. The mutex is
  // not recursive, so code that already holds it must call EndProcessLocked directly.
  EndOfProcessMutex().lock();
  EndProcessLocked(reason);
}

void CheckErr(std::string_view error_text) {
  EndOfProcessMutex().lock();
  std::fflush(stdout);
  // Replaced before either line is built, so the ERROR line here and the panic line from
  // EndProcessLocked carry the same text.
  if (error_text.empty()) error_text = "failure without an error text";
  std::string line = "ERROR in Lumo generator, causing a panic: ";
  line.append(error_text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  EndProcessLocked(error_text);
}

std::string PortFromFileContent(std::string_view content) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  // The mark has to go first, since the trimming below would stop at it. "\n3306\r\n" then becomes
  // "3306\r" after the two loops and "3306" after TrimWhiteSpace.
  if (content.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    content.remove_prefix(kByteOrderMark.size());
  }
  while (!content.empty() && content.front() == '\n') content.remove_prefix(1);
  while (!content.empty() && content.back() == '\n') content.remove_suffix(1);
  return std::string(TrimWhiteSpace(content));
}

PortFile ReadPortFile(const std::filesystem::path& file) {
  common::PortFile read = common::ReadPortFile(file);
  PortFile result{read.outcome, "", std::move(read.error), std::move(read.reason)};
  // For the other outcomes the port stays empty, and Setup does not use it.
  if (read.outcome == PortFile::Outcome::kRead) result.port = PortFromFileContent(read.content);
  return result;
}

std::vector<std::string> SplitParameters(std::string_view raw) {
  std::vector<std::string> pieces;
  // Without a comma left, substr takes the whole rest and the loop ends after adding it. So "a,
  // b,,c" gives "a", "b", "" and "c", and an empty text gives one empty piece, never an empty
  // list.
  while (true) {
    const std::size_t comma = raw.find(',');
    pieces.emplace_back(TrimWhiteSpace(raw.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    raw.remove_prefix(comma + 1);
  }
  return pieces;
}

SetupResult Setup(const std::vector<std::string>& args) {
  PrintLine("Reading the global configuration values...");
  // Singleton is assigned only after the last check, so the returns for help, version and a bad
  // command line leave it as it was.
  Configuration config;
  std::error_code cwd_error;
  // With an error_code this does not throw; on failure the path is empty and the run goes on.
  const std::filesystem::path working_directory = std::filesystem::current_path(cwd_error);
  PrintLabelled("Generator configuration running from:", common::Utf8FromPath(working_directory));

  // Null when unset, which becomes an empty default below; a -dbpwd on the command line takes
  // precedence over the variable.
  const char* env_password = std::getenv(kPasswordEnvironmentVariable);
  // Both flags are read as text and compared with "1" after parsing, so "true" leaves them off.
  std::string is_project;
  std::string save_romd;
  common::OptionSet options("ratewright");
  options.AddString("class", &config.class_name, "classname", "Name of module to be run");
  options.AddString("db", &config.execution_database, "executiondbname",
                    "Name of ZUMEK Execution MySQL database");
  options.AddString("dbuser", &config.db_user, "username", "MySQL user name");
  options.AddString("dbpwd", &config.db_password, env_password ? env_password : "",
                    "MySQL password", /*secret_default=*/true);
  options.AddString("params", &config.raw_parameters, "parameters", "Optional context parameters");
  options.AddString("isproject", &is_project, "isproject", "Optional project flag");
  options.AddString("saveromd", &save_romd, "saveROMD", "Optional flag to save ROMD data");
  bool version = false;
  options.AddBool("version", &version, false, "Show the program's version and end");
  switch (options.Parse(args, std::cerr)) {
    case common::OptionSet::ParseResult::kOk:
      break;
    case common::OptionSet::ParseResult::kHelp:
      return SetupResult::kHelpShown;
    case common::OptionSet::ParseResult::kError:
      return SetupResult::kBadCommandLine;
  }
  // Answered before the port file is looked for, so -version works without it.
  if (version) {
    PrintLine(std::string("ratewright ") + common::VersionText());
    return SetupResult::kHelpShown;
  }
  const std::filesystem::path port_path = "../../MySQL.txt";
  // Only for messages: the file is opened by its relative path, while this shows where that leads.
  // From /a/b/c it reads /a/MySQL.txt.
  const std::string port_path_text =
      common::Utf8FromPath((working_directory / port_path).lexically_normal().make_preferred());
  const PortFile port_file = ReadPortFile(port_path);
  switch (port_file.outcome) {
    case PortFile::Outcome::kRead:
      config.port = port_file.port;
      config.port_origin = "the port read from " + port_path_text;
      break;
    // Not fatal: config.port keeps its default, and the reason is kept in port_origin so that a
    // later connection failure can explain which port was tried.
    case PortFile::Outcome::kUnreadable:
      PrintLabelled("Error reading MySQL.txt (this may not necessarily be a problem):",
                    port_file.error);
      config.port_origin =
          "the default port, as " + port_path_text + " could not be read: " + port_file.reason;
      break;
    case PortFile::Outcome::kTooLarge:
      CheckErr(port_file.error);
  }
  config.parameters = SplitParameters(config.raw_parameters);
  config.is_project = is_project == "1";
  config.save_romd = save_romd == "1";
  // config is moved from here, so the lines below must read Singleton.
  Singleton = std::move(config);

  PrintLabelled("Class name to execute:", Singleton.class_name);
  PrintLabelled("Execution parameters:", Singleton.raw_parameters);
  PrintLabelled("Execution database:", Singleton.execution_database);
  PrintLabelled("Using MySQL user:", Singleton.db_user);
  PrintLabelled("Connecting to MySQL on:", Singleton.port);
  PrintLabelled("IsProject:", BoolText(Singleton.is_project));
  PrintLabelled("SaveROMD:", BoolText(Singleton.save_romd));
  PrintLine("Done reading the global configuration values.");
  return SetupResult::kReady;
}

sqlclient::ConnectionRegistry& RunningConnections() {
  // Never destroyed: connections of other threads may close while the process exits.
  static auto* const registry = new sqlclient::ConnectionRegistry();
  return *registry;
}

void StopOnInterrupt(std::string_view request) {
  // Taken before any statement is stopped: worker threads whose statements now fail reach CheckErr
  // and block there, so the interruption is what gets reported.
  EndOfProcessMutex().lock();
  std::fflush(stdout);
  const std::vector<std::uint64_t> ids = RunningConnections().Ids();
  const std::size_t stopped = killQueries(ids);
  // Reads, for example, "interrupted by SIGINT; stopped the statements of 3 of 4 connections on
  // the server".
  std::string reason = "interrupted by ";
  reason.append(request);
  reason += "; stopped the statements of " + std::to_string(stopped) + " of " +
            std::to_string(ids.size()) + " connections on the server";
  const std::string line = "ERROR in Lumo generator, causing a panic: " + reason + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  EndProcessLocked(reason);
}

sqlclient::Endpoint ExecutionEndpoint() {
  const std::string& port_text = Singleton.port;
  const std::optional<unsigned> port = portNumber(port_text);
  // CheckErr does not return, so *port below has a value. Setup stores and prints the port text
  // unchecked; it is first tested here.
  if (!port) CheckErr("invalid MySQL port \"" + port_text + "\" (" + Singleton.port_origin + ")");
  sqlclient::Endpoint endpoint;
  endpoint.host = Singleton.host;
  endpoint.port = *port;
  // With the defaults this is "connecting to localhost:3306, the default port".
  endpoint.connect_failure_note =
      "connecting to " + Singleton.host + ":" + port_text + ", " + Singleton.port_origin;
  endpoint.registry = &RunningConnections();
  endpoint.user = Singleton.db_user;
  endpoint.password = Singleton.db_password;
  endpoint.database = Singleton.execution_database;
  endpoint.connect_timeout_seconds = kConnectTimeoutSeconds;
  endpoint.read_write_timeout_seconds = kReadWriteTimeoutSeconds;
  return endpoint;
}

std::unique_ptr<sqlclient::Pool> OpenExecutionDatabase() {
  PrintLine("Opening execution database connection...");
  auto pool = std::make_unique<sqlclient::Pool>(ExecutionEndpoint());
  PrintLine("Doing database ping to verify execution database connection...");
  try {
    // Makes a connection problem end the run here, before the caller gets the pool.
    pool->Ping();
  } catch (const sqlclient::Error& e) {
    CheckErr(e.what());
  }
  return pool;
}

void TestExecutionDatabase() {
  // The pool serves this test alone. It is declared outside the try block, so the connection taken
  // from it is destroyed first.
  std::unique_ptr<sqlclient::Pool> pool = OpenExecutionDatabase();
  PrintLine("Running query in execution database...");
  try {
    auto connection = pool->Acquire();
    sqlclient::Rows rows = connection->Query("select ageID, ageGroupID from ageCategory");
    while (rows.Next()) {
      // The values are dropped; what counts is that reading them does not throw.
      rows.Int(0);
      rows.Int(1);
    }
  } catch (const sqlclient::Error& e) {
    CheckErr(e.what());
  }
  PrintLine("Execution database query succeeded.");
}

}  // namespace configuration
