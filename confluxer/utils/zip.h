#ifndef CONFLUXER_UTILS_ZIP_H_
#define CONFLUXER_UTILS_ZIP_H_

#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "common/file_system.h"
#include "confluxer/utils/log.h"
#include "confluxer/utils/status.h"

namespace utils {

// zip_open for a path as std::filesystem takes it. libzip's narrow-name
// functions read names in the ANSI code page on Windows, where our narrow
// names are UTF-8; there the archive is opened through its wide name. On
// failure returns null and sets `*error_code` to a libzip error code. The
// caller owns the archive (zip_close or zip_discard).
zip_t* OpenArchive(const std::filesystem::path& path, int flags, int* error_code);

// Where the archive entry `entry_name` lands when unpacked into `output`:
// sets `target` and answers true when it stays inside `output`. Names that
// climb out ("../x", "a/../../x"), absolute names ("/x", "\x") and names with
// a drive or stream colon ("C:x") answer false.
bool EntryTarget(const std::string& output, const std::string& entry_name, std::string* target);

// The file system that receives unpacked archives: its size and the bytes
// this process may still write there.
struct DiskSpace {
  std::uintmax_t capacity = 0;
  std::uintmax_t available = 0;
};

// Data of an archive entry expands at most this many times: table files,
// whose rows differ at least in their keys, stay far below it (Deflate packs
// such rows some 3 to 20 times), while a block of one repeated byte expands
// some 1,000 times. Checked for entries and whole archives above
// kRatioFloorBytes, below which a mostly empty header file may expand more.
inline constexpr std::uint64_t kMaxExpansionRatio = 200;
inline constexpr std::uint64_t kRatioFloorBytes = std::uint64_t{1} << 20;

// Free space an unpacked archive must leave on its file system, so that the
// server keeps room for its temporary tables, logs and the grouped copy:
// 5% of the file system, at least 1 GiB and at most 16 GiB.
std::uintmax_t DiskMargin(std::uintmax_t capacity);

// Unpacks the zip archive at `path` into the directory `output`, in archive
// order: directories are created, files written with the entry's permission
// bits limited by the umask and without group or world write permission. An
// entry that would land outside `output` stops the unpacking of this
// archive; entries unpacked before it stay. With `verbose`, every entry is
// logged; after a complete unpacking one line on `log` gives the archive,
// the bytes written and the time taken.
// The archive is refused (an error, and what was written is removed again:
// all of `output` when it did not exist before) when two entries name the
// same file, when entries share bytes of the archive (their offsets read from
// the central directory), when an entry or the whole archive expands more
// than kMaxExpansionRatio, when its declared sizes would leave less than
// DiskMargin free on `space` (by default the file system that holds
// `output`), when an entry holds more data than it declares, or when the
// run is interrupted. All but the last two are found before anything is
// written. The files are written through `files`; any I/O failure ends the
// process through `log` (FatalWithEcho: "open|write|close <file>: <reason>").
Status Unzip(const std::string& path, const std::string& output, Log& log, bool verbose,
             std::optional<DiskSpace> space = std::nullopt,
             common::FileSystem& files = common::FileSystem::Default());

// Writes the directory tree below `root` (entries in name order, the root
// itself not included) as a zip archive at `archive`, compressed with Deflate
// at level 6, replacing any file there. Entry names are relative to `root`
// with "/" separators, directories end with "/"; each entry keeps its file's
// size, modification time and permission bits. An interruption stops the
// writing with its error and leaves no archive.
Status ZipDirectory(const std::string& root, const std::string& archive);

}  // namespace utils

#endif  // CONFLUXER_UTILS_ZIP_H_
