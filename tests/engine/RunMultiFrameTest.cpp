// Packets that decode to more than one frame: the warning is logged once at the default verbosity and for
// every such packet at a higher one.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/engine/RunTestSupport.h"
#include "tests/support/TestMedia.h"

namespace zephrion::test {
namespace {

int WarningCount() {
  const std::vector<std::string> lines = TLogCapture::Lines();
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("Multiple frames in a packet from stream 0") != std::string::npos;
  }));
}

TEST(RunMultiFrame, PacketsWithSeveralFramesAreWarned) {
  TScratchFolder folder;
  const std::string clip = TestMediaPath(TTestClip::AudioMp3);
  struct TCase {
    const char* Verbose;
    bool Repeated;  // more than one warning
  };
  const TCase cases[] = {{"1", false}, {"2", true}};
  for (const TCase& test : cases) {
    SCOPED_TRACE(std::string("verbose ") + test.Verbose);
    const std::string output = folder.Name(std::string("verbose") + test.Verbose + ".wav");
    TLogCapture::Clear();
    // Without the parser the demuxer hands out fixed-size reads that hold several MP3 frames (and frames cut
    // at the read boundary, which the decoder refuses: the run goes on past them).
    const TRunOutcome outcome =
        Convert({{"v", test.Verbose}, {"fflags", "+noparse"}, {"i", clip}, {"acodec", "pcm_s16le"}, {"o", output}});
    ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
    if (test.Repeated)
      EXPECT_GT(WarningCount(), 1);
    else
      EXPECT_EQ(WarningCount(), 1);
  }
  // With the parser every packet is one frame.
  TLogCapture::Clear();
  const TRunOutcome parsed = Convert({{"i", clip}, {"acodec", "pcm_s16le"}, {"o", folder.Name("parsed.wav")}});
  ASSERT_TRUE(parsed.FinishedOk) << parsed.ErrorMessage;
  EXPECT_EQ(WarningCount(), 0);
}

}  // namespace
}  // namespace zephrion::test
