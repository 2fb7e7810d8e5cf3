/*
 * Checks that two ways of cutting input into lines agree: LineReader, which yields lines one by
 * one, and ChunkReader, whose chunks ChunkLines then cuts. LineReader is tested against tables of
 * expected lines; ReadBounded and ReadChunks bring both ways into a Reading, so that random texts
 * can be compared directly. TextFile and Zeros take the place of real files to control the size of
 * each read, to fail at the end, or to supply far more input than the buffer may hold.
 */
#include "common/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/chunk_reader.h"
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
    // Lines are copied into strings, because the reader and its buffer are gone when this returns.
    std::vector<std::string> lines;
    std::string_view line;
    while (reader.Next(&line)) lines.emplace_back(line);
    // Next gives false both at the end and on an error; only Failed tells them apart.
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
  // The end of input closes a line as a line feed does, and drops the carriage return too:
  // "last\r" gives "last". A final line feed opens no further line, so "\n\n" is two empty lines,
  // not three.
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

// The lines read and the over-long lines reported, as "file:line".
struct Reading {
  std::vector<std::string> lines;
  std::vector<std::string> skipped;
};

Reading ReadBounded(std::unique_ptr<SequentialFile> file, std::size_t buffer_size, std::size_t max_line_bytes) {
  Reading reading;
  // The callback holds a reference to reading, which is declared before the reader and so outlives
  // it.
  LineReader reader(std::move(file), "", "input", buffer_size, max_line_bytes,
                    [&reading](const std::filesystem::path& name, std::uint64_t line) {
                      reading.skipped.push_back(name.string() + ":" + std::to_string(line));
                    });
  std::string_view line;
  while (reader.Next(&line)) reading.lines.emplace_back(line);
  EXPECT_FALSE(reader.Failed()) << reader.ErrorText();
  return reading;
}

// Hands out `text` in pieces of at most `piece` bytes; then, with
// `failAtEnd`, fails instead of ending.
class TextFile : public SequentialFile {
 public:
  TextFile(std::string text, std::size_t piece, bool failAtEnd = false)
      : text_(std::move(text)), piece_(piece), failAtEnd_(failAtEnd) {}
  // Reading 0 bytes with a good status means the end of input. at_ stays at or below the text's
  // size, so the subtraction cannot wrap. With "a\nb\n", pieces of 3 and enough room, the calls
  // give 3, 1 and then 0 bytes.
  Status Read(char* buffer, std::size_t size, std::size_t* got) override {
    *got = std::min({size, piece_, text_.size() - at_});
    // The error comes once the text is used up, so the reader has been given the earlier lines by
    // then.
    if (*got == 0 && failAtEnd_) return Status::Error("disk on fire");
    text_.copy(buffer, *got, at_);
    at_ += *got;
    return Status();
  }

 private:
  std::string text_;
  std::size_t piece_;
  bool failAtEnd_;
  std::size_t at_ = 0;
};

TEST_F(LineReaderTest, OverlongLineIsReportedOnceAndTheLinesAfterItCount) {
  // A limit of 8 bytes before the line feed, carriage return included.
  struct Case {
    std::string content;
    std::vector<std::string> lines;
    std::vector<std::string> skipped;
  };
  // With the carriage return counted, "1234567\r" is 8 bytes and passes, while "12345678\r" is 9
  // and is skipped though its text alone would fit. Skipped lines keep their numbers, so two in a
  // row are reported as 2 and 3.
  const Case cases[] = {
      {"12345678\nb\n", {"12345678", "b"}, {}},
      {"1234567\r\nb\n", {"1234567", "b"}, {}},
      {"a\n123456789\nb\nc", {"a", "b", "c"}, {"input:2"}},
      {"a\n12345678\r\nb\n", {"a", "b"}, {"input:2"}},
      {"a\n" + std::string(100, 'x') + "\n" + std::string(50, 'y') + "\nb\n", {"a", "b"}, {"input:2", "input:3"}},
      {"a\n" + std::string(100, 'x'), {"a"}, {"input:2"}},
      {std::string(100, 'x') + "\n\n", {""}, {"input:1"}},
  };
  for (const Case& c : cases) {
    // Pieces of 3 bytes make the line feed arrive after the limit is passed;
    // whole reads see complete over-long lines at once.
    for (std::size_t piece : {std::size_t{3}, std::size_t{1000}}) {
      for (std::size_t buffer_size : {std::size_t{16}, std::size_t{4096}}) {
        const Reading reading = ReadBounded(std::make_unique<TextFile>(c.content, piece), buffer_size, 8);
        EXPECT_EQ(reading.lines, c.lines) << c.content << " piece " << piece << " buffer " << buffer_size;
        EXPECT_EQ(reading.skipped, c.skipped) << c.content << " piece " << piece << " buffer " << buffer_size;
      }
    }
  }
}

