#ifndef GENERATORS_SOURCETYPEPHYSICS_ROMD_FILE_WRITER_H_
#define GENERATORS_SOURCETYPEPHYSICS_ROMD_FILE_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "generators/sourcetypephysics/physics_mapping.h"
#include "generators/sqlutility/writeoutput/writeoutput.h"

namespace sourcetypephysics {

// The load statement of one finished temporary file: a server-side bulk load
// into genRatesOpModeDistribution that skips rows with a duplicate key.
std::string LoadStatement(const std::filesystem::path& file);

// Writes remapped rows as tab-separated lines to the temporary files
// "<stem>0", "<stem>1", ..., cutting each file at `rows_per_file` rows. Each
// finished file that holds rows is closed, then its load statement is counted
// (SqlStarting) and placed on the SQL queue, which may block while it is full.
//
// A file that cannot be created aborts the process; a failed write, flush or
// close goes to CheckErr naming the file, so a partial file is never loaded.
// One writer per thread; not thread-safe.
class RomdFileWriter {
 public:
  // Opens the first file. `sql_to_write` must outlive the writer.
  RomdFileWriter(std::filesystem::path stem, std::size_t rows_per_file,
                 sqlutility::SqlQueue& sql_to_write);
  RomdFileWriter(const RomdFileWriter&) = delete;
  RomdFileWriter& operator=(const RomdFileWriter&) = delete;
  ~RomdFileWriter();

  // Appends one line; hands the file over once it holds rows_per_file rows.
  void Write(const RatesOpModeDistributionRow& row);

  // Closes the current file and hands it over when it holds any row.
  void Finish();

 private:
  static constexpr std::size_t kBufferBytes = 4194304;
  // Leaves room for one more line of at most 6 integers, 4 doubles and separators.
  static constexpr std::size_t kBufferFlushBytes = kBufferBytes - 2048;
  static constexpr std::size_t kFileBufferBytes = 4096;

  void OpenFile();
  void FlushBuffer();
  void CloseFile();
  [[noreturn]] void FailFile(const char* action, int error_number);

  const std::filesystem::path stem_;
  const std::size_t rows_per_file_;
  sqlutility::SqlQueue& sql_to_write_;
  std::unique_ptr<char[]> buffer_;
  std::size_t buffered_ = 0;
  std::int64_t file_index_ = 0;
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
  std::size_t rows_in_file_ = 0;
};

}  // namespace sourcetypephysics

#endif  // GENERATORS_SOURCETYPEPHYSICS_ROMD_FILE_WRITER_H_
