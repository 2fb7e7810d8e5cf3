/*
 * Turns lines a caller formats in place into bulk-load statements. Each finished line goes through
 * a buffer into the current file; closing that file queues its load, and the next file opens at
 * once when the row limit caused the close. Failures end the run through the sink.
 */
#include "generators/sqlutility/tempfiles/temp_files.h"

#include <cstdint>
#include <utility>

#include "common/utf8_path.h"

namespace sqlutility {

std::string LoadStatement(const std::filesystem::path& file, std::string_view table_name,
                          std::string_view column_names) {
  std::string path;
  for (char c : common::Utf8FromPath(file)) {
    if (c == '\\') {
      // The server reads a backslash in a literal as an escape by default, so the \t of C:\temp
      // would become a tab.
      path += '/';
    } else if (c == '\'') {
      path += "''";
    } else {
      path += c;
    }
  }
  std::string sql = "load data infile '" + path + "'" + " ignore into table ";
  sql.append(table_name);
  sql += " (";
  sql.append(column_names);
  sql += ")";
  return sql;
}

TempFileWriter::TempFileWriter(Options options, SqlWriters& writers)
    : options_(std::move(options)), writers_(writers) {
  OpenFile();
}

void TempFileWriter::OpenFile() {
  path_ = options_.next_path();
  std::unique_ptr<common::WritableFile> file;
  const common::Status status = options_.files->NewWritableFile(
      path_, common::CreateMode::kTruncate, std::filesystem::perms(0666), &file);
  if (!status.ok()) writers_.sink().Abort("open " + common::Utf8FromPath(path_) + ": " + status.message());
  file_ = std::make_unique<common::BufferedWriter>(std::move(file), common::BufferedWriter::kDefaultBufferSize,
                                                   kMaxLineBytes);
  rows_in_file_ = 0;
}

void TempFileWriter::EndLine(char* end) {
  file_->Commit(end);
  Check("write", file_->WriteIfFull());
  // The count is at least 1 here, so a limit of 0 never matches. With a limit of 2, four rows
  // leave a third, empty file open.
  if (++rows_in_file_ == options_.rows_per_file) {
    CloseFile();
    OpenFile();
  }
}

void TempFileWriter::Finish() {
  if (file_ != nullptr) CloseFile();
}

void TempFileWriter::CloseFile() {
  // Check doesn't return on failure, so reaching the Put below means all three steps succeeded.
  Check("write", file_->Write());
  Check("flush", file_->Flush());
  Check("close", file_->Close());
  file_.reset();
  if (rows_in_file_ > 0 || options_.load_empty_files) {
    writers_.Put(LoadStatement(path_, options_.table_name, options_.column_names));
  }
}

void TempFileWriter::Check(const char* step, const common::Status& status) const {
  if (status.ok()) return;
  writers_.sink().Fail(std::string(step) + " temporary file " + common::Utf8FromPath(path_) + ": " +
                       status.message());
}

}  // namespace sqlutility
