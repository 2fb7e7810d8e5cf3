/*
 * Works out which byte range of the file each entry of a zip archive occupies, by parsing the
 * format directly. ReadEntryExtents finds the directory through FindCentralDirectory, loads it
 * whole and walks its headers, widening 32-bit fields with ApplyZip64Extra and reading each local
 * header to learn where the data begins. FirstOverlap then works on the finished list alone.
 * Little decodes integers without a bounds check, so the code around it first makes sure that the
 * bytes are there.
 */
#include "confluxer/utils/zip_extents.h"

#include <algorithm>
#include <fstream>

#include "common/utf8_path.h"

namespace utils {

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kEndOfCentralDirectory = 0x06054b50;
constexpr std::uint32_t kZip64EndLocator = 0x07064b50;
constexpr std::uint32_t kZip64End = 0x06064b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::size_t kEndRecordSize = 22;
// The comment length is a 16-bit field, so the end record starts within the last 22 + 65535 =
// 65557 bytes of the file.
constexpr std::size_t kMaxCommentSize = 0xffff;
// A data descriptor without its optional signature and with 32-bit sizes.
constexpr std::uint64_t kShortestDataDescriptor = 12;

// Decodes `width` bytes (at most 8), lowest byte first, by starting from the last one: 34 12 gives
// 0x12, then 0x1234. The caller ensures that at + width stays within `bytes`.
std::uint64_t Little(const std::string& bytes, std::size_t at, int width) {
  std::uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

// Reads `count` bytes at `offset`; false when the file is shorter.
bool ReadAt(std::ifstream& in, std::uint64_t offset, std::uint64_t count, std::string* bytes) {
  // The buffer is allocated before anything is read, so the caller has to bound `count`.
  bytes->assign(static_cast<std::size_t>(count), '\0');
  // A read that ran past the end leaves the stream failed, and seekg would then do nothing.
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(bytes->data(), static_cast<std::streamsize>(count));
  return static_cast<std::uint64_t>(in.gcount()) == count;
}

struct CentralDirectory {
  std::uint64_t entries = 0;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
};

Status FindCentralDirectory(std::ifstream& in, std::uint64_t file_size, CentralDirectory* cd) {
  const Status broken = Status::Error("no zip central directory found");
  if (file_size < kEndRecordSize) return broken;
  const std::uint64_t tail_size = std::min<std::uint64_t>(file_size, kEndRecordSize + kMaxCommentSize);
  std::string tail;
  if (!ReadAt(in, file_size - tail_size, tail_size, &tail)) return broken;
  // Searches backwards from the last position where a whole end record fits, since a comment of
  // unknown length may follow the record. A signature counts only when the comment length stored
  // with it fits in the file.
  std::size_t at = tail.size() - kEndRecordSize;
  for (;;) {
    if (Little(tail, at, 4) == kEndOfCentralDirectory &&
        at + kEndRecordSize + Little(tail, at + 20, 2) <= tail.size()) {
      break;
    }
    if (at == 0) return broken;
    --at;
  }
  cd->entries = Little(tail, at + 10, 2);
  cd->size = Little(tail, at + 12, 4);
  cd->offset = Little(tail, at + 16, 4);
  // A field with all bits set means that the real value stands in the Zip64 record; one such field
  // is enough to need it.
  if (cd->entries != 0xffff && cd->size != 0xffffffff && cd->offset != 0xffffffff) return Status();
  const std::uint64_t end_record = file_size - tail_size + at;
  std::string record;
  if (end_record < 20 || !ReadAt(in, end_record - 20, 20, &record) ||
      Little(record, 0, 4) != kZip64EndLocator) {
    return Status::Error("the zip64 end of central directory locator is missing");
  }
  const std::uint64_t zip64_end = Little(record, 8, 8);
  if (!ReadAt(in, zip64_end, 56, &record) || Little(record, 0, 4) != kZip64End) {
    return Status::Error("the zip64 end of central directory record is missing");
  }
  cd->entries = Little(record, 32, 8);
  cd->size = Little(record, 40, 8);
  cd->offset = Little(record, 48, 8);
  return Status();
}

// Replaces the 32-bit values that a Zip64 extra field (id 1) of a central
// header carries in full.
void ApplyZip64Extra(const std::string& extra, std::uint64_t* size, std::uint64_t* compressed,
                     std::uint64_t* offset) {
  for (std::size_t at = 0; at + 4 <= extra.size();) {
    const std::uint64_t id = Little(extra, at, 2);
    const std::size_t length = static_cast<std::size_t>(Little(extra, at + 2, 2));
    if (at + 4 + length > extra.size()) return;
    if (id == 1) {
      std::size_t field = at + 4;
      // The extra field carries values only for header fields that are all ones, in this order.
      // When only the offset is, its value is the first 8 bytes, so a skipped value must not
      // advance `field`.
      for (std::uint64_t* value : {size, compressed, offset}) {
        if (*value != 0xffffffff) continue;
        if (field + 8 > at + 4 + length) return;
        *value = Little(extra, field, 8);
        field += 8;
      }
      return;
    }
    at += 4 + length;
  }
}

}  // namespace

Status ReadEntryExtents(const fs::path& path, std::vector<EntryExtent>* extents) {
  extents->clear();
  std::ifstream in(path, std::ios::binary);
  std::error_code ec;
  const std::uint64_t file_size = fs::file_size(path, ec);
  if (!in || ec) return Status::Error("cannot read " + common::Utf8FromPath(path));
  CentralDirectory cd;
  Status status = FindCentralDirectory(in, file_size, &cd);
  if (!status.ok()) return status;
  std::string directory;
  // The offset is compared first so that the subtraction cannot wrap, and both checks precede the
  // read so that the buffer is never larger than the file.
  if (cd.offset > file_size || cd.size > file_size - cd.offset ||
      !ReadAt(in, cd.offset, cd.size, &directory)) {
    return Status::Error("the zip central directory lies outside the file");
  }
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < cd.entries; ++i) {
    if (at + 46 > directory.size() || Little(directory, at, 4) != kCentralHeader) {
      return Status::Error("the zip central directory is cut off at entry " + std::to_string(i));
    }
    const std::uint64_t flags = Little(directory, at + 8, 2);
    EntryExtent entry;
    entry.compressed = Little(directory, at + 20, 4);
    entry.size = Little(directory, at + 24, 4);
    const std::size_t name_length = static_cast<std::size_t>(Little(directory, at + 28, 2));
    const std::size_t extra_length = static_cast<std::size_t>(Little(directory, at + 30, 2));
    const std::size_t comment_length = static_cast<std::size_t>(Little(directory, at + 32, 2));
    entry.begin = Little(directory, at + 42, 4);
    if (at + 46 + name_length + extra_length + comment_length > directory.size()) {
      return Status::Error("the zip central directory is cut off at entry " + std::to_string(i));
    }
    entry.name = directory.substr(at + 46, name_length);
    ApplyZip64Extra(directory.substr(at + 46 + name_length, extra_length), &entry.size,
                    &entry.compressed, &entry.begin);
    at += 46 + name_length + extra_length + comment_length;

    std::string local;
    if (entry.begin > cd.offset || !ReadAt(in, entry.begin, 30, &local) ||
        Little(local, 0, 4) != kLocalHeader) {
      return Status::Error("entry " + entry.name + " has no local header where the central "
                           "directory says");
    }
    // The local header has its own name and extra lengths, which may differ from the central ones.
    // An entry at 100 with an 8-byte name and a 28-byte extra field has its data at 100 + 30 + 8 +
    // 28 = 166.
    const std::uint64_t data = entry.begin + 30 + Little(local, 26, 2) + Little(local, 28, 2);
    entry.end = data + entry.compressed + ((flags & 8) != 0 ? kShortestDataDescriptor : 0);
    if (entry.end < data || entry.end > cd.offset) {
      return Status::Error("entry " + entry.name + " reaches beyond the data of the archive");
    }
    extents->push_back(std::move(entry));
  }
  return Status();
}

// Once the list is sorted by start, comparing neighbours is enough: if each entry ends no later
// than the next begins, entries farther apart cannot meet either. Ranges 0-100 and 60-160 overlap
// because 60 < 100; 0-100 and 100-200 only touch.
std::string FirstOverlap(std::vector<EntryExtent> extents) {
  std::sort(extents.begin(), extents.end(), [](const EntryExtent& a, const EntryExtent& b) {
    return a.begin < b.begin;
  });
  for (std::size_t i = 1; i < extents.size(); ++i) {
    if (extents[i].begin < extents[i - 1].end) {
      return "entries " + extents[i - 1].name + " and " + extents[i].name + " overlap in the archive";
    }
  }
  return "";
}

}  // namespace utils
