/*
 * Maps one bounded read of a port file to either its content or an error text naming the file; the
 * number itself is not parsed here.
 */
#include "common/port_file.h"

#include "common/file_system.h"

namespace common {

PortFile ReadPortFile(const std::filesystem::path& file) {
  PortFile result;
  BoundedFile read = ReadBoundedFile(FileSystem::Default(), file, kMaxPortFileBytes);
  switch (read.outcome) {
    case BoundedFile::Outcome::kRead:
      result.content = std::move(read.content);
      break;
    case BoundedFile::Outcome::kOpenFailed:
    case BoundedFile::Outcome::kReadFailed:
      result.outcome = PortFile::Outcome::kUnreadable;
      // The system's text stays alone in `reason`, while `error` puts the failed step and the path
      // before it, as in "open MySQL.txt: " and then the reason.
      result.reason = read.reason;
      result.error = (read.outcome == BoundedFile::Outcome::kOpenFailed ? "open " : "read ") + file.string() +
                     ": " + result.reason;
      break;
    case BoundedFile::Outcome::kTooLarge:
      result.outcome = PortFile::Outcome::kTooLarge;
      result.error = file.string() + " holds more than " + std::to_string(kMaxPortFileBytes) +
                     " bytes; it must hold only the port number";
      break;
  }
  return result;
}

}  // namespace common
