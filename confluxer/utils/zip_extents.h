#ifndef CONFLUXER_UTILS_ZIP_EXTENTS_H_
#define CONFLUXER_UTILS_ZIP_EXTENTS_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "confluxer/utils/status.h"

namespace utils {

// Where one entry of a zip archive lies in the file: from its local header
// to the end of its data (and of its data descriptor, counted at its
// shortest), and how much data it declares.
struct EntryExtent {
  std::string name;
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  std::uint64_t compressed = 0;
  std::uint64_t size = 0;
};

// Reads the extents of every entry of the archive at `path` from its central
// directory (Zip64 included) and the entries' local headers, in central
// directory order. libzip does not tell where entries lie; this does, so
// that entries sharing bytes can be refused. An error names what is cut off
// or points outside the file.
Status ReadEntryExtents(const std::filesystem::path& path, std::vector<EntryExtent>* extents);

// The first pair of entries, by position in the file, whose extents share
// bytes, as "entries a and b overlap in the archive"; empty when none do.
std::string FirstOverlap(std::vector<EntryExtent> extents);

}  // namespace utils

#endif  // CONFLUXER_UTILS_ZIP_EXTENTS_H_
