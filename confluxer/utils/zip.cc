/*
 * Unpacks a ZIP archive into a directory and packs a directory into one, both through libzip.
 * Unpacking first collects the names and sizes of the entries and checks them as a whole, then
 * writes file by file; a refusal in either phase comes back as a Status after the written files
 * are removed, while failures to open the archive or write a file end the process through the log.
 * The check and the writing map names to paths with the same function, so they agree on where an
 * archive stops. Both directions poll for an interrupt.
 */
#include "confluxer/utils/zip.h"

#include <zip.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>
#include <vector>

#include "common/duration.h"
#include "common/utf8_path.h"
#include "confluxer/utils/files.h"
#include "confluxer/utils/interrupt.h"
#include "confluxer/utils/zip_extents.h"

namespace utils {

namespace fs = std::filesystem;

namespace {

// File type bits of the Unix mode kept in an entry's external attributes.
constexpr zip_uint32_t kUnixRegularFile = 0100000;
constexpr zip_uint32_t kUnixDirectory = 0040000;
// As `zip -6`: far faster than the library's default of 9, and the archive
// barely larger.
constexpr zip_uint32_t kDeflateLevel = 6;

std::string LibzipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  // The returned text belongs to error, so it is copied before zip_error_fini frees it.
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
    // The mode is in the upper 16 bits: 0x81A40000 gives 0100644, of which 0644 is kept. A mode
    // without permission bits counts as not recorded and falls through to 0666.
    if (opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & 0777) != 0) {
      return fs::perms((attributes >> 16) & 0777);
    }
    if (opsys == ZIP_OPSYS_DOS && (attributes & 1) != 0) return fs::perms(0444);
  }
  return fs::perms(0666);
}

// Writes entry `index` to `target` through `files`, at most `declared` bytes:
// an entry whose data is longer than its declared size is refused (an error).
// I/O failures end the process through `log`.
Status WriteEntry(zip_t* archive, zip_uint64_t index, zip_uint64_t declared,
                  const std::string& target, Log& log, common::FileSystem& files) {
  const fs::path file = common::PathFromUtf8(target);
  std::error_code ec;
  // An archive need not list its directories, so the parents are made here.
  fs::create_directories(file.parent_path(), ec);
  if (ec) {
    log.FatalWithEcho("mkdir " + common::Utf8FromPath(file.parent_path()) + ": " + ec.message());
  }
  std::unique_ptr<common::WritableFile> out;
  Status written_status = files.NewWritableFile(file, common::CreateMode::kTruncate, fs::perms(0666), &out);
  if (!written_status.ok()) log.FatalWithEcho("open " + target + ": " + written_status.message());
  zip_file_t* entry = zip_fopen_index(archive, index, 0);
  if (entry == nullptr) log.FatalWithEcho(std::string(zip_strerror(archive)) + " (" + target + ")");
  std::vector<char> buffer(1 << 16);
  zip_uint64_t written = 0;
  for (;;) {
    // One byte more than what is left shows data beyond the declared size.
    const zip_uint64_t wanted = std::min<zip_uint64_t>(buffer.size(), declared - written + 1);
    // Polled before each block of at most 64 KiB; the half-written file is removed by Unzip.
    if (Interrupted()) {
      zip_fclose(entry);
      return Status::Error(InterruptText());
    }
    const zip_int64_t got = zip_fread(entry, buffer.data(), wanted);
    if (got < 0) log.FatalWithEcho(std::string(zip_file_strerror(entry)) + " (" + target + ")");
    if (got == 0) break;
    if (written + static_cast<zip_uint64_t>(got) > declared) {
      zip_fclose(entry);
      return Status::Error("entry " + target + " holds more than its declared " +
                           std::to_string(declared) + " bytes");
    }
    written_status = out->Append(buffer.data(), static_cast<std::size_t>(got));
    if (!written_status.ok()) log.FatalWithEcho("write " + target + ": " + written_status.message());
    written += static_cast<zip_uint64_t>(got);
  }
  zip_fclose(entry);
  written_status = out->Flush();
  if (written_status.ok()) written_status = out->Close();
  if (!written_status.ok()) log.FatalWithEcho("close " + target + ": " + written_status.message());
  // Archives made elsewhere often carry 0666: the entry's bits are limited
  // as for any file this process creates.
  fs::permissions(file, NewFilePermissions(EntryPermissions(archive, index), CreationMask()), ec);
  return Status();
}

