#include "generators/sqlutility/tempfiles/temp_files.h"

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <utility>

#include "common/utf8_path.h"
#include "generators/configuration/configuration.h"
#include "generators/globalevents/globalevents.h"

namespace sqlutility {

namespace {

std::string ErrorText(int error_number) {
  return error_number != 0 ? std::generic_category().message(error_number)
                           : std::string("unknown error");
}

std::mutex file_number_guard;
std::int64_t file_number = 1;

}  // namespace

std::string LoadStatement(const std::filesystem::path& file, std::string_view table_name,
                          std::string_view column_names) {
  std::string path;
  for (char c : common::Utf8FromPath(file)) {
    if (c == '\\') {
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

std::string NextFileNumber() {
  std::lock_guard<std::mutex> lock(file_number_guard);
  ++file_number;
  return "_temp" + std::to_string(file_number);
}

TempFileWriter::TempFileWriter(Options options, SqlQueue& sql_to_write)
    : options_(std::move(options)), sql_to_write_(sql_to_write), buffer_(new char[kBufferBytes]) {
  OpenFile();
}

TempFileWriter::~TempFileWriter() {
  if (file_ != nullptr) std::fclose(file_);
}

void TempFileWriter::OpenFile() {
  path_ = options_.next_path();
  errno = 0;
  file_ = common::OpenStdioFile(path_, "wb");
  if (file_ == nullptr) {
    configuration::Abort("open " + common::Utf8FromPath(path_) + ": " + ErrorText(errno));
  }
  if (std::setvbuf(file_, nullptr, _IOFBF, kFileBufferBytes) != 0) FailFile("buffer", errno);
  rows_in_file_ = 0;
}

void TempFileWriter::EndLine(char* end) {
  buffered_ = static_cast<std::size_t>(end - buffer_.get());
  if (buffered_ >= kBufferFlushBytes) FlushBuffer();
  if (++rows_in_file_ == options_.rows_per_file) {
    CloseFile();
    OpenFile();
  }
}

void TempFileWriter::Finish() {
  if (file_ != nullptr) CloseFile();
}

void TempFileWriter::FlushBuffer() {
  errno = 0;
  if (buffered_ > 0 && std::fwrite(buffer_.get(), 1, buffered_, file_) != buffered_) {
    FailFile("write", errno);
  }
  buffered_ = 0;
}

void TempFileWriter::CloseFile() {
  FlushBuffer();
  errno = 0;
  if (std::fflush(file_) != 0) FailFile("flush", errno);
  std::FILE* file = file_;
  file_ = nullptr;
  errno = 0;
  if (std::fclose(file) != 0) FailFile("close", errno);
  if (rows_in_file_ > 0 || options_.load_empty_files) {
    globalevents::Board().SqlStarting();
    sql_to_write_.Put(LoadStatement(path_, options_.table_name, options_.column_names));
  }
}

void TempFileWriter::FailFile(const char* action, int error_number) {
  configuration::CheckErr(std::string(action) + " temporary file " + common::Utf8FromPath(path_) +
                          ": " + ErrorText(error_number));
}

}  // namespace sqlutility
