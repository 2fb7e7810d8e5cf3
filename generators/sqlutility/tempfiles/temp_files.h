#ifndef GENERATORS_SQLUTILITY_TEMPFILES_TEMP_FILES_H_
#define GENERATORS_SQLUTILITY_TEMPFILES_TEMP_FILES_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/buffered_writer.h"
#include "common/file_system.h"
#include "common/status.h"
#include "generators/sqlutility/writeoutput/writeoutput.h"

namespace sqlutility {

// The server-side bulk load of one finished temporary file into `table_name`,
// skipping rows whose key is already there. Backslashes of the path become
// slashes; a quote in it is doubled so that it cannot end the literal.
std::string LoadStatement(const std::filesystem::path& file, std::string_view table_name,
                          std::string_view column_names);

// Writes tab-separated lines to temporary files in the working directory and
// hands every finished file to the SQL writers as one bulk load: the file is
// closed first, then its load is put to the writers (SqlWriters::Put), which
// may block while their queue is full.
//
// A file that cannot be created goes to Sink::Abort; a failed write, flush or
// close goes to Sink::Fail naming the file, so a partial file is never loaded.
// One writer per thread; not thread-safe.
class TempFileWriter {
 public:
  struct Options {
    std::function<std::filesystem::path()> next_path;  // called once per file
    std::string table_name;
    std::string column_names;
    std::size_t rows_per_file = 0;  // cut after this many rows; 0 never cuts
    bool load_empty_files = false;  // queue the load also for a file without rows
    // Where the files are written; must outlive the writer.
    common::FileSystem* files = &common::FileSystem::Default();
  };

  // The longest line a caller may write between Line and EndLine.
  static constexpr std::size_t kMaxLineBytes = 2048;

  // Opens the first file. `writers` must outlive the writer.
  TempFileWriter(Options options, SqlWriters& writers);
  TempFileWriter(const TempFileWriter&) = delete;
  TempFileWriter& operator=(const TempFileWriter&) = delete;

  // Room for one line of at most kMaxLineBytes; the caller writes the line
  // there, "\n" included, and passes its end to EndLine, which counts it and
  // hands the file over once it holds rows_per_file rows.
  char* Line() { return file_->Reserve(kMaxLineBytes); }
  void EndLine(char* end);

  // Closes the current file and hands it over (see Options). Call once.
  void Finish();

  const std::filesystem::path& path() const { return path_; }
  std::size_t rows_in_file() const { return rows_in_file_; }

 private:
  void OpenFile();
  void CloseFile();
  // Ends the run through CheckErr over a failed step of the current file.
  void Check(const char* step, const common::Status& status) const;

  const Options options_;
  SqlWriters& writers_;
  std::filesystem::path path_;
  std::unique_ptr<common::BufferedWriter> file_;  // null once finished
  std::size_t rows_in_file_ = 0;
};

}  // namespace sqlutility

#endif  // GENERATORS_SQLUTILITY_TEMPFILES_TEMP_FILES_H_
