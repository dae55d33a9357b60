// The values a list item reads out of the decoder's information text.
#include <gtest/gtest.h>

#include "model/ItemProbe.h"

namespace zephrion::test {
namespace {

TEST(ItemProbeTest, ReadsFormatSizeAndPictureSizeOutOfTheReport) {
  const std::string video =
      "File Name: clip.avi\nFormat Name: avi\nFile Size: 1.50 MB\n"
      "Stream #0[0x0], 1/25: Video: mpeg4, yuv420p, 320x240 [SAR 1:1 DAR 4:3], 25 tbr\n";
  TMediaInfo item;
  ReadProbeResult(item, "/media/in/clip.avi", video, 62'500'000);
  EXPECT_EQ(item.FilePath, "/media/in/clip.avi");
  EXPECT_EQ(item.FileName, "clip.avi");
  EXPECT_EQ(item.FormatName, "avi");
  EXPECT_EQ(item.FileSizeText, "1.50 MB");
  EXPECT_EQ(item.SourceSize, "320x240");
  EXPECT_EQ(item.LengthText, "00:01:02");
  EXPECT_EQ(item.InfoText, video);

  // Without a picture line nothing of the text is taken for a size, and an unknown length stays empty.
  TMediaInfo audio;
  ReadProbeResult(audio, "song.mp3", "Format Name: mp3\nStream #0, 1/14112000: Audio: mp3, 44100 Hz, stereo\n", -1);
  EXPECT_EQ(audio.FileName, "song.mp3");
  EXPECT_EQ(audio.SourceSize, "");
  EXPECT_EQ(audio.LengthText, "");
}

}  // namespace
}  // namespace zephrion::test
