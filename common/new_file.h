#ifndef COMMON_NEW_FILE_H_
#define COMMON_NEW_FILE_H_

#include <filesystem>

namespace common {

// Creates `path` as an empty file, in one step that fails when anything
// already exists there (the operating system's exclusive create), so that no
// existing file is ever opened or truncated. Returns false when something
// exists at `path` or the file cannot be created. Permission bits 0644 where
// the platform has them. Thread-safe.
bool CreateNewFile(const std::filesystem::path& path);

}  // namespace common

#endif  // COMMON_NEW_FILE_H_
