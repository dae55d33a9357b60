// Lines of the video statistics file, and the file itself.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/VideoStats.h"
#include "tests/engine/EngineTestSupport.h"

namespace zephrion::test {
namespace {

// Compares the text of FormatVideoStatsLine with known figures, then has TVideoStats write such
// lines to a file and reads them back. Write opens the file by itself, and Close ends the writing
// before the file is read.
TEST(VideoStatsTest, LineCarriesQualityPsnrSizesRatesAndType) {
  TVideoStatsLine line;
  line.FrameNumber = 25;
  line.Quality = 2 * FF_QP2LAMBDA;
  line.PictType = AV_PICTURE_TYPE_P;
  line.FrameSize = 1000;
  line.SyncOpts = 25;
  line.TimeBase = {1, 25};
  // 51200 bytes are 50 kB of 1024. Frame 25 at 1/25 s is at 1 s, so the average is 51200 * 8 =
  // 409.6 kbit/s; the frame's own 1000 bytes last 1/25 s, which gives 200 kbit/s.
  line.VideoSize = 51200;
  EXPECT_EQ(FormatVideoStatsLine(line),
            "frame=    25 q= 2.0 f_size=   1000 s_size=       50kB time= 1.000 br=   200.0kbits/s "
            "avg_br=   409.6kbits/s type= P\n");

  // PSNR of plane 0; the time never goes below 0.01 s.
  line.Psnr = true;
  line.Width = 2;
  line.Height = 2;
  line.LumaError = 4 * 255 * 255 / 100;  // a hundredth of the peak: 20 dB
  line.SyncOpts = 0;
  line.PictType = AV_PICTURE_TYPE_I;
  const std::string text = FormatVideoStatsLine(line);
  EXPECT_NE(text.find("PSNR=  20.00 f_size="), std::string::npos) << text;
  EXPECT_NE(text.find("time= 0.010 "), std::string::npos) << text;
  EXPECT_NE(text.find("type= I\n"), std::string::npos) << text;
}

TEST(VideoStatsTest, FileIsOpenedOnceAndAMissingFolderFails) {
  TScratchFolder folder;
  TVideoStats stats;
  TVideoStatsLine line;
  line.TimeBase = {1, 25};
  // Frame 1 must still open the file after three writes; opening it anew each time with truncation
  // would leave just frame 3.
  for (int frame = 1; frame <= 3; ++frame) {
    line.FrameNumber = frame;
    stats.Write(folder.Name("vstats.log"), line);
  }
  stats.Close();
  std::ifstream file(folder.Name("vstats.log"));
  std::stringstream content;
  content << file.rdbuf();
  EXPECT_EQ(content.str().find("frame=     1 "), 0u);
  EXPECT_NE(content.str().find("frame=     3 "), std::string::npos);

  TVideoStats failing;
  const std::string missing = folder.Name("missing/vstats.log");
  EXPECT_EQ(RaisedMessage([&] { failing.Write(missing, line); }), "fopen fail: " + missing);
}

}  // namespace
}  // namespace zephrion::test
