#include "common/buffered_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace common {
namespace {

// Keeps what it is given; fails the step named.
class RecordingFile : public WritableFile {
 public:
  RecordingFile(std::vector<std::string>* writes, const char* failing) : writes_(writes), failing_(failing) {}

  Status Append(const char* data, std::size_t size) override {
    if (std::string(failing_) == "write") return Status::Error("no room");
    writes_->emplace_back(data, size);
    return Status();
  }
  Status Flush() override { return std::string(failing_) == "flush" ? Status::Error("no flush") : Status(); }
  Status Close() override { return std::string(failing_) == "close" ? Status::Error("no close") : Status(); }

 private:
  std::vector<std::string>* writes_;
  const char* failing_;
};

TEST(BufferedWriterTest, WritesInChunksOnceTheSlackIsReached) {
  std::vector<std::string> writes;
  // A 16-byte buffer with 4 bytes of slack writes once it holds 12 bytes.
  BufferedWriter writer(std::make_unique<RecordingFile>(&writes, ""), 16, 4);
  writer.Append("0123456789");
  EXPECT_TRUE(writer.WriteIfFull().ok());
  EXPECT_TRUE(writes.empty()) << "10 of 12 bytes stay in the buffer";
  writer.Append("ab");
  EXPECT_TRUE(writer.WriteIfFull().ok());
  EXPECT_EQ(writes, std::vector<std::string>{"0123456789ab"});
  // Reserving more than the buffer holds grows it: 40 bytes in one piece.
  char* out = writer.Reserve(40);
  for (int i = 0; i < 40; ++i) *out++ = static_cast<char>('A' + i % 26);
  writer.Commit(out);
  EXPECT_TRUE(writer.Flush().ok());
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[1], "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMN");
  EXPECT_TRUE(writer.Flush().ok());
  EXPECT_EQ(writes.size(), 2u) << "nothing buffered, nothing written";
  EXPECT_TRUE(writer.Close().ok());
}

TEST(BufferedWriterTest, WriteTextKeepsTheOrderWithoutGrowingTheBuffer) {
  std::vector<std::string> writes;
  // 1024 bytes, written once 1020 are held; texts of 1024 / 64 = 16 bytes or
  // more go straight to the file.
  BufferedWriter writer(std::make_unique<RecordingFile>(&writes, ""), 1024, 4);
  for (int i = 0; i < 67; ++i) ASSERT_TRUE(writer.WriteText(std::string(15, 'a')).ok());
  ASSERT_TRUE(writer.WriteText(std::string(10, 'd')).ok());
  EXPECT_TRUE(writes.empty()) << "1015 bytes held, below the limit of 1020";
  // 1015 + 15 do not fit in 1024: the 1015 go first, the 15 are held.
  ASSERT_TRUE(writer.WriteText(std::string(15, 'e')).ok());
  // A long text goes out in one piece, after what was held.
  ASSERT_TRUE(writer.WriteText(std::string(20, 'L')).ok());
  // Short texts reach the limit together: 68 * 15 = 1020.
  for (int i = 0; i < 68; ++i) ASSERT_TRUE(writer.WriteText(std::string(15, 'f')).ok());
  ASSERT_TRUE(writer.Flush().ok());
  const std::vector<std::string> expected = {std::string(1005, 'a') + std::string(10, 'd'), std::string(15, 'e'),
                                             std::string(20, 'L'), std::string(1020, 'f')};
  EXPECT_EQ(writes, expected);
}

TEST(BufferedWriterTest, EachFailureOfTheFileIsReturned) {
  struct Case {
    const char* failing;
    std::string write, flush, close;  // the messages the three calls return
  };
  const Case cases[] = {
      {"write", "no room", "", ""},
      {"flush", "", "no flush", ""},
      {"close", "", "", "no close"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> writes;
    BufferedWriter writer(std::make_unique<RecordingFile>(&writes, c.failing), 16, 4);
    writer.Append("0123456789abcdef");
    EXPECT_EQ(writer.WriteIfFull().message(), c.write) << c.failing;
    writer.Append("x");
    // After a failed write the buffer is empty: only "x" remains to write.
    EXPECT_EQ(writer.Flush().message(), c.write.empty() ? c.flush : c.write) << c.failing;
    EXPECT_EQ(writer.Close().message(), c.close) << c.failing;
  }
}

}  // namespace
}  // namespace common
