/*
 * Reads real files from a scratch folder into one reused buffer, checking content, size and
 * terminator, then the results for unreadable paths and for an allocation that exceeds a lowered
 * limit.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "media/FileBuffer.h"
#include "tests/support/ScratchFolder.h"

namespace zephrion::test {
namespace {

TEST(FileBufferTest, ReadFileToBufferAddsATerminatingZero) {
  TScratchFolder folder;
  const std::string bytes("ab\0cd", 5);
  WriteFileBytes(folder.Name("five.bin"), bytes);
  WriteFileBytes(folder.Name("empty.bin"), "");

  TFileBuffer buffer;
  ASSERT_EQ(ReadFileToBuffer(folder.Name("five.bin"), buffer), 0);
  // Five content bytes plus the terminator make 6; the embedded zero does not end the content
  // early.
  ASSERT_EQ(buffer.Size, 6u);
  EXPECT_EQ(std::string(buffer.Data.get(), 5), bytes);
  EXPECT_EQ(buffer.Data.get()[5], '\0');

  ASSERT_EQ(ReadFileToBuffer(folder.Name("empty.bin"), buffer), 0);
  EXPECT_EQ(buffer.Size, 1u);
  EXPECT_EQ(buffer.Data.get()[0], '\0');

  // A file that reports no size still reads whole.
  ASSERT_EQ(ReadFileToBuffer("/proc/self/status", buffer), 0);
  EXPECT_EQ(std::strlen(buffer.Data.get()) + 1, buffer.Size);
  EXPECT_NE(std::strstr(buffer.Data.get(), "Name:"), nullptr);

  EXPECT_EQ(ReadFileToBuffer(folder.Name("missing.bin"), buffer), -1);
  EXPECT_EQ(ReadFileToBuffer(folder.Name(""), buffer), -1);  // the folder itself
}

TEST(FileBufferTest, ReadFileToBufferReportsShortMemory) {
  TScratchFolder folder;
  WriteFileBytes(folder.Name("big.bin"), std::string(100000, 'x'));
  TFileBuffer buffer;
  // 100000 bytes cannot fit under this process-wide limit. It is raised again before the checks,
  // so a failed check cannot leave other tests short of memory.
  av::av_max_alloc(50000);
  const int result = ReadFileToBuffer(folder.Name("big.bin"), buffer);
  av::av_max_alloc(INT_MAX);
  EXPECT_EQ(result, -12);
  EXPECT_EQ(buffer.Data, nullptr);
}

}  // namespace
}  // namespace zephrion::test
