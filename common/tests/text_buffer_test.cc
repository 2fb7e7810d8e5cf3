#include "common/text_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace common {
namespace {

TEST(TextBufferTest, GrowsKeepingItsBytesAndGivesOutsizedRoomBack) {
  TextBuffer buffer(4);
  const TextBuffer never_used;  // no room at all: its view has no address
  buffer.Append(never_used.View());
  EXPECT_EQ(buffer.Size(), 0u);
  buffer.Append("abc");
  std::string long_text(1000, 'x');
  buffer.Append(long_text);  // moves the 3 bytes into room for 1003
  EXPECT_EQ(buffer.View(), "abc" + long_text);
  EXPECT_GE(buffer.Capacity(), 1003u);
  buffer.ClearTo(4096);  // within the bound: room kept
  EXPECT_EQ(buffer.Size(), 0u);
  EXPECT_GE(buffer.Capacity(), 1003u);
  buffer.Append("kept");
  buffer.ClearTo(16);  // past the bound: back to 16
  EXPECT_EQ(buffer.Capacity(), 16u);
  EXPECT_EQ(buffer.View(), "");
  char* out = buffer.Reserve(2);
  out[0] = 'o';
  out[1] = 'k';
  buffer.Commit(out + 2);
  EXPECT_EQ(buffer.View(), "ok");
}

}  // namespace
}  // namespace common
