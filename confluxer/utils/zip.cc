#include "confluxer/utils/zip.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "confluxer/utils/files.h"

namespace utils {

namespace fs = std::filesystem;

namespace {

// File type bits of the Unix mode kept in an entry's external attributes.
constexpr zip_uint32_t kUnixRegularFile = 0100000;
constexpr zip_uint32_t kUnixDirectory = 0040000;

std::string LibzipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// Permission bits of entry `index`: the Unix mode when the archive was made on
// a Unix system; otherwise read-write, or read-only for an MS-DOS read-only
// entry.
fs::perms EntryPermissions(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) == 0) {
    if (opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & 0777) != 0) {
      return fs::perms((attributes >> 16) & 0777);
    }
    if (opsys == ZIP_OPSYS_DOS && (attributes & 1) != 0) return fs::perms(0444);
  }
  return fs::perms(0666);
}

void WriteEntry(zip_t* archive, zip_uint64_t index, const std::string& target, Log& log) {
  std::error_code ec;
  fs::create_directories(fs::path(target).parent_path(), ec);
  if (ec) log.FatalWithEcho("mkdir " + fs::path(target).parent_path().string() + ": " + ec.message());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) log.FatalWithEcho("open " + target + ": " + std::generic_category().message(errno));
  zip_file_t* entry = zip_fopen_index(archive, index, 0);
  if (entry == nullptr) log.FatalWithEcho(std::string(zip_strerror(archive)) + " (" + target + ")");
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const zip_int64_t got = zip_fread(entry, buffer.data(), buffer.size());
    if (got < 0) log.FatalWithEcho(std::string(zip_file_strerror(entry)) + " (" + target + ")");
    if (got == 0) break;
    out.write(buffer.data(), got);
    if (!out) log.FatalWithEcho("write " + target + ": " + std::generic_category().message(errno));
  }
  zip_fclose(entry);
  out.close();
  if (!out) log.FatalWithEcho("close " + target + ": " + std::generic_category().message(errno));
  // Archives made elsewhere often carry 0666: the entry's bits are limited
  // as for any file this process creates.
  fs::permissions(target, NewFilePermissions(EntryPermissions(archive, index), CreationMask()), ec);
}

// Adds the entries below `directory` to `archive`, names prefixed by `prefix`.
Status AddTree(zip_t* archive, const fs::path& directory, const std::string& prefix) {
  std::error_code ec;
  std::vector<fs::path> children;
  for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
    children.push_back(it->path());
  }
  if (ec) return Status::Error("open " + directory.string() + ": " + ec.message());
  std::sort(children.begin(), children.end());
  for (const fs::path& child : children) {
    const fs::file_status status = fs::status(child, ec);
    if (ec) return Status::Error("stat " + child.string() + ": " + ec.message());
    const bool is_directory = status.type() == fs::file_type::directory;
    const std::string name = prefix + child.filename().generic_string() + (is_directory ? "/" : "");
    zip_int64_t index;
    if (is_directory) {
      index = zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      zip_source_t* source = zip_source_file(archive, child.string().c_str(), 0, 0);
      if (source == nullptr) return Status::Error(child.string() + ": " + zip_strerror(archive));
      index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
      if (index < 0) zip_source_free(source);
    }
    if (index < 0) return Status::Error(name + ": " + zip_strerror(archive));
    const auto modified = fs::last_write_time(child, ec);
    if (ec) return Status::Error("stat " + child.string() + ": " + ec.message());
    const std::time_t mtime =
        std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(modified));
    const zip_uint32_t mode = static_cast<zip_uint32_t>(status.permissions() & fs::perms::mask) |
                              (is_directory ? kUnixDirectory : kUnixRegularFile);
    if (zip_set_file_compression(archive, index, ZIP_CM_DEFLATE, 0) < 0 ||
        zip_file_set_mtime(archive, index, mtime, 0) < 0 ||
        zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, mode << 16) < 0) {
      return Status::Error(name + ": " + zip_strerror(archive));
    }
    if (is_directory) {
      Status status_of_subtree = AddTree(archive, child, name);
      if (!status_of_subtree.ok()) return status_of_subtree;
    }
  }
  return Status();
}

}  // namespace

bool EntryTarget(const std::string& output, const std::string& entry_name, std::string* target) {
  std::string name = entry_name;
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.empty() || name.front() == '/' || name.find(':') != std::string::npos) return false;
  const std::string root = JoinClean(output, "");
  *target = JoinClean(output, name);
  const std::string inside = root + static_cast<char>(fs::path::preferred_separator);
  return target->compare(0, inside.size(), inside) == 0;
}

void Unzip(const std::string& path, const std::string& output, Log& log, bool verbose) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (archive == nullptr) log.FatalWithEcho("zip " + path + ": " + LibzipErrorText(code));
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* raw_name = zip_get_name(archive, i, ZIP_FL_ENC_GUESS);
    if (raw_name == nullptr) log.FatalWithEcho("zip " + path + ": " + zip_strerror(archive));
    const std::string name = raw_name;
    std::string target;
    const bool inside = EntryTarget(output, name, &target);
    if (verbose) log.Print("unzipping file " + (inside ? target : JoinClean(output, name)));
    if (!inside) {
      if (verbose) log.Print("invalid file path");
      break;
    }
    if (name.back() == '/' || name.back() == '\\') {
      if (verbose) log.Print("creating directory...");
      std::error_code ec;
      fs::create_directories(target, ec);
      continue;
    }
    WriteEntry(archive, i, target, log);
  }
  zip_discard(archive);
}

Status ZipDirectory(const std::string& root, const std::string& archive_path) {
  int code = 0;
  zip_t* archive = zip_open(archive_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (archive == nullptr) return Status::Error("create " + archive_path + ": " + LibzipErrorText(code));
  Status status = AddTree(archive, root, "");
  if (!status.ok()) {
    zip_discard(archive);
    return status;
  }
  if (zip_close(archive) < 0) {
    status = Status::Error("write " + archive_path + ": " + zip_strerror(archive));
    zip_discard(archive);
  }
  return status;
}

}  // namespace utils
