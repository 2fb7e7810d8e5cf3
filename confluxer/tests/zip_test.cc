// Archives: where entries land, the stop at an escaping entry, and what a
// written archive carries.

#include <gtest/gtest.h>
#include <zip.h>

#include <chrono>
#include <memory>
#include <filesystem>
#include <fstream>
#include <functional>

#include "confluxer/tests/test_support.h"
#include "confluxer/utils/files.h"
#include "confluxer/utils/log.h"
#include "confluxer/utils/zip.h"

namespace utils {
namespace {

namespace fs = std::filesystem;
using confluxer_test::ReadFile;
using confluxer_test::TempDir;
using confluxer_test::WriteOverlappingZip;
using confluxer_test::WriteZip;

TEST(EntryTargetTest, OnlyNamesInsideTheOutputDirectory) {
  struct Case {
    std::string name;
    bool inside;
    std::string target;  // relative to the output directory, when inside
  };
  // Backslashes count as separators on every platform, and ".." is resolved before the verdict:
  // sub/../x.MYD stays inside as x.MYD, while sub/../../evil becomes /data/evil. "./" cleans to
  // the output directory itself, which is no place for a file, and "C:evil" fails on its colon.
  const std::vector<Case> cases = {
      {"zumekrun.frm", true, "zumekrun.frm"},
      {"sub/x.MYD", true, "sub/x.MYD"},
      {"sub/../x.MYD", true, "x.MYD"},
      {"sub\\x.MYD", true, "sub/x.MYD"},
      {"../evil", false, ""},
      {"sub/../../evil", false, ""},
      {"..\\evil", false, ""},
      {"/etc/evil", false, ""},
      {"\\evil", false, ""},
      {"C:/evil", false, ""},
      {"C:evil", false, ""},
      {"./", false, ""},
      {"", false, ""},
  };
  const std::string output = "/data/db";
  for (const Case& c : cases) {
    std::string target;
    EXPECT_EQ(EntryTarget(output, c.name, &target), c.inside) << c.name;
    if (c.inside) {
      EXPECT_EQ(fs::path(target), fs::path(output) / c.target) << c.name << ": " << target;
    }
  }
}

// The archive is read in order, so t.frm is on disk before the escaping entry ends the loop, and
// later.frm is not reached. Unzip treats this stop as a success, which is why its removal of
// written files does not run.
TEST(UnzipTest, EscapingEntryStopsTheArchiveAndEarlierEntriesStay) {
  TempDir dir("unzip-escape");
  const fs::path archive = dir.path() / "db.zip";
  const std::string first = "first", escape = "escape", later = "later";
  WriteZip(archive, {{"t.frm", first}, {"../evil.txt", escape}, {"later.frm", later}});
  const fs::path output = dir.path() / "data" / "db";
  Unzip(archive.string(), output.string(), Log::Console(), /*verbose=*/false);
  EXPECT_EQ(ReadFile(output / "t.frm"), "first");
  EXPECT_FALSE(fs::exists(dir.path() / "data" / "evil.txt"));
  EXPECT_FALSE(fs::exists(output / "later.frm"));
}

TEST(UnzipTest, AbsoluteAndDriveNamesNeverLeaveTheTarget) {
  TempDir dir("unzip-absolute");
  const std::string content = "x";
  // The absolute name is built to point into the temporary directory, so an unpacking that
  // honoured it would leave abs.txt there, where the test can see it.
  for (const std::string& name : {std::string("/") + (dir.path() / "abs.txt").relative_path().string(),
                                 std::string("C:/drive.txt")}) {
    const fs::path archive = dir.path() / "db.zip";
    WriteZip(archive, {{name, content}});
    Unzip(archive.string(), (dir.path() / "out").string(), Log::Console(), false);
  }
  EXPECT_FALSE(fs::exists(dir.path() / "abs.txt"));
  EXPECT_FALSE(fs::exists(dir.path() / "out"));
}

// Rewrites the archive file at `path` byte for byte through `change`.
void PatchArchive(const fs::path& path, const std::function<void(std::string&)>& change) {
  std::string bytes = ReadFile(path);
  change(bytes);
  // The temporary stream is closed at the end of the statement, so the archive is complete on disk
  // before Unzip opens it.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Sets the uncompressed size that every local and central header declares.
void DeclareSize(std::string& bytes, std::uint32_t size) {
  // Writes the four bytes lowest first, as ZIP headers store numbers: 100 becomes 64 00 00 00 in
  // hex.
  const auto put = [&bytes, size](std::size_t at) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((size >> (8 * i)) & 0xff);
  };
  for (std::size_t at = bytes.find("PK\x03\x04"); at != std::string::npos;
       at = bytes.find("PK\x03\x04", at + 1)) {
    // The uncompressed size is 22 bytes into a local header; a central record has one more
    // two-byte field before it, hence 24 below.
    put(at + 22);
  }
  for (std::size_t at = bytes.find("PK\x01\x02"); at != std::string::npos;
       at = bytes.find("PK\x01\x02", at + 1)) {
    put(at + 24);
  }
}

// Each case is unpacked once into a missing and once into an existing output directory. Only "more
// data than declared" passes the checks made from the archive's directory and fails while writing;
// the other cases are refused before a file is created.
TEST(UnzipTest, BombsAreRefusedAndWhatWasWrittenIsRemoved) {
  TempDir dir("unzip-bombs");
  const std::string big(10000, 'z');
  constexpr std::uintmax_t kGiB = std::uintmax_t{1} << 30;
  // 100 GiB keep a margin of 5 GiB free.
  const auto room_for = [](std::uintmax_t bytes) { return DiskSpace{100 * kGiB, 5 * kGiB + bytes}; };
  struct Case {
    std::string what;
    std::vector<std::pair<std::string, std::string>> entries;
    std::function<void(std::string&)> patch;
    // Passed to Unzip in place of the real disk's figures, so the outcome does not depend on the
    // machine.
    DiskSpace space;
    std::string reason;
    bool overlap = false;  // every entry's directory record points at the first's data
  };
  std::vector<std::pair<std::string, std::string>> zeros_in_pieces;
  // Eight pieces of 512 KiB make 4 MiB of zeros. The case expects the archive's message rather
  // than an entry's, so each piece must pass on its own and the sum must fail.
  for (int i = 0; i < 8; ++i) zeros_in_pieces.emplace_back("t" + std::to_string(i) + ".MYD", std::string(512 << 10, '\0'));
  // The room is exact to the byte: small (5) and big (10000) declare 10005, and room_for(10004)
  // leaves one byte too few above the margin. The free space in that message is 5 GiB + 10004 =
  // 5368719124. With 1 GiB free, the 5 GiB margin alone already refuses 5 bytes.
  const std::vector<Case> cases = {
      {"duplicate names", {{"a.frm", "1"}, {"b.frm", "2"}},
       [](std::string& bytes) {
         // Renames b.frm in the local header and in the central directory, so that both agree on
         // the name. Each pass destroys the match it found, so searching from the start again
         // still ends.
         for (std::size_t at = bytes.find("b.frm"); at != std::string::npos; at = bytes.find("b.frm")) {
           bytes[at] = 'a';
         }
       },
       room_for(1 << 20), "the archive has two entries for "},
      {"duplicate after cleaning", {{"a.frm", "1"}, {"sub/../a.frm", "2"}}, nullptr, room_for(1 << 20),
       "the archive has two entries for "},
      {"less than the margin left", {{"t.frm", "small"}, {"t.MYD", big}}, nullptr, room_for(10004),
       "the archive declares 10005 bytes; 5368719124 bytes are free for "},
      {"less free than the margin", {{"t.frm", "small"}}, nullptr, DiskSpace{100 * kGiB, kGiB},
       "the archive declares 5 bytes; 1073741824 bytes are free for "},
      {"more data than declared", {{"t.MYD", big}},
       [](std::string& bytes) { DeclareSize(bytes, 100); }, room_for(1 << 20),
       "holds more than its declared 100 bytes"},
      {"one entry of zeros", {{"t.frm", "small"}, {"t.MYD", std::string(4 << 20, '\0')}}, nullptr,
       room_for(8 << 20), "entry t.MYD would expand from "},
      {"zeros in pieces below the floor", zeros_in_pieces, nullptr, room_for(8 << 20),
       "the archive would expand from "},
      {"entries sharing their data", {{"t0.MYD", big}, {"t1.MYD", ""}, {"t2.MYD", ""}}, nullptr,
       room_for(1 << 20), " overlap in the archive", true},
  };
  for (const Case& c : cases) {
    const fs::path archive = dir.path() / "db.zip";
    if (c.overlap) {
      std::vector<std::string> names;
      for (const auto& entry : c.entries) names.push_back(entry.first);
      WriteOverlappingZip(archive, c.entries.front().second, names);
    } else {
      WriteZip(archive, c.entries);
    }
    if (c.patch) PatchArchive(archive, c.patch);
    for (const bool existed : {false, true}) {
      const fs::path output = dir.path() / "data" / "db";
      fs::remove_all(dir.path() / "data");
      fs::create_directories(existed ? output : output.parent_path());
      if (existed) std::ofstream(output / "own.txt") << "kept";
      const Status status = Unzip(archive.string(), output.string(), Log::Console(), false, c.space);
      EXPECT_FALSE(status.ok()) << c.what;
      EXPECT_NE(status.message().find(c.reason), std::string::npos) << c.what << ": " << status.message();
      // An output directory that was there before keeps its own file and holds nothing from the
      // archive; one that was missing must be missing again.
      if (existed) {
        EXPECT_EQ(ReadFile(output / "own.txt"), "kept") << c.what;
        EXPECT_EQ(std::distance(fs::directory_iterator(output), fs::directory_iterator()), 1) << c.what;
      } else {
        EXPECT_FALSE(fs::exists(output)) << c.what;
      }
    }
  }
  // Within its declared sizes and the margin, the same archive unpacks; so do
  // entries that do not share bytes, and data that Deflate packs as table
  // rows pack.
  const fs::path archive = dir.path() / "fits.zip";
  WriteZip(archive, {{"t.frm", "small"}, {"t.MYD", big}});
  fs::path output = dir.path() / "fits";
  // 5 + 10000 bytes fill the room exactly: the margin may be touched, not crossed.
  EXPECT_TRUE(Unzip(archive.string(), output.string(), Log::Console(), false, room_for(10005)).ok());
  EXPECT_EQ(ReadFile(output / "t.MYD"), big);
  // With a single name nothing overlaps, and unpacking shows that the helper's archives are
  // readable, so the refusal above is due to the shared data.
  WriteOverlappingZip(archive, big, {"t.MYD"});
  output = dir.path() / "single";
  EXPECT_TRUE(Unzip(archive.string(), output.string(), Log::Console(), false, room_for(10005)).ok());
  EXPECT_EQ(ReadFile(output / "t.MYD"), big);
  std::string rows;
  // Slightly more than the 4 MiB of zeros refused above, but the running number changes in each
  // row, which keeps the expansion below the limit.
  for (int i = 0; rows.size() < (4 << 20); ++i) rows += "2020\t" + std::to_string(i) + "\t1.5e+00\n";
  WriteZip(archive, {{"t.MYD", rows}});
  output = dir.path() / "rows";
  EXPECT_TRUE(Unzip(archive.string(), output.string(), Log::Console(), false, room_for(8 << 20)).ok());
}

TEST(DiskMarginTest, FivePercentWithinOneAndSixteenGiB) {
  constexpr std::uintmax_t kGiB = std::uintmax_t{1} << 30;
  // A twentieth of the capacity, held between 1 and 16 GiB: 10 GiB would give 0.5 and is raised to
  // 1, 320 GiB gives exactly 16, and 1024 GiB would give 51.2 and is cut to 16.
  const std::vector<std::pair<std::uintmax_t, std::uintmax_t>> cases = {
      {0, kGiB}, {10 * kGiB, kGiB}, {40 * kGiB, 2 * kGiB}, {100 * kGiB, 5 * kGiB},
      {320 * kGiB, 16 * kGiB}, {1024 * kGiB, 16 * kGiB}};
  for (const auto& [capacity, margin] : cases) EXPECT_EQ(DiskMargin(capacity), margin) << capacity;
}

TEST(UnzipTest, EntryPermissionsAreLimitedAndNeverGroupOrWorldWritable) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows files carry no owner, group and world permission bits";
#endif
  TempDir dir("unzip-perms");
  const fs::path archive_path = dir.path() / "db.zip";
  WriteZip(archive_path, {{"open.MYD", "x"}, {"kept.frm", "y"}});
  int code = 0;
  zip_t* archive = OpenArchive(archive_path, 0, &code);
  ASSERT_NE(archive, nullptr);
  // The Unix mode sits in the upper 16 bits of the attributes: 0100666 is a regular file with mode
  // 0666, 0100600 one with 0600. The change reaches the file at zip_close.
  ASSERT_EQ(zip_file_set_external_attributes(archive, 0, 0, ZIP_OPSYS_UNIX, 0100666u << 16), 0);
  ASSERT_EQ(zip_file_set_external_attributes(archive, 1, 0, ZIP_OPSYS_UNIX, 0100600u << 16), 0);
  ASSERT_EQ(zip_close(archive), 0);