// Endless zero bytes, as a device gives them, up to `size`.
class Zeros : public SequentialFile {
 public:
  explicit Zeros(std::uint64_t size) : left_(size) {}
  Status Read(char* buffer, std::size_t size, std::size_t* got) override {
    *got = static_cast<std::size_t>(std::min<std::uint64_t>(size, left_));
    std::fill(buffer, buffer + *got, '\0');
    left_ -= *got;
    return Status();
  }

 private:
  std::uint64_t left_;
};

TEST_F(LineReaderTest, InputWithoutLineFeedsKeepsTheBufferBounded) {
  constexpr std::uint64_t kBytes = 256ull << 20;  // 4096 times the line limit
  std::uint64_t reports = 0;
  LineReader reader(std::make_unique<Zeros>(kBytes), "", "zeros", 16, LineReader::kMaxLineBytes,
                    [&reports](const std::filesystem::path&, std::uint64_t line) {
                      ++reports;
                      EXPECT_EQ(line, 1u);
                    });
  std::string_view line;
  // The whole input is one over-long line, so this single call reads it to the end, reports it
  // once and finds no line to return.
  EXPECT_FALSE(reader.Next(&line));
  EXPECT_EQ(reports, 1u);
  // Doubling from 16 bytes stops at the first size above the limit.
  EXPECT_LE(reader.BufferBytes(), 2 * LineReader::kMaxLineBytes);
}

// The lines of a ChunkReader cut by ChunkLines, with the over-long ones
// reported as LineReader reports them, and every chunk within its bound.
Reading ReadChunks(std::unique_ptr<SequentialFile> file, std::size_t chunk_bytes, std::size_t max_line_bytes,
                   std::string* error = nullptr) {
  Reading reading;
  ChunkReader reader(std::move(file), "", chunk_bytes, max_line_bytes);
  LineChunk chunk;
  std::uint64_t number = 0;
  // A fresh ChunkLines for each chunk works only if no line is split between chunks, which the
  // comparison with LineReader would expose.
  while (reader.Next(chunk)) {
    EXPECT_GT(chunk.size, 0u);
    // For example, chunks of 16 bytes with a limit of 8 may hold at most 26 bytes.
    EXPECT_LE(chunk.size, chunk_bytes + max_line_bytes + 2);
    ChunkLines lines(chunk, max_line_bytes);
    std::string_view line;
    bool overlong = false;
    while (lines.Next(&line, &overlong)) {
      // Counts over-long lines too and runs on across chunks, so the numbers match those
      // LineReader reports for the whole input.
      ++number;
      if (overlong) {
        reading.skipped.push_back("input:" + std::to_string(number));
      } else {
        reading.lines.emplace_back(line);
      }
    }
  }
  EXPECT_EQ(chunk.size, 0u);
  EXPECT_FALSE(reader.Next(chunk)) << "a finished reader stays finished";
  // A caller that passes error checks the text itself; without it, a read failure fails the test.
  if (error != nullptr) {
    *error = reader.ErrorText();
  } else {
    EXPECT_FALSE(reader.Failed()) << reader.ErrorText();
  }
  return reading;
}

