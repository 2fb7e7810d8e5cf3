#include "common/line_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/process_id.h"

namespace common {
namespace {

class LineReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("line_reader_test_" + std::to_string(CurrentProcessId()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path Write(const std::string& content) {
    const std::filesystem::path path = dir_ / "input";
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  static std::vector<std::string> ReadAll(const std::filesystem::path& path, std::size_t buffer_size) {
    LineReader reader(path, buffer_size);
    EXPECT_TRUE(reader.IsOpen());
    std::vector<std::string> lines;
    std::string_view line;
    while (reader.Next(&line)) lines.emplace_back(line);
    EXPECT_FALSE(reader.Failed()) << reader.ErrorText();
    EXPECT_FALSE(reader.Next(&line)) << "a finished reader stays finished";
    return lines;
  }

  std::filesystem::path dir_;
};

TEST_F(LineReaderTest, SplitsAtLineFeedsAndDropsOneCarriageReturn) {
  const std::string long_line(100, 'x');
  struct Case {
    std::string content;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"\n\n", {"", ""}},
      {"\r\n", {""}},
      {"a\r\r\n", {"a\r"}},
      {"a\rb\n", {"a\rb"}},
      {"last without feed", {"last without feed"}},
      {"a\nlast\r", {"a", "last"}},
      {std::string("nul\0byte\n", 9), {std::string("nul\0byte", 8)}},
      {"\tx\t\n", {"\tx\t"}},
      {long_line + "\n" + long_line + "y\nz", {long_line, long_line + "y", "z"}},
  };
  for (const Case& c : cases) {
    const std::filesystem::path path = Write(c.content);
    // A tiny buffer forces lines across refills and buffer growth.
    for (std::size_t buffer_size : {std::size_t{16}, LineReader::kDefaultBufferSize}) {
      EXPECT_EQ(ReadAll(path, buffer_size), c.lines)
          << "content \"" << c.content << "\" buffer " << buffer_size;
    }
  }
}

TEST_F(LineReaderTest, MissingFileIsNotOpenAndHasNoLines) {
  LineReader reader(dir_ / "absent");
  EXPECT_FALSE(reader.IsOpen());
  EXPECT_TRUE(reader.Failed());
  EXPECT_FALSE(reader.ErrorText().empty());
  std::string_view line;
  EXPECT_FALSE(reader.Next(&line));
}

}  // namespace
}  // namespace common
