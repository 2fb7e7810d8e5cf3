#ifndef CALC_ZWO_OUTPUT_FILE_H_
#define CALC_ZWO_OUTPUT_FILE_H_

#include <memory>
#include <string>
#include <string_view>

#include "common/buffered_writer.h"
#include "common/file_system.h"
#include "common/status.h"

namespace zwo {

// One output file of the writer. Lines are assembled in a large in-memory
// buffer that reaches the file in chunks of about 4 MiB. The lines go to a
// temporary file beside the output ("<name>.tmp"), which takes the output's
// name only once complete and closed: a run that fails or is killed leaves the
// previous output as it was, never a cut-off one. A failure to create, write,
// flush, close or rename is returned as the console line that names it
// ("Unable to <step> the file <file>: <reason>"); the caller prints it and
// ends the run, so a run never reports success over a short file. Not
// thread-safe: one writer thread owns the file until the run is over, then the
// driver finishes it.
class OutputFile {
 public:
  // Creates the temporary file in `files` (truncating one left by an earlier
  // run) and returns the output, or the failure; so does an existing `name`
  // that could not be written (a directory, a file without write
  // permission), which is left untouched. `files` must outlive the output.
  static common::Status Create(common::FileSystem& files, std::string name,
                               std::unique_ptr<OutputFile>* output);

  const std::string& Name() const { return name_; }

  // Adds `text` to the file: through the buffer, which reaches the file in
  // chunks of about 4 MiB, or straight when at least 64 KiB long.
  common::Status WriteText(std::string_view text) {
    common::Status status = writer_.WriteText(text);
    return status.ok() ? status : failed("write", temporaryName_, status);
  }

  // Writes what is left, flushes and closes the temporary file.
  common::Status Finish();

  // After Finish: gives the temporary file the output's name, replacing the
  // previous output.
  common::Status Publish();

 private:
  OutputFile(common::FileSystem& files, std::string name, std::string temporaryName,
             std::unique_ptr<common::WritableFile> file);

  static common::Status failed(const char* step, const std::string& file, const common::Status& cause);

  common::FileSystem* files_;
  std::string name_;
  std::string temporaryName_;
  common::BufferedWriter writer_;
};

}  // namespace zwo

#endif  // CALC_ZWO_OUTPUT_FILE_H_
