// Streams that change in the middle, as damaged and edited files do: audio whose rate and channels change
// gets converters made for the new frames, and pictures whose size changes reach an output that keeps the
// input's size scaled to it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/engine/MediaProbe.h"
#include "tests/engine/RunTestSupport.h"
#include "tests/support/DamagedMedia.h"
#include "tests/support/TestMedia.h"

namespace zephrion::test {
namespace {

// Near the places where the clip's audio changes, its own encoder's priming is silence.
bool NearAudioChange(double seconds) { return std::fabs(seconds - 1) < 0.15 || std::fabs(seconds - 2) < 0.15; }

// 44100 Hz stereo, 22050 Hz mono from 1 s to 2 s, then stereo again: once with a resampler from the first
// frame on (48000 Hz asked), once with the output keeping the input's first rate and channels.
TEST(RunMidStreamChange, AudioThatChangesRateAndChannelsIsConvertedWhole) {
  const std::string source = TestMediaPath(TTestClip::AviAudioChange);
  const struct {
    const char* Name;
    std::vector<TArg> Options;
    int Rate;
  } cases[] = {
      {"resampled.mp3", {{"acodec", "libmp3lame"}, {"ar", "48000"}}, 48000},
      {"kept.mp2", {{"acodec", "mp2"}}, 44100},
  };
  const TProbedStream sourceAudio = ProbeStream(source, AVMEDIA_TYPE_AUDIO);
  const double sourceSeconds = sourceAudio.End - sourceAudio.Start;
  ASSERT_NEAR(sourceSeconds, 3.1, 0.1);
  TScratchFolder folder;
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Name);
    std::vector<TArg> args = {{"i", source}, {"vn", ""}};
    args.insert(args.end(), test.Options.begin(), test.Options.end());
    args.push_back({"o", folder.Name(test.Name)});
    TLogCapture::Clear();
    const TRunOutcome outcome = Convert(args);
    ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
    EXPECT_TRUE(TLogCapture::Contains("Input Stream #0.1 audio changed to 22050 Hz, 1 channels, fltp"));
    EXPECT_TRUE(TLogCapture::Contains("Input Stream #0.1 audio changed to 44100 Hz, 2 channels, fltp"));

    const TProbedFile probed = ProbeFile(folder.Name(test.Name), true);
    const TProbedStream* audio = probed.Find(AVMEDIA_TYPE_AUDIO);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->SampleRate, test.Rate);
    EXPECT_EQ(audio->Channels, 2);
    EXPECT_EQ(audio->DecodeErrors, 0);
    // Every part at its own speed: as long as the clip's audio (3 s and its encoders' priming).
    EXPECT_NEAR(static_cast<double>(audio->Samples) / test.Rate, sourceSeconds, 0.05);
    // The tone is heard all the way through, the mono part on both channels.
    int quiet = 0;
    for (const TProbedStream::TUnit& unit : audio->Units)
      if (unit.Time > 0.2 && unit.Time < 2.8 && !NearAudioChange(unit.Time) && unit.Level < 0.03) ++quiet;
    EXPECT_EQ(quiet, 0);
  }
}

// The damage that first showed it: 1 % of the bytes of a 6 s AVI changed, which turns some MP3 frames into
// 48000 Hz ones and others into mono ones; the resampler made for the first frames read a second channel
// plane that a mono frame does not have. (Seeds 179 and 297 show it with this generator and these
// libraries; other damage may hit the same place.)
TEST(RunMidStreamChange, DamagedAviWhoseMp3FramesChangeIsConverted) {
  TClipSpec spec = ClipSpec(TTestClip::AviMpeg4Mp3);
  spec.FileName = "avi_mpeg4_mp3_6s.avi";
  spec.Seconds = 6;
  const std::string clip = ReadBytes(GenerateClip(spec));
  TScratchFolder folder;
  for (const uint32_t seed : {179u, 297u}) {
    SCOPED_TRACE(seed);
    const std::string name = "damaged" + std::to_string(seed) + ".avi";
    folder.Write(name, Damage(clip, TDamageKind::ManyFlips, seed).Bytes);
    const std::string output = folder.Name(name + ".out.avi");
    TLogCapture::Clear();
    const TRunOutcome outcome =
        Convert({{"i", folder.Name(name)}, {"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}, {"o", output}});
    ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
    EXPECT_TRUE(TLogCapture::Contains("Input Stream #0.1 audio changed to "));
    const TProbedStream audio = ProbeStream(output, AVMEDIA_TYPE_AUDIO);
    EXPECT_EQ(audio.Channels, 2);
    EXPECT_GT(audio.End, 2);
  }
}

}  // namespace
}  // namespace zephrion::test
