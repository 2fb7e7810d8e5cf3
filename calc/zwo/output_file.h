#ifndef CALC_ZWO_OUTPUT_FILE_H_
#define CALC_ZWO_OUTPUT_FILE_H_

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace zwo {

// One output file of the writer. Lines are assembled in a large in-memory
// buffer that reaches the file in chunks of about 4 MiB. The lines go to a
// temporary file beside the output ("<name>.tmp"), which takes the output's
// name only once complete and closed: a run that fails or is killed leaves the
// previous output as it was, never a cut-off one. Every failure to create,
// write, flush, close or rename prints one line naming the file and the
// system's error and ends the process with status 1, so a run never reports
// success over a short file. Not thread-safe: one writer thread owns the file
// until the run is over, then the driver finishes it.
class OutputFile {
 public:
  static constexpr std::size_t kBufferMaxSize = 4194304;
  static constexpr std::size_t kBufferWriteLimit = kBufferMaxSize - 2048;

  // Creates the temporary file (truncating one left by an earlier run) or
  // ends the process; so does an existing `name` that could not be written
  // (a directory, a file without write permission), which is left untouched.
  explicit OutputFile(std::string name);
  ~OutputFile();

  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& Name() const { return name_; }

  // Returns room for at least `size` more bytes; write there, then Commit the
  // end of what was written.
  char* Reserve(std::size_t size) {
    if (used_ + size > capacity_) grow(used_ + size);
    return buffer_.get() + used_;
  }
  void Commit(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }

  void Append(std::string_view text) {
    char* out = Reserve(text.size());
    std::memcpy(out, text.data(), text.size());
    Commit(out + text.size());
  }

  // Writes the buffer to the file once it holds kBufferWriteLimit bytes.
  void WriteIfFull() {
    if (used_ >= kBufferWriteLimit) writeBuffer();
  }

  // Writes what is left, flushes and closes the temporary file.
  void Finish();

  // After Finish: gives the temporary file the output's name, replacing the
  // previous output.
  void Publish();

 private:
  void grow(std::size_t size);
  void writeBuffer();
  [[noreturn]] void fail(const char* action, const std::string& file, const std::string& error) const;
  [[noreturn]] void fail(const char* action, const std::string& file, int error) const;

  std::string name_;
  std::string temporaryName_;
  std::FILE* file_ = nullptr;
  // Left uninitialised: pages of a file that gets few lines are never touched.
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
};

}  // namespace zwo

#endif  // CALC_ZWO_OUTPUT_FILE_H_
