/*
 * Answers what other code must know before it touches a path: whether it can be written, what is
 * there, which permission bits a new file gets, and how names split and join. File system queries
 * take an error code instead of throwing, and callers get a plain answer or a Status. The creation
 * mask is the one piece of state kept between calls.
 */
#include "confluxer/utils/files.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "common/file_system.h"
#include "common/new_file.h"
#include "common/utf8_path.h"

namespace utils {

namespace fs = std::filesystem;

namespace {

// Creates `path` only when it does not exist yet; false when it exists or
// cannot be created.
bool CreateNewFile(const fs::path& path) {
  if (!common::CreateNewFile(path)) return false;
  std::error_code ec;
  // The umask may have cut the bits at creation. A failure here is ignored, as the file exists
  // either way.
  fs::permissions(path, fs::perms(0644), ec);
  return true;
}

// Whether this process may write the existing file `path`, asked without
// opening it.
bool MayWrite(const fs::path& path) {
#if defined(_WIN32)
  return _waccess(path.c_str(), 2) == 0;
#else
  return access(path.c_str(), W_OK) == 0;
#endif
}

}  // namespace

bool IsValid(const std::string& path) {
  const fs::path file = common::PathFromUtf8(path);
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  // Tested before ec, since a missing path can set ec as well.
  if (status.type() == fs::file_type::not_found) {
    if (!CreateNewFile(file)) return false;
    fs::remove(file, ec);
    return true;
  }
  if (ec) return false;
  return status.type() == fs::file_type::regular && MayWrite(file);
}

fs::perms CreationMask() {
  // The static keeps the first reading, so later calls leave the umask alone; a later change of it
  // goes unseen.
  static const fs::perms mask = [] {
#if defined(_WIN32)
    const int old = _umask(0);
    _umask(old);
#else
    const mode_t old = umask(0);
    umask(old);
#endif
    return fs::perms(static_cast<unsigned>(old)) & fs::perms::mask;
  }();
  return mask;
}

fs::perms NewFilePermissions(fs::perms wanted, fs::perms mask) {
  // For 0777 and mask 002, the mask leaves 0775 and the last two terms make it 0755.
  return wanted & fs::perms::all & ~mask & ~fs::perms::group_write & ~fs::perms::others_write;
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(common::PathFromUtf8(path), ec);
  if (status.type() == fs::file_type::not_found) return false;
  if (ec) return true;
  return status.type() != fs::file_type::directory;
}

std::string Extension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return "";
  const std::size_t slash = name.rfind('/');
  if (slash != std::string::npos && slash > dot) return "";
  return name.substr(dot);
}

Status ReadFilepaths(const std::string& directory, std::map<std::string, std::string>* paths) {
  paths->clear();
  std::vector<fs::path> entries;
  const Status listed = common::FileSystem::Default().ListDirectory(common::PathFromUtf8(directory), &entries);
  if (!listed.ok()) return Status::Error("open " + directory + ": " + listed.message());
  std::vector<std::string> names;
  for (const fs::path& entry : entries) names.push_back(common::Utf8FromPath(entry));
  // The order decides which name stays: t.MYD and t.frm share the key t, and t.frm sorts later in
  // byte order and replaces t.MYD.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    (*paths)[name.substr(0, name.size() - Extension(name).size())] = name;
  }
  return Status();
}

std::string JoinClean(const std::string& base, const std::string& name) {
  fs::path joined = common::PathFromUtf8(base + "/" + name).lexically_normal();
  std::string text = common::Utf8FromPath(joined.make_preferred());
  // Leaves the roots "/" and "C:\" whole, as their separator is part of the path.
  while (text.size() > 1 && (text.back() == '/' || text.back() == '\\') &&
         !(text.size() == 3 && text[1] == ':')) {
    text.pop_back();
  }
  return text;
}

}  // namespace utils
