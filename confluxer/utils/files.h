#ifndef CONFLUXER_UTILS_FILES_H_
#define CONFLUXER_UTILS_FILES_H_

#include <filesystem>
#include <map>
#include <string>

#include "confluxer/utils/status.h"

namespace utils {

// Write probe: whether a file could be written at `path`. An existing path
// answers true only when it is a regular file (after symbolic links) that
// this process may write; it is asked without being opened, so it is left as
// it was. A missing path is created as an empty file (permissions 644) and
// removed again: true when that worked. Directories and anything else answer
// false.
bool IsValid(const std::string& path);

// The process's file creation mask (umask). Read once, on the first call,
// which must come before the process starts a second thread: reading it
// means setting it for a moment. The program calls it first thing.
std::filesystem::perms CreationMask();

// Permission bits for a file this process creates with the wanted bits
// `wanted`: limited by the creation mask `mask` (normally CreationMask()),
// never writable by group or others, and without set-id or sticky bits.
std::filesystem::perms NewFilePermissions(std::filesystem::perms wanted,
                                          std::filesystem::perms mask);

// True when `path` exists and is not a directory. A status query that fails
// for another reason than absence (no permission) answers true, so that a
// later step on the path reports the real problem.
bool FileExists(const std::string& path);

// The extension of `name`: from its last "." after the last "/" to the end,
// or "" when there is none.
std::string Extension(const std::string& name);

// Lists `directory` (files and subdirectories) sorted by name into a map from
// the entry name without its extension to the entry name; a later entry with
// the same key replaces an earlier one. The folder and the names are UTF-8.
Status ReadFilepaths(const std::string& directory, std::map<std::string, std::string>* paths);

// `base` and `name` joined with the platform's separator and cleaned: "."
// and ".." components resolved lexically, no trailing separator.
std::string JoinClean(const std::string& base, const std::string& name);

}  // namespace utils

#endif  // CONFLUXER_UTILS_FILES_H_