// Random texts of short, empty, limit-sized and over-long lines, with
// carriage returns anywhere, read in pieces of several sizes into chunks of
// several sizes: the same lines and reports as LineReader's.
TEST(ChunkReaderTest, GivesTheLinesAndReportsOfLineReader) {
  constexpr std::size_t kLimit = 8;
  // Lengths gather around the limit of 8, where one carriage return decides: 7 letters and a
  // return still fit, 8 and a return do not.
  const std::size_t lengths[] = {0, 1, 2, 6, 7, 8, 9, 10, 20, 40};
  // Listed twice, the carriage return makes up two of five picks and so often lands right before a
  // line feed or at the limit.
  const char letters[] = {'a', 'b', '\r', '\t', '\r'};
  std::mt19937 random(11);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int lineCount = static_cast<int>(random() % 8);
    for (int i = 0; i < lineCount; ++i) {
      const std::size_t length = lengths[random() % std::size(lengths)];
      for (std::size_t j = 0; j < length; ++j) text += letters[random() % std::size(letters)];
      if (i + 1 < lineCount || random() % 2 == 0) text += '\n';
    }
    // A text has at most 7 lines of 40 bytes and 7 line feeds, 287 bytes, so a piece of 1000 never
    // cuts a read short.
    const Reading expected = ReadBounded(std::make_unique<TextFile>(text, 1000), 16, kLimit);
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{1000}}) {
      // Chunks of 1 and 5 bytes are smaller than the longest allowed line, so the reader has to go
      // past the chunk size to finish one.
      for (std::size_t chunkBytes : {std::size_t{1}, std::size_t{5}, std::size_t{16}, std::size_t{64}}) {
        const Reading chunked = ReadChunks(std::make_unique<TextFile>(text, piece), chunkBytes, kLimit);
        ASSERT_EQ(chunked.lines, expected.lines) << '"' << text << "\" piece " << piece << " chunk " << chunkBytes;
        ASSERT_EQ(chunked.skipped, expected.skipped) << '"' << text << "\" piece " << piece << " chunk " << chunkBytes;
      }
    }
  }
}

// The lines before a read error come, as LineReader gives them; the line
// the error cut short does not, and the reader tells the error.
TEST(ChunkReaderTest, ReadErrorEndsTheLinesAndIsTold) {
  for (const std::string text : {"a\nb\ncut sh", "a\nb\n", "", "cut"}) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{1000}}) {
      LineReader lineReader(std::make_unique<TextFile>(text, piece, true), "", "input", 16, 8,
                            [](const std::filesystem::path&, std::uint64_t) {});
      std::vector<std::string> expected;
      std::string_view line;
      while (lineReader.Next(&line)) expected.emplace_back(line);
      ASSERT_TRUE(lineReader.Failed());
      std::string error;
      const Reading chunked = ReadChunks(std::make_unique<TextFile>(text, piece, true), 4, 8, &error);
      EXPECT_EQ(chunked.lines, expected) << text << " piece " << piece;
      EXPECT_EQ(error, "disk on fire");
    }
  }
}

TEST(ChunkReaderTest, InputWithoutLineFeedsKeepsTheChunkBounded) {
  ChunkReader reader(std::make_unique<Zeros>(256ull << 20), "", ChunkReader::kDefaultChunkBytes,
                     LineReader::kMaxLineBytes);
  LineChunk chunk;
  ASSERT_TRUE(reader.Next(chunk));
  // One line, cut after the limit, which the lines then mark over-long.
  ChunkLines lines(chunk);
  std::string_view line;
  bool overlong = false;
  ASSERT_TRUE(lines.Next(&line, &overlong));
  EXPECT_TRUE(overlong);
  EXPECT_FALSE(lines.Next(&line, &overlong));
  // The rest of the cut line is consumed without coming back as another chunk.
  EXPECT_FALSE(reader.Next(chunk));
  // This measures the chunk's storage, not the bytes in use: it grew to the bound and no further,
  // though 256 MiB passed through.
  EXPECT_EQ(chunk.bytes.size(), ChunkReader::kDefaultChunkBytes + LineReader::kMaxLineBytes + 2);
}

TEST_F(LineReaderTest, MissingFileIsNotOpenAndHasNoLines) {
  LineReader reader(dir_ / "absent");
  EXPECT_FALSE(reader.IsOpen());
  // Failed sets a missing file apart from an empty one, which also gives no lines.
  EXPECT_TRUE(reader.Failed());
  EXPECT_FALSE(reader.ErrorText().empty());
  std::string_view line;
  EXPECT_FALSE(reader.Next(&line));
}

}  // namespace
}  // namespace common