// The file system that would hold `output`, asked of its nearest existing
// ancestor; nothing available when it cannot be asked.
DiskSpace SpaceOf(const fs::path& output) {
  fs::path existing = output;
  std::error_code ec;
  // For /data/new/db with only /data present, /data is asked. A root is its own parent, which ends
  // the climb; a relative name can end up empty and then stands for the current directory.
  while (!existing.empty() && !fs::exists(existing, ec) && existing != existing.parent_path()) {
    existing = existing.parent_path();
  }
  const fs::space_info space = fs::space(existing.empty() ? fs::path(".") : existing, ec);
  if (ec) return DiskSpace{};
  return DiskSpace{space.capacity, space.available};
}

// Whether `size` bytes made of `compressed` expand implausibly.
bool Implausible(std::uint64_t size, std::uint64_t compressed) {
  // Dividing the size avoids the overflow that multiplying compressed could cause. The floor lets
  // small entries through whatever their ratio.
  return size > kRatioFloorBytes && size / kMaxExpansionRatio > compressed;
}

// Why the archive must not be unpacked, found from its directory alone: two
// entries for one file, entries sharing bytes, implausible expansion, or too
// little room left. The checks stop at an entry that would land outside
// `output`, as the unpacking does.
Status CheckBeforeWriting(const std::string& path, const std::string& output,
                          const std::vector<std::string>& names,
                          const std::vector<zip_uint64_t>& sizes,
                          const std::vector<zip_uint64_t>& compressed, const DiskSpace& space) {
  std::vector<EntryExtent> extents;
  Status status = ReadEntryExtents(common::PathFromUtf8(path), &extents);
  if (!status.ok()) return status;
  // The overlap check rests on this second reading of the directory; a differing count means that
  // it does not describe the entries libzip will unpack.
  if (extents.size() != names.size()) {
    return Status::Error("the archive's central directory lists " +
                         std::to_string(extents.size()) + " entries, the library read " +
                         std::to_string(names.size()));
  }
  const std::string overlap = FirstOverlap(extents);
  if (!overlap.empty()) return Status::Error(overlap);
  std::set<std::string> targets;
  std::uintmax_t declared = 0;
  std::uintmax_t packed = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string target;
    if (!EntryTarget(output, names[i], &target)) break;  // unpacking stops there
    // Compares cleaned paths, so a.frm and sub/../a.frm collide although the names differ.
    if (!targets.insert(target).second) {
      return Status::Error("the archive has two entries for " + target);
    }
    if (Implausible(sizes[i], compressed[i])) {
      return Status::Error("entry " + names[i] + " would expand from " +
                           std::to_string(compressed[i]) + " to " + std::to_string(sizes[i]) +
                           " bytes, more than " + std::to_string(kMaxExpansionRatio) +
                           " times; no table file does that");
    }
    declared += sizes[i];
    packed += compressed[i];
  }
  // Catches many small entries that each pass on their own: eight of 512 KiB are judged here as 4
  // MiB.
  if (Implausible(declared, packed)) {
    return Status::Error("the archive would expand from " + std::to_string(packed) + " to " +
                         std::to_string(declared) + " bytes, more than " +
                         std::to_string(kMaxExpansionRatio) + " times; no database does that");
  }
  const std::uintmax_t margin = DiskMargin(space.capacity);
  // The first test keeps the unsigned subtraction from wrapping. With 100 GiB capacity the margin
  // is 5 GiB; if 5 GiB + 10004 bytes are free, 10004 may be declared and 10005 are refused.
  if (space.available < margin || declared > space.available - margin) {
    return Status::Error("the archive declares " + std::to_string(declared) + " bytes; " +
                         std::to_string(space.available) + " bytes are free for " + output +
                         ", and the server needs " + std::to_string(margin) +
                         " of them left to work");
  }
  return Status();
}

// A source reading the whole file `path`, named as OpenArchive names archives.
zip_source_t* FileSource(zip_t* archive, const fs::path& path) {
#if defined(_WIN32)
  return zip_source_win32w(archive, path.c_str(), 0, 0);
#else
  return zip_source_file(archive, path.c_str(), 0, 0);
#endif
}

