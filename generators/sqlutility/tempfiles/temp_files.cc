#include "generators/sqlutility/tempfiles/temp_files.h"

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>


namespace sqlutility {

namespace {

std::string ErrorText(int error_number) {
  return error_number != 0 ? std::generic_category().message(error_number)
                           : std::string("unknown error");
}

}  // namespace

std::string LoadStatement(const std::filesystem::path& file, std::string_view table_name,
                          std::string_view column_names) {
  std::string path;
  for (char c : file.string()) {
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

TempFileWriter::TempFileWriter(Options options, SqlWriters& writers)
    : options_(std::move(options)), writers_(writers), buffer_(new char[kBufferBytes]) {
  OpenFile();
}

TempFileWriter::~TempFileWriter() {
  if (file_ != nullptr) std::fclose(file_);
}

void TempFileWriter::OpenFile() {
  path_ = options_.next_path();
  errno = 0;
  file_ = std::fopen(path_.string().c_str(), "wb");
  if (file_ == nullptr) {
    writers_.sink().Abort("open " + path_.string() + ": " + ErrorText(errno));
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
    writers_.Put(LoadStatement(path_, options_.table_name, options_.column_names));
  }
}

void TempFileWriter::FailFile(const char* action, int error_number) {
  writers_.sink().Fail(std::string(action) + " temporary file " + path_.string() + ": " +
                          ErrorText(error_number));
}

}  // namespace sqlutility