  const fs::path output = dir.path() / "data" / "db";
  Unzip(archive_path.string(), output.string(), Log::Console(), false);
  const auto bits = [](const fs::path& path) { return fs::status(path).permissions() & fs::perms::mask; };
  EXPECT_EQ(bits(output / "open.MYD"), fs::perms(0644) & ~CreationMask());
  EXPECT_EQ(bits(output / "kept.frm"), fs::perms(0600) & ~CreationMask());
}

TEST(NewFilePermissionsTest, WantedBitsLimitedByTheMaskWithoutGroupOrWorldWrite) {
  struct Case {
    unsigned wanted, mask, result;
  };
  // {0666, 002} shows that group write goes even when the mask would allow it, {0444, 022} that no
  // bit is added, and {07777, 0} that set-id and sticky bits are dropped along with group and
  // world write.
  const std::vector<Case> cases = {
      {0666, 022, 0644}, {0666, 077, 0600}, {0666, 002, 0644}, {0777, 002, 0755},
      {0640, 022, 0640}, {0444, 022, 0444}, {0666, 0, 0644},   {07777, 0, 0755},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NewFilePermissions(fs::perms(c.wanted), fs::perms(c.mask)), fs::perms(c.result))
        << std::oct << c.wanted << " " << c.mask;
  }
}

