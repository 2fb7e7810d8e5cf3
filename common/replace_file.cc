#include "common/replace_file.h"

#include <system_error>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// windows.h names its own ReplaceFile through a macro, which would rename
// the function below.
#undef ReplaceFile
#else
#include <cerrno>
#include <cstdio>
#endif

namespace common {

bool ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to,
                 std::string* error) {
#if defined(_WIN32)
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  *error = std::system_category().message(static_cast<int>(GetLastError()));
#else
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  *error = std::generic_category().message(errno);
#endif
  return false;
}

}  // namespace common
