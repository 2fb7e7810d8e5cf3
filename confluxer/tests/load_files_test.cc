// Unpacking a directory of archives into a data directory.

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>

#include "confluxer/sql_connect/archive.h"
#include "confluxer/tests/test_support.h"
#include "confluxer/utils/zip.h"

namespace sql_connect {
namespace {

namespace fs = std::filesystem;
using confluxer_test::ReadFile;
using confluxer_test::TempDir;

void MakeArchive(const fs::path& path, const std::string& entry, const std::string& content) {
  confluxer_test::WriteZip(path, {{entry, content}});
}

TEST(LoadFilesTest, ListsEveryEntryAndUnpacksOnlyArchivesNotSkipped) {
  TempDir dir("loadfiles");
  const fs::path archives = dir.path() / "archives";
  const fs::path data = dir.path() / "data";
  fs::create_directories(archives);
  fs::create_directories(data);
  const std::string a = "table of a", b = "table of b", root = "would hit the data directory";
  MakeArchive(archives / "a.zip", "t.frm", a);
  MakeArchive(archives / "b.zip", "t.frm", b);
  MakeArchive(archives / "..zip", "t.frm", root);
  std::ofstream(archives / "notes.txt") << "not an archive";

  std::vector<std::string> names;
  ASSERT_TRUE(LoadFiles(data.string(), archives.string(), {"b"}, utils::Log::Console(),
                        /*verbose=*/true, &names)
                  .ok());
  EXPECT_EQ(names, (std::vector<std::string>{".", "a", "b", "notes"}));
  EXPECT_EQ(ReadFile(data / "a" / "t.frm"), "table of a");
  EXPECT_FALSE(fs::exists(data / "b"));
  EXPECT_FALSE(fs::exists(data / "t.frm"));
  EXPECT_FALSE(fs::exists(data / "notes"));
}

TEST(LoadFilesTest, SystemExistingAndUnmappableNamesAreNeverUnpacked) {
  TempDir dir("loadfiles-refused");
  const fs::path archives = dir.path() / "archives";
  const fs::path data = dir.path() / "data";
  fs::create_directories(archives);
  fs::create_directories(data / "taken");
  std::ofstream(data / "taken" / "t.frm") << "server's own";
  std::vector<std::string> archived = {"mysql", "SYS", "taken", "my-db"};
  std::vector<std::string> sources = {"my-db", "taken"};
#if !defined(_WIN32)
  // On Windows this C++ library turns a narrow name into a path byte by byte
  // but back into a narrow name as UTF-8, so a non-ASCII name cannot make the
  // round trip that the listing takes.
  archived.push_back("caf\xc3\xa9");
  sources.insert(sources.begin(), "caf\xc3\xa9");
#endif
  for (const std::string& name : archived) {
    MakeArchive(archives / (name + ".zip"), "t.frm", "from " + name);
  }

  std::vector<std::string> names;
  ASSERT_TRUE(LoadFiles(data.string(), archives.string(), {}, utils::Log::Console(), false, &names)
                  .ok());
  // System databases are not sources at all; the others are listed.
  EXPECT_EQ(names, sources);
  EXPECT_FALSE(fs::exists(data / "mysql"));
  EXPECT_FALSE(fs::exists(data / "SYS"));
  EXPECT_EQ(ReadFile(data / "taken" / "t.frm"), "server's own");
  EXPECT_FALSE(fs::exists(data / "caf\xc3\xa9"));
  // The server keeps my-db in an encoded directory.
  EXPECT_EQ(ReadFile(data / "my@002ddb" / "t.frm"), "from my-db");
  EXPECT_FALSE(fs::exists(data / "my-db"));
  std::size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(data)) entries += entry.is_directory() ? 1 : 0;
  EXPECT_EQ(entries, 2u);
}

TEST(LoadFilesTest, MissingDirectoryFails) {
  TempDir dir("loadfiles-missing");
  std::vector<std::string> names;
  EXPECT_FALSE(LoadFiles(dir.path().string(), (dir.path() / "none").string(), {},
                         utils::Log::Console(), false, &names)
                   .ok());
}

}  // namespace
}  // namespace sql_connect