TEST(LogFileTest, NewLogGets644UnderTheUmaskAndAnExistingOneKeepsItsBits) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows files carry no owner, group and world permission bits";
#endif
  TempDir dir("logperms");
  const fs::path saved = fs::current_path();
  fs::current_path(dir.path());
  fs::create_directories("log");
  std::ofstream("log/kept.log") << "old run";
  // Set explicitly, since the umask limits creation. 0664 has the group write bit that a new log
  // would be denied, so finding it later means the old file's bits were kept.
  fs::permissions("log/kept.log", fs::perms(0664));
  std::unique_ptr<Log> fresh, kept;
  // The result is kept and asserted after the directory is restored; an ASSERT here would return
  // and leave later tests in the temporary directory.
  const bool opened = Log::OpenLogFile("fresh.log", &fresh).ok() &&
                      Log::OpenLogFile("kept.log", &kept).ok();
  fs::current_path(saved);
  ASSERT_TRUE(opened);
  const auto bits = [](const fs::path& path) { return fs::status(path).permissions() & fs::perms::mask; };
  EXPECT_EQ(bits(dir.path() / "log" / "fresh.log"), fs::perms(0644) & ~CreationMask());
  EXPECT_EQ(bits(dir.path() / "log" / "kept.log"), fs::perms(0664));
  EXPECT_EQ(ReadFile(dir.path() / "log" / "kept.log"), "");
}

