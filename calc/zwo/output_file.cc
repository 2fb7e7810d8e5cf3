#include "calc/zwo/output_file.h"

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

#include "common/utf8_path.h"

namespace zwo {

namespace {

// Permission bits of a new output: what the process's creation mask allows.
constexpr std::filesystem::perms kOutputPermissions = std::filesystem::perms(0666);

}  // namespace

common::Status OutputFile::Create(common::FileSystem& files, std::string name, std::unique_ptr<OutputFile>* output) {
  // The output itself is only replaced at the end: find out now, as creating
  // it did, whether it is something that cannot be written. Opening for update
  // neither creates nor truncates it.
  errno = 0;
  if (std::FILE* existing = common::OpenStdioFile(common::PathFromUtf8(name), "r+b")) {
    std::fclose(existing);
  } else if (errno != ENOENT) {
    return failed("create", name, common::Status::Error(std::generic_category().message(errno)));
  }
  std::string temporaryName = name + ".tmp";
  std::unique_ptr<common::WritableFile> file;
  common::Status status = files.NewWritableFile(common::PathFromUtf8(temporaryName), common::CreateMode::kTruncate,
                                                kOutputPermissions, &file);
  if (!status.ok()) return failed("create", temporaryName, status);
  output->reset(new OutputFile(files, std::move(name), std::move(temporaryName), std::move(file)));
  return status;
}

OutputFile::OutputFile(common::FileSystem& files, std::string name, std::string temporaryName,
                       std::unique_ptr<common::WritableFile> file)
    : files_(&files), name_(std::move(name)), temporaryName_(std::move(temporaryName)), writer_(std::move(file)) {}

common::Status OutputFile::Finish() {
  common::Status status = writer_.Flush();
  if (!status.ok()) return failed("write", temporaryName_, status);
  status = writer_.Close();
  if (!status.ok()) return failed("close", temporaryName_, status);
  return status;
}

common::Status OutputFile::Publish() {
  common::Status status = files_->Rename(common::PathFromUtf8(temporaryName_), common::PathFromUtf8(name_));
  if (!status.ok()) return failed("replace", name_, status);
  return status;
}

common::Status OutputFile::failed(const char* step, const std::string& file, const common::Status& cause) {
  return common::Status::Error("Unable to " + std::string(step) + " the file " + file + ": " + cause.message());
}

}  // namespace zwo
