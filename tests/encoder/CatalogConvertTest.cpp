// Every profile of the shipped catalogue, with its default choices, converts a 3-second 1280x720
// H.264/AAC MP4 through the encoder component, prepared the way the file list prepares its items.
// Under ThreadSanitizer, which intercepts every allocation and lock of the codec libraries too, the 2160p
// HEVC profile alone took over ten minutes on that clip on a loaded machine: there every profile converts a
// 1-second 640x360 one (a third of the pictures to encode at the profiles' own sizes), and the profiles
// made for pictures above 1080p are left to the other builds: a single 2160p VP9 picture there outlasted
// the worker's silence limit. They run the same code of ours as the others; only the encoder's work grows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "decode/FFDecoder.h"
#include "encoder/FFEncoder.h"
#include "media/Processors.h"
#include "model/ItemProbe.h"
#include "model/JobBuilder.h"
#include "model/PFTools.h"
#include "model/PfDataAdapter.h"
#include "tests/encoder/EncoderTestSupport.h"
#include "tests/support/TestMedia.h"

namespace zephrion::test {
namespace {

#if defined(__SANITIZE_THREAD__)
constexpr double kClipSeconds = 1.0;
constexpr int kClipWidth = 640;
constexpr int kClipHeight = 360;
constexpr int64_t kMostPixels = 1920 * 1080;
#else
constexpr double kClipSeconds = 3.0;
constexpr int kClipWidth = 1280;
constexpr int kClipHeight = 720;
constexpr int64_t kMostPixels = INT64_MAX;
#endif

// Whether the profile's picture size (WxH, "ignore_me" for the source's) is converted in this build.
bool SizeConverted(const std::string& frameSize) {
  int width = 0;
  int height = 0;
  if (std::sscanf(frameSize.c_str(), "%dx%d", &width, &height) != 2) return true;
  return static_cast<int64_t>(width) * height <= kMostPixels;
}

std::string CatalogClip() {
  TClipSpec spec;
  spec.FileName = "encoder/h264_aac_" + std::to_string(kClipHeight) + "p_" +
                  std::to_string(static_cast<int>(kClipSeconds)) + "s.mp4";
  spec.VideoCodec = "libx264";
  spec.AudioCodec = "aac";
  spec.Width = kClipWidth;
  spec.Height = kClipHeight;
  spec.Seconds = kClipSeconds;
  return GenerateClip(spec);
}

// The name of the codec an encoder writes ("libx264" writes "h264").
std::string CodecWritten(const std::string& encoderName) {
  const AVCodec* encoder = av::avcodec_find_encoder_by_name(encoderName.c_str());
  return encoder != nullptr ? av::avcodec_get_name(encoder->id) : "(no encoder " + encoderName + ")";
}

// The first name the demuxer gives for files of the muxer the output asked for.
std::string DemuxerOf(const TOutputOptions& options) {
  static const char* const kTargets[] = {"vcd", "svcd", "dvd"};
  std::string muxer;
  if (options.Target >= 1 && options.Target <= 3) {
    muxer = kTargets[options.Target - 1];
  } else {
    const AVOutputFormat* format = av::av_guess_format(nullptr, ("x" + options.FileExt).c_str(), nullptr);
    muxer = format != nullptr ? format->name : "(no muxer for " + options.FileExt + ")";
  }
  struct TAlias {
    const char* Muxer;
    const char* Demuxer;
  };
  static const TAlias kAliases[] = {{"mp4", "mov"},   {"ipod", "mov"},      {"3gp", "mov"},          {"vcd", "mpeg"},
                                    {"svcd", "mpeg"}, {"dvd", "mpeg"},      {"vob", "mpeg"},         {"opus", "ogg"},
                                    {"mp2", "mp3"},   {"webm", "matroska"}, {"matroska", "matroska"}};
  for (const TAlias& alias : kAliases)
    if (muxer == alias.Muxer) return alias.Demuxer;
  return muxer;
}

struct TProfileJob {
  TProfile* Profile = nullptr;
  TOutputOptions Output;
  std::string FrameSize;  // the item's, "ignore_me" for the source's
  int TaskIndex = -1;
  std::string SetupError;
  bool Left = false;  // its size is not converted in this build
};

TEST(CatalogConvert, EveryProfileConvertsWithItsDefaultChoices) {
  const std::string clip = CatalogClip();
  TPfDataAdapter adapter(std::string(ZEPHRION_SOURCE_DIR) + "/");
  ASSERT_EQ(adapter.LoadError(), "");
  TScratchFolder scratch;
  TFFEncoder encoder;
  std::vector<TProfileJob> jobs;
  for (const auto& catalog : adapter.General().Catalogs())
    for (const auto& profile : catalog->Profiles) jobs.emplace_back().Profile = profile.get();
  ASSERT_FALSE(jobs.empty());

  TFFDecoder decoder;
  ASSERT_TRUE(decoder.LoadFile(clip)) << decoder.LastErrorMessage();
  TFileStreamInfo source;
  decoder.GetFileStreamInfo(source);
  for (TProfileJob& job : jobs) {
    TMediaInfo item;
    ReadProbeResult(item, decoder.GetFileName(), decoder.GetFileInfoText(), source.Duration);
    ApplyProfile(item, job.Profile);
    EstimateOutputSize(item, source.Duration);
    const TInputOptions input = BuildInputOptions(item, {decoder.GetFileName(), decoder.ForcedFormatName(), -1});
    job.Output = BuildOutputOptions(item, scratch.Path());
    job.FrameSize = item.FrameSize;
    job.Left = !SizeConverted(job.FrameSize);
    if (job.Left) continue;
    job.TaskIndex = encoder.AddTask(input.FileName, &input);
    if (job.TaskIndex < 0) {
      job.SetupError = "AddTask: " + encoder.LastErrMsg();
    } else if (!encoder.SetOutputFile(job.TaskIndex, job.Output.FileName, &job.Output)) {
      job.SetupError = "SetOutputFile: " + encoder.LastErrMsg();
      encoder.RemoveTask(job.TaskIndex);
      for (TProfileJob& later : jobs)
        if (later.TaskIndex > job.TaskIndex) --later.TaskIndex;
      job.TaskIndex = -1;
    }
  }

  TEventRecorder events(encoder);
  // No more tasks at once than processors: on two of them, eight HEVC and VP9 tasks sharing the time left
  // single pictures taking longer than the worker's silence limit.
  encoder.StartTask(std::min(8, AvailableHardwareThreads()));
  ASSERT_TRUE(WaitUntil([&] { return events.BatchEnded(); }, std::chrono::minutes(20)));
  std::vector<TTerminateInfo> ended(jobs.size());
  for (const TTerminateRecord& record : events.Terminations())
    if (record.Info.TaskIndex >= 0) ended.at(record.Info.TaskIndex) = record.Info;

  size_t checked = 0;
  size_t left = 0;
  for (const TProfileJob& job : jobs) {
    if (job.Left) {
      ++left;
      continue;
    }
    const TProfile& profile = *job.Profile;
    SCOPED_TRACE("profile " + profile.UniqueId);
    ASSERT_EQ(job.SetupError, "");
    const TTerminateInfo& end = ended.at(job.TaskIndex);
    EXPECT_TRUE(end.Finished) << end.ExceptionMsg;
    if (!end.Finished) continue;
    const TOutputFacts facts = ReadOutput(job.Output.FileName);
    ASSERT_TRUE(facts.Opened) << job.Output.FileName;
    ++checked;
    EXPECT_EQ(facts.FormatName.substr(0, facts.FormatName.find(',')), DemuxerOf(job.Output));
    EXPECT_NEAR(facts.Duration / 1e6, kClipSeconds, 0.2);
    const TAudioCodc* audio = nullptr;
    for (const auto& choice : profile.AudioChoices)
      if (choice->Name == profile.DefaultAudio) audio = choice.get();
    ASSERT_NE(audio, nullptr) << "no default audio choice";
    EXPECT_EQ(facts.AudioCodec, CodecWritten(audio->Codec));
    if (profile.VideoChoices.empty()) {
      EXPECT_EQ(facts.VideoCodec, "");
      continue;
    }
    const TVideoCodc* video = nullptr;
    for (const auto& choice : profile.VideoChoices)
      if (choice->Name == profile.DefaultVideo) video = choice.get();
    ASSERT_NE(video, nullptr) << "no default video choice";
    EXPECT_EQ(facts.VideoCodec, CodecWritten(video->Codec));
    // The frame the item asked for, whatever the zoom choice did inside it.
    const std::string size =
        job.FrameSize == "ignore_me" ? std::to_string(kClipWidth) + "x" + std::to_string(kClipHeight) : job.FrameSize;
    EXPECT_EQ(std::to_string(facts.Width) + "x" + std::to_string(facts.Height), size);
  }
  EXPECT_EQ(checked + left, jobs.size());
  EXPECT_LT(left, jobs.size() / 4) << "most profiles are converted in every build";
}

}  // namespace
}  // namespace zephrion::test