// Adds the entries below `directory` to `archive`, names prefixed by `prefix`.
Status AddTree(zip_t* archive, const fs::path& directory, const std::string& prefix) {
  std::error_code ec;
  std::vector<fs::path> children;
  for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
    children.push_back(it->path());
  }
  if (ec) return Status::Error("open " + common::Utf8FromPath(directory) + ": " + ec.message());
  // Directory order is unspecified; sorting gives the same entry order for the same tree.
  std::sort(children.begin(), children.end());
  for (const fs::path& child : children) {
    const fs::file_status status = fs::status(child, ec);
    if (ec) return Status::Error("stat " + common::Utf8FromPath(child) + ": " + ec.message());
    const bool is_directory = status.type() == fs::file_type::directory;
    // A directory's name ends in "/" and serves as the prefix of its children: "sub/" and "x.MYD"
    // make "sub/x.MYD".
    const std::string name =
        prefix + common::Utf8FromPath(child.filename()) + (is_directory ? "/" : "");
    zip_int64_t index;
    if (is_directory) {
      index = zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      zip_source_t* source = FileSource(archive, child);
      if (source == nullptr) {
        return Status::Error(common::Utf8FromPath(child) + ": " + zip_strerror(archive));
      }
      // Records the source; the file is read later, during zip_close, and must still exist then.
      index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
      // The archive owns the source only once it has been added.
      if (index < 0) zip_source_free(source);
    }
    if (index < 0) return Status::Error(name + ": " + zip_strerror(archive));
    const auto modified = fs::last_write_time(child, ec);
    if (ec) return Status::Error("stat " + common::Utf8FromPath(child) + ": " + ec.message());
    // The file clock's epoch is up to the implementation, so the time goes through the system
    // clock to become Unix time.
    const std::time_t mtime =
        std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(modified));
    // For a file with mode 0640 this is 0100640, shifted into the upper half below, where
    // EntryPermissions looks for it.
    const zip_uint32_t mode = static_cast<zip_uint32_t>(status.permissions() & fs::perms::mask) |
                              (is_directory ? kUnixDirectory : kUnixRegularFile);
    if (zip_set_file_compression(archive, index, ZIP_CM_DEFLATE, kDeflateLevel) < 0 ||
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

zip_t* OpenArchive(const fs::path& path, int flags, int* error_code) {
#if defined(_WIN32)
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_win32w_create(path.c_str(), 0, 0, &error);
  zip_t* archive = source == nullptr ? nullptr : zip_open_from_source(source, flags, &error);
  if (archive == nullptr) {
    // A successful open hands the source to the archive; after a failure it still belongs to this
    // function.
    if (source != nullptr) zip_source_free(source);
    *error_code = zip_error_code_zip(&error);
  }
  zip_error_fini(&error);
  return archive;
#else
  return zip_open(path.c_str(), flags, error_code);
#endif
}

bool EntryTarget(const std::string& output, const std::string& entry_name, std::string* target) {
  std::string name = entry_name;
  // A backslash separates on Windows and is an ordinary character elsewhere; treating it as a
  // separator on each platform gives one verdict for ..\evil.
  std::replace(name.begin(), name.end(), '\\', '/');
  // Refused without touching target. A colon anywhere in the name is enough, which covers both
  // C:/evil and C:evil.
  if (name.empty() || name.front() == '/' || name.find(':') != std::string::npos) return false;
  const std::string root = JoinClean(output, "");
  *target = JoinClean(output, name);
  // The separator is part of the prefix: with output /data/db, ../db2/x becomes /data/db2/x and
  // fails, as does the output directory itself.
  const std::string inside = root + static_cast<char>(fs::path::preferred_separator);
  return target->compare(0, inside.size(), inside) == 0;
}

std::uintmax_t DiskMargin(std::uintmax_t capacity) {
  constexpr std::uintmax_t kGiB = std::uintmax_t{1} << 30;
  return std::clamp<std::uintmax_t>(capacity / 20, kGiB, 16 * kGiB);
}

Status Unzip(const std::string& path, const std::string& output, Log& log, bool verbose,
             std::optional<DiskSpace> space, common::FileSystem& files) {
  const auto started = std::chrono::steady_clock::now();
  int code = 0;
  zip_t* archive = OpenArchive(common::PathFromUtf8(path), ZIP_RDONLY, &code);
  if (archive == nullptr) log.FatalWithEcho("zip " + path + ": " + LibzipErrorText(code));
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  std::vector<std::string> names;
  std::vector<zip_uint64_t> sizes;
  std::vector<zip_uint64_t> compressed;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* raw_name = zip_get_name(archive, i, ZIP_FL_ENC_GUESS);
    if (raw_name == nullptr) log.FatalWithEcho("zip " + path + ": " + zip_strerror(archive));
    zip_stat_t stat;
    // The checks and the write limit depend on both sizes, so an entry that lacks one is not
    // accepted.
    if (zip_stat_index(archive, i, 0, &stat) < 0 || (stat.valid & ZIP_STAT_SIZE) == 0 ||
        (stat.valid & ZIP_STAT_COMP_SIZE) == 0) {
      log.FatalWithEcho("zip " + path + ": " + zip_strerror(archive));
    }
    names.push_back(raw_name);
    sizes.push_back(stat.size);
    compressed.push_back(stat.comp_size);
  }

  // Runs before a folder or file is created, so a refusal here comes with nothing unpacked.
  Status refusal = CheckBeforeWriting(path, output, names, sizes, compressed,
                                      space.value_or(SpaceOf(common::PathFromUtf8(output))));

  std::error_code ec;
  // Asked before the loop, as WriteEntry creates the directory; the clean-up below depends on the
  // answer.
  const bool output_existed = fs::exists(common::PathFromUtf8(output), ec);
  std::vector<std::string> written;
  std::uintmax_t bytes = 0;
  for (std::size_t i = 0; i < names.size() && refusal.ok(); ++i) {
    if (Interrupted()) {
      refusal = Status::Error(InterruptText());
      break;
    }
    const std::string& name = names[i];
    std::string target;
    const bool inside = EntryTarget(output, name, &target);
    if (verbose) log.Print("unzipping file " + (inside ? target : JoinClean(output, name)));
    // The refusal stays OK here: the entries before this one are kept and the call succeeds.
    if (!inside) {
      if (verbose) log.Print("invalid file path");
      break;
    }
    // The entry name is tested because JoinClean strips the separator from target. It is not empty
    // here, as EntryTarget refuses empty names.
    if (name.back() == '/' || name.back() == '\\') {
      if (verbose) log.Print("creating directory...");
      fs::create_directories(common::PathFromUtf8(target), ec);
      continue;
    }
    // Recorded before the write, so a file that is refused halfway is removed too.
    written.push_back(target);
    refusal = WriteEntry(archive, i, sizes[i], target, log, files);
    if (refusal.ok()) bytes += sizes[i];
  }
  zip_discard(archive);
  if (!refusal.ok()) {
    // A directory that was there may hold other files, so just the written ones go; a new one is
    // removed with its subfolders.
    if (output_existed) {
      for (const std::string& target : written) fs::remove(common::PathFromUtf8(target), ec);
    } else {
      fs::remove_all(common::PathFromUtf8(output), ec);
    }
    return refusal;
  }
  log.Print("unpacked " + path + ": " + std::to_string(bytes) + " bytes in " +
            common::DurationText(std::chrono::steady_clock::now() - started));
  return refusal;
}

Status ZipDirectory(const std::string& root, const std::string& archive_path) {
  int code = 0;
  zip_t* archive =
      OpenArchive(common::PathFromUtf8(archive_path), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (archive == nullptr) return Status::Error("create " + archive_path + ": " + LibzipErrorText(code));
  // The data is read and compressed in zip_close, so an interrupt has to reach the library there;
  // a nonzero answer cancels it.
  zip_register_cancel_callback_with_state(
      archive, [](zip_t*, void*) { return Interrupted() ? 1 : 0; }, nullptr, nullptr);
  Status status = AddTree(archive, common::PathFromUtf8(root), "");
  if (!status.ok()) {
    zip_discard(archive);
    return status;
  }
  // On failure the archive stays allocated, so its error text is read first and zip_discard then
  // frees it.
  if (zip_close(archive) < 0) {
    status = Status::Error(Interrupted()
                               ? InterruptText()
                               : "write " + archive_path + ": " + zip_strerror(archive));
    zip_discard(archive);
  }
  return status;
}

}  // namespace utils
