#include "confluxer/utils/log.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "common/utf8_path.h"
#include "confluxer/utils/files.h"
#include "confluxer/utils/local_time.h"

namespace utils {

namespace fs = std::filesystem;

Log::Log(std::FILE* file, bool owns_file, std::string prefix, bool microseconds)
    : file_(file), owns_file_(owns_file), prefix_(std::move(prefix)), microseconds_(microseconds) {}

Log::~Log() {
  if (owns_file_) std::fclose(file_);
}

Log& Log::Console() {
  static Log* const console = new Log(stderr, false, "", false);
  return *console;
}

Status Log::OpenLogFile(const std::string& file_name, std::unique_ptr<Log>* log) {
  const fs::path directory = "./log/";
  std::error_code ec;
  if (fs::status(directory, ec).type() != fs::file_type::directory) {
    fs::create_directory(directory, ec);
    if (ec) return Status::Error("cannot create the log folder " + Directory() + ": " + ec.message());
  }
  const fs::path path = directory / common::PathFromUtf8(file_name);
  // Binary: the log's lines end in "\n" on Windows too.
  const bool existed = fs::symlink_status(path, ec).type() != fs::file_type::not_found;
  std::FILE* file = common::OpenStdioFile(path, "w+b");
  if (file == nullptr) {
    return Status::Error("open " + common::Utf8FromPath(path) + ": " +
                         std::generic_category().message(errno));
  }
  // A log the user kept keeps its bits; a new one gets 644 under the umask.
  if (!existed) fs::permissions(path, NewFilePermissions(fs::perms(0644), CreationMask()), ec);
  log->reset(new Log(file, true, "[info]", true));
  return Status();
}

std::string Log::Directory() {
  std::error_code ec;
  fs::path directory = fs::absolute("log", ec);
  if (ec) directory = "log";
  return common::Utf8FromPath((directory / "").make_preferred());
}

void Log::Print(std::string_view message) {
  std::string line = prefix_;
  line += LocalTimestamp(std::chrono::system_clock::now(), microseconds_);
  line += ' ';
  line += message;
  if (line.back() != '\n') line += '\n';
  std::lock_guard<std::mutex> lock(mu_);
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fflush(file_);
}

void Log::Fatal(std::string_view message) {
  Print(message);
  ExitNow(1);
}

void Log::FatalWithEcho(std::string_view message) {
  std::string line(message);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  Fatal(message);
}

void ExitNow(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace utils
