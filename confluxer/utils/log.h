#ifndef CONFLUXER_UTILS_LOG_H_
#define CONFLUXER_UTILS_LOG_H_

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "common/file_system.h"
#include "confluxer/utils/status.h"

namespace utils {

// A line logger. Every line starts with the local date and time; the console
// log (standard error) writes "2024/01/31 13:05:09 message", a log file
// "[info]2024/01/31 13:05:09.000123 message". A line break is added unless the
// message ends with one. Lines are written whole and flushed at once, so
// Print is safe from any number of threads and nothing is lost when the
// process ends through Fatal.
class Log {
 public:
  // The process-wide console log on standard error.
  static Log& Console();

  // Opens "./log/<file_name>" in `files` (creating "./log/" first when
  // missing), emptied if it exists. A new file gets permissions 644 limited
  // by the umask; an existing one keeps its own. The log stays open until the
  // returned object is destroyed; `files` must outlive it.
  // A folder that cannot be created is named with the system's error; a file
  // that cannot be opened as "open <path>: <reason>".
  static Status OpenLogFile(const std::string& file_name, std::unique_ptr<Log>* log,
                            common::FileSystem& files = common::FileSystem::Default());

  // The absolute path of the log folder, with a trailing separator.
  static std::string Directory();

  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;
  ~Log();

  void Print(std::string_view message);

  // Writes `message` as a line and ends the process with status 1 at once:
  // other threads are not waited for.
  [[noreturn]] void Fatal(std::string_view message);

  // The fatal path of the run log and of the loading steps: `message` and a
  // line break on standard output, then Fatal(message).
  [[noreturn]] void FatalWithEcho(std::string_view message);

 private:
  // Writes to `console` when `file` is null.
  Log(std::FILE* console, std::unique_ptr<common::WritableFile> file, std::string prefix, bool microseconds);

  std::mutex mu_;
  std::FILE* const console_;
  const std::unique_ptr<common::WritableFile> file_;
  const std::string prefix_;
  const bool microseconds_;
};

// Ends the process with `status` after flushing every C stream; destructors
// of other threads' objects do not run.
[[noreturn]] void ExitNow(int status);

}  // namespace utils

#endif  // CONFLUXER_UTILS_LOG_H_
