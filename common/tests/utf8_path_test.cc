#include "common/utf8_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/process_id.h"

namespace common {
namespace {

namespace fs = std::filesystem;

// UTF-8 text and the UTF-16 code units Windows names it by, from the Unicode
// code charts: ë U+00EB, ü U+00FC, 日 U+65E5, 本 U+672C, and U+1D11E (musical
// G clef) outside the basic plane, a surrogate pair in UTF-16.
const struct {
  const char* utf8;
  const wchar_t* utf16;
} kNames[] = {
    {"plain.txt", L"plain.txt"},
    {"Zo\xC3\xAB \xC3\xBC", L"Zo\u00EB \u00FC"},
    {"\xE6\x97\xA5\xE6\x9C\xAC", L"\u65E5\u672C"},
    {"clef \xF0\x9D\x84\x9E", L"clef \xD834\xDD1E"},
    {"", L""},
};

TEST(Utf8PathTest, TextBecomesThePathItNamesAndComesBackUnchanged) {
  for (const auto& name : kNames) {
    const fs::path path = PathFromUtf8(name.utf8);
#if defined(_WIN32)
    EXPECT_EQ(path.native(), name.utf16) << name.utf8;
#else
    EXPECT_EQ(path.native(), name.utf8);
#endif
    EXPECT_EQ(Utf8FromPath(path), name.utf8);
  }
}

TEST(Utf8PathTest, SeparatorsAndDirectoriesStayAsWritten) {
  const fs::path path = PathFromUtf8("Zo\xC3\xAB/\xC3\xBC.txt");
  EXPECT_EQ(Utf8FromPath(path.filename()), "\xC3\xBC.txt");
  EXPECT_EQ(Utf8FromPath(path.parent_path()), "Zo\xC3\xAB");
  EXPECT_EQ(
      Utf8FromPath(path.parent_path() / PathFromUtf8("\xC3\xBC")),
      std::string("Zo\xC3\xAB") + static_cast<char>(fs::path::preferred_separator) + "\xC3\xBC");
}

TEST(Utf8PathTest, BytesThatAreNotUtf8) {
  // A lone continuation byte and a truncated two-byte sequence.
  const std::string bad = "a\x80z\xC3";
#if defined(_WIN32)
  EXPECT_EQ(PathFromUtf8(bad).native(), L"a\uFFFDz\uFFFD");
  EXPECT_EQ(Utf8FromPath(fs::path(L"a\xD800z")), "a\xEF\xBF\xBDz");  // lone surrogate
#else
  EXPECT_EQ(PathFromUtf8(bad).native(), bad);
  EXPECT_EQ(Utf8FromPath(PathFromUtf8(bad)), bad);
#endif
}

class Utf8FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           PathFromUtf8("utf8-path-test-Zo\xC3\xAB-" + std::to_string(CurrentProcessId()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  fs::path dir_;
};

// Each file holds its own name and a line feed, which a binary mode keeps.
TEST_F(Utf8FileTest, AFileOpensUnderTheNameTheDirectoryLists) {
  std::vector<std::string> written;
  for (const auto& name : kNames) {
    if (*name.utf8 == '\0') continue;
    std::FILE* out = OpenStdioFile(dir_ / PathFromUtf8(name.utf8), "wb");
    ASSERT_NE(out, nullptr) << name.utf8;
    std::fputs(name.utf8, out);
    std::fputs("\n", out);
    ASSERT_EQ(std::fclose(out), 0);
    written.push_back(name.utf8);
  }
  std::vector<std::string> listed;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) {
    listed.push_back(Utf8FromPath(entry.path().filename()));
    std::FILE* in = OpenStdioFile(entry.path(), "rb");
    ASSERT_NE(in, nullptr) << listed.back();
    char content[64] = {};
    EXPECT_EQ(std::fread(content, 1, sizeof content - 1, in), listed.back().size() + 1);
    std::fclose(in);
    EXPECT_EQ(content, listed.back() + "\n");
  }
  std::sort(written.begin(), written.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, written);
}

TEST_F(Utf8FileTest, AFileInAMissingDirectoryFailsWithItsError) {
  errno = 0;
  EXPECT_EQ(OpenStdioFile(dir_ / PathFromUtf8("missing \xC3\xBC") / "x", "rb"), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace common
