// Media times, library error texts, whole-file reads, metadata look-ups and media type names.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "media/FFUtils.h"
#include "media/LibraryHolders.h"
#include "tests/media/TempFolder.h"

namespace zephrion::test {
namespace {

TEST(FFUtilsTest, FormatMediaTime) {
  // The first row is 3723 seconds plus 4000 microseconds, hence 01:02:03.004. Hours are not
  // wrapped at 24, so 100 hours print as 100. AV_NOPTS_VALUE must be caught before any arithmetic,
  // or it would print as a huge negative time.
  const struct {
    int64_t Microseconds;
    const char* Text;
  } cases[] = {
      {((1 * 60 + 2) * 60 + 3) * INT64_C(1000000) + 4000, "01:02:03.004"},
      {100 * INT64_C(3600000000), "100:00:00.000"},
      {999, "00:00:00.000"},  // milliseconds are truncated
      {1999999, "00:00:01.999"},
      {-1500000, "-00:00:01.500"},
      {AV_NOPTS_VALUE, "N/A"},
  };
  for (const auto& item : cases) EXPECT_EQ(FormatMediaTime(item.Microseconds), item.Text) << item.Microseconds;
}

TEST(FFUtilsTest, LibraryErrorTextByMeaning) {
  // Several codes may share one text, as both missing-demuxer and missing-muxer do. The last row
  // has a code without a description, so its text ends after "occurred" with no parentheses.
  const struct {
    int Code;
    const char* Text;
  } cases[] = {
      {AVERROR_PATCHWELCOME, "Not yet implemented in FFmpeg"},
      {AVERROR_PROTOCOL_NOT_FOUND, "Unsupported network protocol"},
      {AVERROR_DEMUXER_NOT_FOUND, "Unknown format"},
      {AVERROR_MUXER_NOT_FOUND, "Unknown format"},
      {AVERROR(EILSEQ), "Unknown format"},
      {AVERROR(EDOM), "Number syntax expected in filename"},
      {AVERROR_EOF, "End of file"},
      {AVERROR_INVALIDDATA, "Invalid data found when processing input"},
      {AVERROR(EINVAL), "Invalid data found when processing input"},
      {AVERROR(ENOMEM), "Not enough memory"},
      {AVERROR(EIO), "I/O error"},
      {AVERROR(ENOENT), "No such file or directory"},
      // Codes the table does not list keep the number and add the library's description.
      {-7, "Error number -7 occurred (Argument list too long)"},
      {AVERROR(ENOSPC), "Error number -28 occurred (No space left on device)"},
      {AVERROR(EISDIR), "Error number -21 occurred (Is a directory)"},
      {AVERROR_BUG, "Error number -558323010 occurred (Internal bug, should not have happened)"},
      {-0x3ffffff0, "Error number -1073741808 occurred"},
  };
  for (const auto& item : cases) {
    EXPECT_EQ(LibraryErrorText("clip.avi", item.Code), std::string("clip.avi: ") + item.Text) << item.Code;
  }
}

TEST(FFUtilsTest, ReadFileToBufferAddsATerminatingZero) {
  TTempFolder folder;
  ASSERT_TRUE(folder.Valid());
  // The length is given because building the string from the pointer alone would stop at the zero
  // after "ab" and lose the last two bytes.
  const std::string bytes("ab\0cd", 5);
  TTempFolder::WriteFile(folder.Name("five.bin"), bytes);
  TTempFolder::WriteFile(folder.Name("empty.bin"), "");

  TFileBuffer buffer;
  ASSERT_EQ(ReadFileToBuffer(folder.Name("five.bin"), buffer), 0);
  // Size counts the added terminator: 5 bytes of content give 6.
  ASSERT_EQ(buffer.Size, 6u);
  EXPECT_EQ(std::string(buffer.Data.get(), 5), bytes);
  EXPECT_EQ(buffer.Data.get()[5], '\0');

  // The buffer still holds the previous file here, so each read has to replace both Data and Size.
  ASSERT_EQ(ReadFileToBuffer(folder.Name("empty.bin"), buffer), 0);
  EXPECT_EQ(buffer.Size, 1u);
  EXPECT_EQ(buffer.Data.get()[0], '\0');

  // A file that reports no size still reads whole.
  ASSERT_EQ(ReadFileToBuffer("/proc/self/status", buffer), 0);
  // The first zero sits exactly at the end, so Size matches what was really read although the file
  // system gave no usable size beforehand.
  EXPECT_EQ(std::strlen(buffer.Data.get()) + 1, buffer.Size);
  EXPECT_NE(std::strstr(buffer.Data.get(), "Name:"), nullptr);

  EXPECT_EQ(ReadFileToBuffer(folder.Name("missing.bin"), buffer), -1);
  EXPECT_EQ(ReadFileToBuffer(folder.Name(""), buffer), -1);  // the folder itself
}

TEST(FFUtilsTest, ReadFileToBufferReportsShortMemory) {
  TTempFolder folder;
  ASSERT_TRUE(folder.Valid());
  TTempFolder::WriteFile(folder.Name("big.bin"), std::string(100000, 'x'));
  TFileBuffer buffer;
  // The limit applies to the library's allocations in the whole process. It is lifted right after
  // the read, before any check, so that later code can allocate again.
  av::av_max_alloc(50000);
  const int result = ReadFileToBuffer(folder.Name("big.bin"), buffer);
  av::av_max_alloc(INT_MAX);
  // Running out of memory has its own result, distinct from the -1 of a file that cannot be read,
  // and leaves no half-filled buffer behind.
  EXPECT_EQ(result, -12);
  EXPECT_EQ(buffer.Data, nullptr);
}

TEST(FFUtilsTest, MetadataValueTakesTheFirstExactMatch) {
  AVDictionary* raw = nullptr;
  // Without AV_DICT_MULTIKEY each call would replace the entry before it, since av_dict_set
  // matches keys without regard to case by default.
  av::av_dict_set(&raw, "Title", "upper", AV_DICT_MULTIKEY);
  av::av_dict_set(&raw, "title", "first", AV_DICT_MULTIKEY);
  av::av_dict_set(&raw, "title", "second", AV_DICT_MULTIKEY);
  const TDictionaryPtr metadata(raw);
  EXPECT_EQ(MetadataValue(metadata.get(), "title", "none"), "first");
  EXPECT_EQ(MetadataValue(metadata.get(), "Title", "none"), "upper");
  EXPECT_EQ(MetadataValue(metadata.get(), "TITLE", "none"), "none");
  // A prefix of a key is no match, so "tit" does not find "title".
  EXPECT_EQ(MetadataValue(metadata.get(), "tit", "none"), "none");
  EXPECT_EQ(MetadataValue(nullptr, "title", "N/A"), "N/A");
}

TEST(FFUtilsTest, MediaTypeName) {
  // The order follows the AVMediaType values 0 to 4; a number on either side of that range gives
  // "Unknown".
  const char* const names[] = {"Video", "Audio", "Data", "Subtitle", "Attachment"};
  for (int type = 0; type < 5; ++type) EXPECT_EQ(MediaTypeName(type), names[type]);
  EXPECT_EQ(MediaTypeName(AVMEDIA_TYPE_UNKNOWN), "Unknown");
  EXPECT_EQ(MediaTypeName(5), "Unknown");
}

}  // namespace
}  // namespace zephrion::test