TEST(LogFileTest, AFolderThatCannotBeCreatedIsNamedWithTheSystemsError) {
  TempDir dir("lognofolder");
  std::ofstream(dir.path() / "log") << "a file where the folder would be";
  const fs::path saved = fs::current_path();
  fs::current_path(dir.path());
  std::unique_ptr<Log> log;
  const Status status = Log::OpenLogFile("BASE_x.log", &log);
  // Asked before the directory is restored, since the path is built from the current one.
  const std::string folder = Log::Directory();
  fs::current_path(saved);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(folder, (fs::canonical(dir.path()) / "log" / "").make_preferred().string());
  const std::string prefix = "cannot create the log folder " + folder + ": ";
  EXPECT_EQ(status.message().substr(0, prefix.size()), prefix) << status.message();
  EXPECT_GT(status.message().size(), prefix.size()) << status.message();
}

TEST(ZipDirectoryTest, EntriesAreRelativeDeflatedAndKeepTimeAndPermissions) {
  TempDir dir("zipdir");
  const fs::path root = dir.path() / "db";
  fs::create_directories(root / "sub");
  std::ofstream(root / "t.frm") << std::string(5000, 'a');
  std::ofstream(root / "sub" / "x.MYD") << "xyz";
  fs::permissions(root / "t.frm", fs::perms(0640));
  // Windows keeps only a read-only flag: the archive holds the mode it reports.
  const fs::perms mode = fs::status(root / "t.frm").permissions() & fs::perms::mask;
#if !defined(_WIN32)
  ASSERT_EQ(mode, fs::perms(0640));
#endif
  // An even number of seconds, as the MS-DOS time in a ZIP header counts in steps of two.
  const auto stamp = std::chrono::system_clock::from_time_t(1600000000);
  fs::last_write_time(root / "t.frm", std::chrono::file_clock::from_sys(stamp));

  const fs::path archive_path = dir.path() / "db.zip";
  ASSERT_TRUE(ZipDirectory(root.string(), archive_path.string()).ok());

  int code = 0;
  zip_t* archive = OpenArchive(archive_path, ZIP_RDONLY, &code);
  ASSERT_NE(archive, nullptr);
  ASSERT_EQ(zip_get_num_entries(archive, 0), 3);
  const std::vector<std::string> names = {"sub/", "sub/x.MYD", "t.frm"};
  for (zip_int64_t i = 0; i < 3; ++i) EXPECT_EQ(zip_get_name(archive, i, 0), names[i]);
  zip_stat_t stat;
  ASSERT_EQ(zip_stat(archive, "t.frm", 0, &stat), 0);
  EXPECT_EQ(stat.size, 5000u);
  EXPECT_EQ(stat.comp_method, ZIP_CM_DEFLATE);
  EXPECT_EQ(stat.mtime, 1600000000);
  // Bits 1 and 2 of an entry's flags tell how hard Deflate worked: 0 for the
  // normal levels 3 to 7, 1 for maximum (8 and 9, the library's default).
  const std::string bytes = ReadFile(archive_path);
  int seen = 0;
  for (std::size_t at = bytes.find("PK\x01\x02"); at != std::string::npos;
       at = bytes.find("PK\x01\x02", at + 1)) {
    // A central record has 46 fixed bytes before the name; the flags start at byte 8, and their
    // low byte holds bits 1 and 2.
    if (bytes.compare(at + 46, 5, "t.frm") != 0) continue;
    ++seen;
    EXPECT_EQ((static_cast<unsigned char>(bytes[at + 8]) >> 1) & 3, 0) << "deflate option of t.frm";
  }
  // Guards against a loop that matched no record and so checked nothing.
  EXPECT_EQ(seen, 1);
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  ASSERT_EQ(zip_file_get_external_attributes(archive, stat.index, 0, &opsys, &attributes), 0);
  EXPECT_EQ(opsys, ZIP_OPSYS_UNIX);
  EXPECT_EQ((attributes >> 16) & 0777, static_cast<zip_uint32_t>(mode));
  zip_discard(archive);

  const fs::path copy = dir.path() / "copy";
  Unzip(archive_path.string(), copy.string(), Log::Console(), false);
  EXPECT_EQ(ReadFile(copy / "t.frm"), std::string(5000, 'a'));
  EXPECT_EQ(ReadFile(copy / "sub" / "x.MYD"), "xyz");
  // 0640 has no group or world write to lose, so it survives NewFilePermissions whole under a
  // umask such as 022 or 027.
  EXPECT_EQ(fs::status(copy / "t.frm").permissions() & fs::perms::mask, mode);
}

}  // namespace
}  // namespace utils
