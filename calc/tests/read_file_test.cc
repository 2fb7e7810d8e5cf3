/*
 * Checks how ReadAndParseFile cuts a file into lines and fields, and what it does when the file is
 * absent. The fixture makes a folder before each test and deletes it afterwards. Read puts one
 * text into that folder, parses it and returns the field lists in the order the callback got them.
 */
#include "calc/parse/read_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/process_id.h"

namespace parse {
namespace {

using Lines = std::vector<std::vector<std::string>>;

class ReadAndParseFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run at the same time out of each other's
    // folders.
    dir_ = std::filesystem::temp_directory_path() /
           ("tallier_read_file_test_" + std::to_string(common::CurrentProcessId()) + "_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  Lines Read(const std::string& content) {
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before parsing starts. Binary mode keeps the line ends as written.
    std::ofstream(dir_ / "table", std::ios::binary) << content;
    Lines lines;
    ReadAndParseFile(dir_, "table", [&lines](const std::vector<std::string>& fields) { lines.push_back(fields); });
    return lines;
  }

  std::filesystem::path dir_;
};

TEST_F(ReadAndParseFileTest, CutsLinesAtTabsAndSkipsEmptyLines) {
  struct Case {
    std::string content;
    Lines lines;
  };
  // A lone tab separates two empty fields, so that line is handled, while a lone carriage return
  // is dropped first and leaves an empty line, which is skipped.
  const Case cases[] = {
      {"5\t\\N\t2.5\n", {{"5", "\\N", "2.5"}}},
      {"a\t\tb\n", {{"a", "", "b"}}},
      {"x\t\n", {{"x", ""}}},
      {"\t\n", {{"", ""}}},
      {" 7 \n", {{" 7 "}}},
      {"a\tb\r\nc\n", {{"a", "b"}, {"c"}}},
      {"\r\n\n\n", {}},
      {"", {}},
      {"a\n\nb\n", {{"a"}, {"b"}}},
      // A last line without a line feed is handled like any other.
      {"a\nlast\t1", {{"a"}, {"last", "1"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.content), c.lines) << '"' << c.content << '"';
}

// The message names the file as the caller gave it, not the folder it was
// looked for in.
TEST_F(ReadAndParseFileTest, MissingFileReportsAndHandlesNothing) {
  std::ofstream(dir_ / "present", std::ios::binary) << "1\n";
  int calls = 0;
  ::testing::internal::CaptureStdout();
  ReadAndParseFile(dir_, "absent", [&calls](const std::vector<std::string>&) { ++calls; });
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "An error occurred on opening the file absent\n");
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(FileExists(dir_, "absent"));
  EXPECT_TRUE(FileExists(dir_, "present"));
  EXPECT_FALSE(FileExists(dir_ / "elsewhere", "present"));
}

}  // namespace
}  // namespace parse
