#ifndef COMMON_PORT_FILE_H_
#define COMMON_PORT_FILE_H_

#include <cstddef>
#include <filesystem>
#include <string>

namespace common {

// A port file ("MySQL.txt") holds a port number only; a longer file is
// refused unread beyond this, so that a huge file or a device never fills the
// memory.
constexpr std::size_t kMaxPortFileBytes = 256;

// What reading a port file gave; the programs parse `content` each their way.
struct PortFile {
  enum class Outcome { kRead, kUnreadable, kTooLarge } outcome = Outcome::kRead;
  std::string content;  // kRead: the file's bytes
  std::string error;    // kUnreadable, kTooLarge: why, naming the file
  std::string reason;   // kUnreadable: the system's error alone
};

// Reads at most kMaxPortFileBytes + 1 bytes of `file`. Blocks on the file
// system; thread-safe.
PortFile ReadPortFile(const std::filesystem::path& file);

}  // namespace common

#endif  // COMMON_PORT_FILE_H_
