// Streams that change in the middle, as damaged and edited files do: audio whose rate and channels change
// gets converters made for the new frames, and pictures whose size changes reach an output that keeps the
// input's size scaled to it.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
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

// 320x240 pictures, 480x360 ones from 1 s to 2 s, then 320x240 again: an output that keeps the input's size
// gets every picture at its size, the larger ones scaled down, through the engine (with and without a filter
// graph, and cropped, where the bands follow the size) and through a batch conversion of the command line.
TEST(RunMidStreamChange, PicturesThatChangeSizeAreScaledToTheOutputsSize) {
  const std::string source = TestMediaPath(TTestClip::TsSizeChange);
  const TProbedFile original = ProbeFile(source, true);
  const TProbedStream* sourceVideo = original.Find(AVMEDIA_TYPE_VIDEO);
  ASSERT_NE(sourceVideo, nullptr);
  ASSERT_EQ(sourceVideo->Frames, 75);
  TScratchFolder folder;
  struct TOutput {
    std::string Name;
    std::vector<TArg> Options;  // empty: the batch conversion
    int Height = 240;
    std::string File = {};
  };
  std::vector<TOutput> outputs = {
      {"scaled.avi", {{"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}}},
      {"filtered.avi", {{"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}, {"vf", "null"}}},
      // 160 of 240 lines cropped, 240 of 360: the small pictures after the large ones are cropped with their
      // own band again.
      {"cropped.avi", {{"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}, {"croptop", "160"}}, 80},
      {"cropped-filtered.avi", {{"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}, {"croptop", "160"}, {"vf", "null"}}, 80},
      {"batch", {}},
  };
  for (TOutput& output : outputs) {
    SCOPED_TRACE(output.Name);
    if (output.Options.empty()) {
      const std::string outDir = folder.Name(output.Name);
      const TSweepRun batch =
          RunLimited({ZEPHRION_CLI_PATH, "convert", "--profile", "mp4_h264", "--out", outDir, source},
                     folder.Name("convert.err"), std::chrono::seconds(300));
      ASSERT_EQ(batch.Outcome, TSweepOutcome::Success) << batch.Errors << batch.Output;
      EXPECT_EQ(batch.Output.find("damaged"), std::string::npos) << batch.Output;
      for (const auto& entry : std::filesystem::directory_iterator(outDir)) output.File = entry.path().string();
      ASSERT_FALSE(output.File.empty());
      continue;
    }
    std::vector<TArg> args = {{"i", source}};
    args.insert(args.end(), output.Options.begin(), output.Options.end());
    output.File = folder.Name(output.Name);
    args.push_back({"o", output.File});
    TLogCapture::Clear();
    const TRunOutcome outcome = Convert(args);
    ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
    EXPECT_TRUE(TLogCapture::Contains("Input Stream #0.0 frame size changed to 480x360, yuv420p"));
    int scaling = 0;
    const std::string said = "are scaled to 320x" + std::to_string(output.Height) + ", the size of the output";
    for (const std::string& line : TLogCapture::Lines())
      if (line.find(said) != std::string::npos) ++scaling;
    EXPECT_EQ(scaling, 1);
  }

  for (const TOutput& output : outputs) {
    SCOPED_TRACE(output.Name);
    const TProbedFile probed = ProbeFile(output.File, true);
    const TProbedStream* video = probed.Find(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->Width, 320);
    EXPECT_EQ(video->Height, output.Height);
    EXPECT_EQ(video->Frames, 75);
    EXPECT_EQ(video->DecodeErrors, 0);
    EXPECT_NEAR(video->End - video->Start, 3, 0.05);
    const TProbedStream* audio = probed.Find(AVMEDIA_TYPE_AUDIO);
    ASSERT_NE(audio, nullptr);
    EXPECT_NEAR(audio->End - audio->Start, 3, 0.1);
    // The scaled pictures show what the large ones showed.
    if (output.Height != 240) continue;
    ASSERT_EQ(video->Units.size(), sourceVideo->Units.size());
    for (size_t i = 25; i < 50; ++i)
      EXPECT_LT(GreyDistance(video->Units[i].Grey, sourceVideo->Units[i].Grey), 8) << "picture " << i;
  }
}

// The damage that first showed it: 1 % of the bytes of a 6 s AVI changed, which turns some MP3 frames into
// 48000 Hz ones and others into mono ones; the resampler made for the first frames read a second channel
// plane that a mono frame does not have. Which seeds do that depends on the generator's bytes, so the test
// takes the first damaged copies whose sound changes on the way (a readable copy that crashed the process
// or failed the file would end the test).
TEST(RunMidStreamChange, DamagedAviWhoseMp3FramesChangeIsConverted) {
  TClipSpec spec = ClipSpec(TTestClip::AviMpeg4Mp3);
  spec.FileName = "avi_mpeg4_mp3_6s.avi";
  spec.Seconds = 6;
  const std::string clip = ReadBytes(GenerateClip(spec));
  TScratchFolder folder;
  int changed = 0;
  for (uint32_t seed = 1; seed <= 600 && changed < 2; ++seed) {
    SCOPED_TRACE(seed);
    const std::string name = "damaged" + std::to_string(seed) + ".avi";
    folder.Write(name, Damage(clip, TDamageKind::ManyFlips, seed).Bytes);
    TPreparedJob probe;
    if (!probe.OpenInputFile(folder.Name(name))) continue;  // damage in the header: nothing to convert
    // The sound alone first (quick): does it change on the way? (At most the clip's length: damaged times
    // can ask for hours of silence.)
    TLogCapture::Clear();
    Convert({{"i", folder.Name(name)},
             {"vn", ""},
             {"t", "6"},
             {"acodec", "libmp3lame"},
             {"o", folder.Name(name + ".mp3")}});
    if (!TLogCapture::Contains("Input Stream #0.1 audio changed to ")) continue;
    const std::string output = folder.Name(name + ".out.avi");
    const TRunOutcome outcome =
        Convert({{"i", folder.Name(name)}, {"t", "6"}, {"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}, {"o", output}});
    ++changed;
    ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
    const TProbedStream audio = ProbeStream(output, AVMEDIA_TYPE_AUDIO);
    EXPECT_EQ(audio.Channels, 2);
    EXPECT_GT(audio.End, 0);  // how much sound is left depends on where the damage fell
  }
  EXPECT_EQ(changed, 2) << "no damaged copy changed its sound";
}

}  // namespace
}  // namespace zephrion::test
