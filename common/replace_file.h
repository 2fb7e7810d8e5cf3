#ifndef COMMON_REPLACE_FILE_H_
#define COMMON_REPLACE_FILE_H_

#include <filesystem>
#include <string>

namespace common {

// Gives the file `from` the name `to` in one step, replacing a file that
// already has that name, so that a reader of `to` finds the old file or the
// new one, never a part of either. Both names must be in one directory. On
// failure returns false with the system's error text in `*error`; nothing
// changed then. Blocks on the file system; thread-safe. The platform-specific
// code of replacing a file lives here alone (Windows' own rename refuses an
// existing target).
bool ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to,
                 std::string* error);

}  // namespace common

#endif  // COMMON_REPLACE_FILE_H_
