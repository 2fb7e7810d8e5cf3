#ifndef CONFLUXER_UTILS_ZIP_H_
#define CONFLUXER_UTILS_ZIP_H_

#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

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

// Unpacks the zip archive at `path` into the directory `output`, in archive
// order: directories are created, files written with the entry's permission
// bits limited by the umask and without group or world write permission. An
// entry that would land outside `output` stops the unpacking of this
// archive; entries unpacked before it stay. With `verbose`, every entry is
// logged.
// The archive is refused (an error, and what was written is removed again:
// all of `output` when it did not exist before) when two entries name the
// same file, when its declared sizes add up to more than `space_available`
// (by default the free space of the file system that holds `output`), when
// an entry holds more data than it declares, or when the run is interrupted.
// Any I/O failure ends the process through `log` (FatalWithEcho).
Status Unzip(const std::string& path, const std::string& output, Log& log, bool verbose,
             std::optional<std::uintmax_t> space_available = std::nullopt);

// Writes the directory tree below `root` (entries in name order, the root
// itself not included) as a Deflate-compressed zip archive at `archive`,
// replacing any file there. Entry names are relative to `root` with "/"
// separators, directories end with "/"; each entry keeps its file's size,
// modification time and permission bits.
Status ZipDirectory(const std::string& root, const std::string& archive);

}  // namespace utils

#endif  // CONFLUXER_UTILS_ZIP_H_
