/*
 * Writes time-stamped lines to standard error or to a file in the log folder, and ends the process
 * on fatal errors. Print builds the line and picks the file when there is one, the console
 * otherwise. The fatal calls go through Print and then ExitNow, so the message is handed over
 * before the process stops.
 */
#include "confluxer/utils/log.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "common/utf8_path.h"
#include "confluxer/utils/files.h"
#include "confluxer/utils/local_time.h"

namespace utils {

namespace fs = std::filesystem;

Log::Log(std::FILE* console, std::unique_ptr<common::WritableFile> file, std::string prefix, bool microseconds)
    : console_(console), file_(std::move(file)), prefix_(std::move(prefix)), microseconds_(microseconds) {}

Log::~Log() {
  if (file_ != nullptr) file_->Close();
}

Log& Log::Console() {
  // Never deleted, so code that runs during static destruction can still log.
  static Log* const console = new Log(stderr, nullptr, "", false);
  return *console;
}

Status Log::OpenLogFile(const std::string& file_name, std::unique_ptr<Log>* log, common::FileSystem& files) {
  const fs::path directory = "./log/";
  std::error_code ec;
  if (fs::status(directory, ec).type() != fs::file_type::directory) {
    fs::create_directory(directory, ec);
    if (ec) return Status::Error("cannot create the log folder " + Directory() + ": " + ec.message());
  }
  const fs::path path = directory / common::PathFromUtf8(file_name);
  // A log the user kept keeps its bits: the creation's bits apply to a new
  // file only. Binary: the log's lines end in "\n" on Windows too.
  std::unique_ptr<common::WritableFile> file;
  const Status status = files.NewWritableFile(path, common::CreateMode::kTruncate,
                                              NewFilePermissions(fs::perms(0644), CreationMask()), &file);
  if (!status.ok()) return Status::Error("open " + common::Utf8FromPath(path) + ": " + status.message());
  log->reset(new Log(nullptr, std::move(file), "[info]", true));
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
  // An empty message leaves the space at the end, so back() is valid and a break is added.
  if (line.back() != '\n') line += '\n';
  // Taken after the line is built, so threads wait for the write alone; lines may therefore appear
  // slightly out of time order.
  std::lock_guard<std::mutex> lock(mu_);
  if (file_ != nullptr) {
    // A log line that cannot be written has nowhere to be reported.
    file_->Append(line.data(), line.size());
    return;
  }
  std::fwrite(line.data(), 1, line.size(), console_);
  std::fflush(console_);
}

void Log::Fatal(std::string_view message) {
  Print(message);
  ExitNow(1);
}

void Log::FatalWithEcho(std::string_view message) {
  std::string line(message);
  line += '\n';
  // Not flushed here; ExitNow flushes every C stream.
  std::fwrite(line.data(), 1, line.size(), stdout);
  Fatal(message);
}

void ExitNow(int status) {
  // _Exit runs no destructors or exit handlers and need not flush, so buffered output could be
  // lost without this.
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace utils
