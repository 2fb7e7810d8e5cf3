/*
 * Buffers rows as text lines, cuts them into numbered temporary files and queues one bulk-load
 * statement for each finished file that holds rows. Write fills the memory buffer, FlushBuffer
 * passes it to the open file, and CloseFile ends the file and queues its load. Finish must follow
 * the last Write, since the destructor neither flushes the buffer nor queues anything.
 */
#include "generators/sourcetypephysics/romd_file_writer.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "common/expform.h"
#include "generators/configuration/configuration.h"
#include "generators/globalevents/globalevents.h"

namespace sourcetypephysics {

namespace {

std::string ErrorText(int error_number) {
  return error_number != 0 ? std::generic_category().message(error_number)
                           : std::string("unknown error");
}

}  // namespace

std::string LoadStatement(const std::filesystem::path& file) {
  std::string path;
  for (char c : file.string()) {
    // A backslash would start an escape inside a MySQL string literal. The directory C:\it's thus
    // becomes C:/it''s.
    if (c == '\\') {
      path += '/';
    } else if (c == '\'') {
      path += "''";  // keeps a quote in a directory name from ending the literal
    } else {
      path += c;
    }
  }
  // The column list must keep the order in which Write emits the fields.
  return "load data infile '" + path + "'" + " ignore into table genRatesOpModeDistribution (" +
         " sourceTypeID,roadTypeID,avgSpeedBinID,hourDayID,polProcessID,opModeID,"
         "opModeFraction,opModeFractionCV,avgBinSpeed,avgSpeedFraction" +
         ")";
}

RomdFileWriter::RomdFileWriter(std::filesystem::path stem, std::size_t rows_per_file,
                               sqlutility::SqlQueue& sql_to_write)
    : stem_(std::move(stem)),
      rows_per_file_(rows_per_file),
      sql_to_write_(sql_to_write),
      buffer_(new char[kBufferBytes]) {
  OpenFile();
}

RomdFileWriter::~RomdFileWriter() {
  if (file_ != nullptr) std::fclose(file_);
}

void RomdFileWriter::OpenFile() {
  path_ = stem_;
  path_ += std::to_string(file_index_);
  errno = 0;
  // Binary mode keeps the line ends as plain newlines on every platform, and an existing file of
  // that name is emptied.
  file_ = std::fopen(path_.string().c_str(), "wb");
  if (file_ == nullptr) {
    configuration::Abort("open " + path_.string() + ": " + ErrorText(errno));
  }
  // setvbuf has to come before any other operation on the stream.
  if (std::setvbuf(file_, nullptr, _IOFBF, kFileBufferBytes) != 0) FailFile("buffer", errno);
  rows_in_file_ = 0;
}

void RomdFileWriter::Write(const RatesOpModeDistributionRow& row) {
  if (rows_in_file_ == 0) {
    configuration::PrintLine("Writing first row to " + path_.string());
  }
  char* out = buffer_.get() + buffered_;
  out = common::WriteInt(out, row.source_type_id);
  *out++ = '\t';
  out = common::WriteInt(out, row.road_type_id);
  *out++ = '\t';
  out = common::WriteInt(out, row.avg_speed_bin_id);
  *out++ = '\t';
  out = common::WriteInt(out, row.hour_day_id);
  *out++ = '\t';
  out = common::WriteInt(out, row.pol_process_id);
  *out++ = '\t';
  out = common::WriteInt(out, row.op_mode_id);
  *out++ = '\t';
  out = common::WriteExpForm(out, row.op_mode_fraction);
  *out++ = '\t';
  out = common::WriteExpForm(out, row.op_mode_fraction_cv);
  *out++ = '\t';
  out = common::WriteExpForm(out, row.avg_bin_speed);
  *out++ = '\t';
  out = common::WriteExpForm(out, row.avg_speed_fraction);
  *out++ = '\n';
  buffered_ = static_cast<std::size_t>(out - buffer_.get());
  // Flushing from 4194304 - 2048 = 4192256 bytes on leaves the next line room without a bounds
  // check per field.
  if (buffered_ >= kBufferFlushBytes) FlushBuffer();

  // With rows_per_file 2, five rows give files of 2, 2 and 1 rows; four rows leave a third file
  // that stays empty.
  if (++rows_in_file_ == rows_per_file_) {
    CloseFile();
    ++file_index_;
    OpenFile();
  }
}

void RomdFileWriter::Finish() {
  // A second call does nothing, because CloseFile clears `file_`.
  if (file_ != nullptr) CloseFile();
}

void RomdFileWriter::FlushBuffer() {
  // Cleared so that a failure which sets no errno is not reported with a stale one.
  errno = 0;
  if (buffered_ > 0 && std::fwrite(buffer_.get(), 1, buffered_, file_) != buffered_) {
    FailFile("write", errno);
  }
  buffered_ = 0;
}

void RomdFileWriter::CloseFile() {
  FlushBuffer();
  errno = 0;
  if (std::fflush(file_) != 0) FailFile("flush", errno);
  std::FILE* file = file_;
  // Cleared before fclose, which ends the stream even when it fails, so the destructor cannot
  // close it twice.
  file_ = nullptr;
  errno = 0;
  if (std::fclose(file) != 0) FailFile("close", errno);
  if (rows_in_file_ > 0) {
    // Counted before the statement is queued, so its completion cannot be counted first.
    globalevents::Board().SqlStarting();
    sql_to_write_.Put(LoadStatement(path_));
  }
}

void RomdFileWriter::FailFile(const char* action, int error_number) {
  configuration::CheckErr(std::string(action) + " temporary file " + path_.string() + ": " +
                          ErrorText(error_number));
}

}  // namespace sourcetypephysics
