// A long file split into segments encoded at once and joined: the plan of the cuts, and whole conversions
// of a generated 40 s H.264/AAC file split into four, decoded picture by picture against the same file
// converted as one task and against the source.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "encoder/FFEncoder.h"
#include "encoder/SegmentPlan.h"
#include "encoder/SegmentedRun.h"
#include "media/FFLoad.h"
#include "media/LibraryHolders.h"
#include "media/UnicodeIO.h"
#include "model/PFTools.h"
#include "tests/encoder/EncoderTestSupport.h"
#include "tests/support/PictureMarks.h"
#include "tests/support/TestMedia.h"
#include "tests/support/WorkerProcesses.h"

namespace zephrion::test {
namespace {

constexpr int64_t kSecond = 1'000'000;

std::vector<int64_t> KeysEvery(int64_t step, int64_t length) {
  std::vector<int64_t> keys;
  for (int64_t t = 0; t < length; t += step) keys.push_back(t);
  return keys;
}

TEST(SegmentPlan, CutsAtKeyFramesIntoLongEnoughSegments) {
  struct TCase {
    const char* Name;
    std::vector<int64_t> Keys;
    int64_t ClipStart, ClipEnd;
    int Count;
    std::vector<int64_t> Starts;   // seconds; empty: no split
    std::vector<int64_t> WarmUps;  // seconds
  };
  const TCase cases[] = {
      {"keys on the parts", KeysEvery(2 * kSecond, 40 * kSecond), 0, 40 * kSecond, 4, {0, 10, 20, 30}, {0, 8, 18, 28}},
      // Every 3 s: 9 would leave the first segment under 10 s, so 12 and 24; a third cut would leave the
      // last one under 10 s.
      {"keys apart", KeysEvery(3 * kSecond, 40 * kSecond), 0, 40 * kSecond, 4, {0, 12, 24}, {0, 9, 21}},
      {"clip range", KeysEvery(2 * kSecond, 60 * kSecond), 5 * kSecond, 35 * kSecond, 3, {5, 16}, {5, 14}},
      {"too short", KeysEvery(2 * kSecond, 19 * kSecond), 0, 19 * kSecond, 2, {}, {}},
      {"one segment asked", KeysEvery(2 * kSecond, 40 * kSecond), 0, 40 * kSecond, 1, {}, {}},
      {"no key frame inside", {0}, 0, 40 * kSecond, 4, {}, {}},
  };
  for (const TCase& c : cases) {
    const std::vector<TSegment> plan = PlanSegments(c.Keys, c.ClipStart, c.ClipEnd, true, c.Count);
    std::vector<int64_t> starts;
    std::vector<int64_t> warmUps;
    int64_t covered = 0;
    for (const TSegment& segment : plan) {
      starts.push_back(segment.Start / kSecond);
      warmUps.push_back(segment.WarmUpStart / kSecond);
      covered += segment.Length;
      EXPECT_GE(segment.Length, kShortestSegmentUs) << c.Name;
    }
    EXPECT_EQ(starts, c.Starts) << c.Name;
    EXPECT_EQ(warmUps, c.WarmUps) << c.Name;
    if (!plan.empty()) {
      EXPECT_EQ(covered, c.ClipEnd - c.ClipStart) << c.Name;
      EXPECT_TRUE(plan.back().Open) << c.Name;
    }
  }
  // One segment for about four threads, none under 10 s.
  EXPECT_EQ(SegmentCountFor(40 * kSecond, 16), 4);
  EXPECT_EQ(SegmentCountFor(40 * kSecond, 15), 4);
  EXPECT_EQ(SegmentCountFor(25 * kSecond, 16), 2);
  EXPECT_EQ(SegmentCountFor(19 * kSecond, 16), 1);
  EXPECT_EQ(SegmentCountFor(60 * kSecond, 4), 1);
}

// 40 s of numbered 320x240 pictures with a key frame every 2 s, and sound.
std::string LongClip() {
  TClipSpec spec;
  spec.FileName = "encoder/h264_aac_40s_keys2s.mp4";
  spec.VideoCodec = "libx264";
  spec.AudioCodec = "aac";
  spec.Seconds = 40.0;
  spec.KeyFrameInterval = 50;
  spec.MarkPictures = true;
  return GenerateClip(spec);
}

// A decoded video: each picture's time, key flag and mark, and the luma of the pictures Keep asks for.
struct TDecodedPicture {
  int64_t Time = 0;  // microseconds
  bool Key = false;
  int Mark = -1;
};
struct TDecodedVideo {
  std::vector<TDecodedPicture> Pictures;
  std::map<int, std::vector<uint8_t>> Luma;  // by picture number (0-based)
  int Width = 0;
  int Height = 0;
  int64_t VideoEnd = 0;  // microseconds, end of the last video packet
  int64_t AudioEnd = 0;  // microseconds, end of the last audio packet (0: none)
  int64_t VideoBytes = 0;
};

TDecodedVideo Decode(const std::string& fileName, const std::function<bool(int)>& keep) {
  TDecodedVideo video;
  AVFormatContext* opened = nullptr;
  if (OpenInputFormat(&opened, fileName, nullptr, nullptr) < 0) return video;
  TFormatInputPtr context(opened);
  if (av::avformat_find_stream_info(context.get(), nullptr) < 0) return video;
  const int stream = av::av_find_best_stream(context.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (stream < 0) return video;
  const AVStream* videoStream = context->streams[stream];
  TCodecContextPtr decoder(av::avcodec_alloc_context3(nullptr));
  av::avcodec_parameters_to_context(decoder.get(), videoStream->codecpar);
  if (av::avcodec_open2(decoder.get(), av::avcodec_find_decoder(decoder->codec_id), nullptr) < 0) return video;
  TPacketPtr packet(av::av_packet_alloc());
  TFramePtr frame(av::av_frame_alloc());
  const auto drain = [&] {
    while (av::avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
      video.Width = frame->width;
      video.Height = frame->height;
      std::vector<uint8_t> luma(static_cast<size_t>(frame->width) * frame->height);
      for (int y = 0; y < frame->height; ++y)
        std::copy_n(frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0], frame->width,
                    luma.begin() + static_cast<ptrdiff_t>(y) * frame->width);
      const int number = static_cast<int>(video.Pictures.size());
      video.Pictures.push_back({av::av_rescale_q(frame->best_effort_timestamp, videoStream->time_base, AV_TIME_BASE_Q),
                                frame->key_frame != 0, ReadPictureMarkInLuma(luma, frame->width, frame->height)});
      if (keep(number)) video.Luma[number] = std::move(luma);
      av::av_frame_unref(frame.get());
    }
  };
  while (av::av_read_frame(context.get(), packet.get()) >= 0) {
    const AVStream* from = context->streams[packet->stream_index];
    const int64_t end = packet->pts == AV_NOPTS_VALUE
                            ? 0
                            : av::av_rescale_q(packet->pts + packet->duration, from->time_base, AV_TIME_BASE_Q);
    if (packet->stream_index == stream) {
      video.VideoEnd = std::max(video.VideoEnd, end);
      video.VideoBytes += packet->size;
      av::avcodec_send_packet(decoder.get(), packet.get());
      drain();
    } else if (from->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      video.AudioEnd = std::max(video.AudioEnd, end);
    }
    av::av_packet_unref(packet.get());
  }
  av::avcodec_send_packet(decoder.get(), nullptr);
  drain();
  return video;
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
  const double mse = sum / static_cast<double>(a.size());
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The mean PSNR of Output's pictures against the Source's pictures of the same numbers.
double MeanPsnr(const TDecodedVideo& output, const TDecodedVideo& source) {
  double sum = 0;
  int count = 0;
  for (const auto& [number, luma] : output.Luma) {
    const auto original = source.Luma.find(number);
    if (original == source.Luma.end()) continue;
    sum += Psnr(luma, original->second);
    ++count;
  }
  return count > 0 ? sum / count : 0;
}

class SegmentSplit : public ::testing::Test {
 protected:
  TScratchFolder Scratch;

  struct TRun {
    std::string Output;
    TTerminateInfo Outcome;
    std::vector<TSegment> Segments;
  };

  // Converts the long clip to H.264 + AAC in MP4 at 400 kbit/s; Fill changes the records.
  TRun Convert(const std::string& name, bool split,
               const std::function<void(TInputOptions&, TOutputOptions&)>& fill = {},
               const std::function<void(TFFEncoder&)>& whileRunning = {},
               const std::optional<TWarterMarkEft>& watermark = std::nullopt) {
    TFFEncoder encoder;
    TEventRecorder events(encoder);
    // Sixteen threads make four segments of a 40 s file on any machine.
    encoder.SetThreadsPerTask(16);
    encoder.SetSplitLongFiles(split);
    TInputOptions input;
    TPFTools::ResetInputOptions(input);
    TOutputOptions output;
    TPFTools::ResetOutputOptions(output);
    output.VideoCodec = "libx264";
    output.VideoPreset = "libx264-default";
    output.VideoBitrate = 400'000;
    output.AudioCodec = "aac";
    output.AudioBitrate = 96'000;
    output.AudioSampleRate = 44100;
    output.AudioChannels = 2;
    if (fill) fill(input, output);
    TRun run;
    run.Output = Scratch.Name(name);
    const int task = encoder.AddTask(LongClip(), &input);
    EXPECT_GE(task, 0) << encoder.LastErrMsg();
    EXPECT_TRUE(encoder.SetOutputFile(task, run.Output, &output)) << encoder.LastErrMsg();
    if (watermark) encoder.SetWatermark(task, *watermark);
    encoder.StartTask(1);
    if (whileRunning) whileRunning(encoder);
    EXPECT_TRUE(WaitUntil([&] { return events.BatchEnded(); }));
    run.Segments = encoder.Task(task).Segments;
    const auto ended = events.Terminations();
    if (!ended.empty()) run.Outcome = ended.front().Info;
    encoder.ClearTasks();
    return run;
  }

  // Nothing of the segments is left in the output folder.
  void ExpectNoSegmentsLeft() {
    for (const auto& entry : std::filesystem::directory_iterator(Scratch.Path()))
      EXPECT_EQ(entry.path().filename().string().find(".zephrion-segments"), std::string::npos) << entry.path();
  }
};

// Every picture once, in order, at its time; a key frame at each join; the quality of one task at the
// joins and over the file; the bitrate asked for; the sound ending with the pictures.
TEST_F(SegmentSplit, FourSegmentsJoinIntoOneStreamLikeOneTask) {
  const TRun split = Convert("split.mp4", true);
  const TRun whole = Convert("whole.mp4", false);
  ASSERT_TRUE(split.Outcome.Finished) << split.Outcome.ExceptionMsg;
  ASSERT_TRUE(whole.Outcome.Finished) << whole.Outcome.ExceptionMsg;
  ASSERT_EQ(split.Segments.size(), 4u);
  EXPECT_TRUE(whole.Segments.empty());
  ExpectNoSegmentsLeft();

  std::vector<int> joins;
  for (size_t i = 1; i < split.Segments.size(); ++i)
    joins.push_back(static_cast<int>(split.Segments[i].Start / 40'000));
  EXPECT_EQ(joins, (std::vector<int>{250, 500, 750}));
  // The pictures each side of every join, and every tenth picture for the whole file.
  const auto nearJoin = [&joins](int number) {
    for (const int join : joins)
      if (std::abs(number - join) <= 12) return true;
    return number % 10 == 0;
  };
  const TDecodedVideo source = Decode(LongClip(), nearJoin);
  const TDecodedVideo joined = Decode(split.Output, nearJoin);
  const TDecodedVideo one = Decode(whole.Output, nearJoin);
  ASSERT_EQ(source.Pictures.size(), 1000u);
  ASSERT_EQ(joined.Pictures.size(), one.Pictures.size());
  ASSERT_EQ(joined.Pictures.size(), 1000u);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(joined.Pictures[i].Mark, i % kPictureMarkLimit) << "picture " << i;
    ASSERT_NEAR(joined.Pictures[i].Time, i * 40'000, 1000) << "picture " << i;
  }
  for (const int join : joins) EXPECT_TRUE(joined.Pictures[join].Key) << "join at " << join;

  for (const int join : joins) {
    TDecodedVideo joinedHere = joined;
    TDecodedVideo oneHere = one;
    std::erase_if(joinedHere.Luma, [join](const auto& entry) { return std::abs(entry.first - join) > 12; });
    std::erase_if(oneHere.Luma, [join](const auto& entry) { return std::abs(entry.first - join) > 12; });
    const double splitPsnr = MeanPsnr(joinedHere, source);
    const double onePsnr = MeanPsnr(oneHere, source);
    // The key picture each join adds costs its neighbours some bits: about 1 dB of this clip's 52 dB at
    // 400 kbit/s. A join that breaks the stream (pictures referring across it, a rate control far off)
    // costs several dB.
    EXPECT_GT(splitPsnr, onePsnr - 1.5) << "join at " << join << ": " << splitPsnr << " dB against " << onePsnr;
  }
  TDecodedVideo joinedTenths = joined;
  TDecodedVideo oneTenths = one;
  std::erase_if(joinedTenths.Luma, [](const auto& entry) { return entry.first % 10 != 0; });
  std::erase_if(oneTenths.Luma, [](const auto& entry) { return entry.first % 10 != 0; });
  EXPECT_GT(MeanPsnr(joinedTenths, source), MeanPsnr(oneTenths, source) - 0.5) << "over the file";

  const double seconds = static_cast<double>(joined.VideoEnd) / kSecond;
  const double bitrate = static_cast<double>(joined.VideoBytes) * 8 / seconds;
  EXPECT_NEAR(bitrate, 400'000, 20'000) << "one task: " << static_cast<double>(one.VideoBytes) * 8 / seconds;
  EXPECT_NEAR(joined.AudioEnd, joined.VideoEnd, 40'000);
  EXPECT_NEAR(joined.AudioEnd, one.AudioEnd, 40'000);
}

// Light luma pixels in the box the watermark's text takes at (Left %, Top %) of the picture.
int BrightInTextBox(const std::vector<uint8_t>& luma, int width, int height, int left, int top) {
  int bright = 0;
  const int x0 = width * left / 100;
  const int y0 = height * top / 100;
  for (int y = y0; y < std::min(height, y0 + 26); ++y)
    for (int x = x0; x < std::min(width, x0 + 108); ++x)
      if (luma[static_cast<size_t>(y) * width + x] > 200) ++bright;
  return bright;
}

// The clip range and the crop apply to the split file as to one task, and so does the watermark: it is
// on the first picture of every later segment, as on every picture after the file's first.
TEST_F(SegmentSplit, ClipRangeCropAndWatermarkAsForOneTask) {
  constexpr int kLeft = 10;
  constexpr int kTop = 60;  // below the picture numbers in the top quarter
  const auto clipAndCrop = [](TInputOptions& input, TOutputOptions& output) {
    input.StartTime = 5 * kSecond;
    output.RecordingTime = 28 * kSecond;
    // The bottom only: the picture numbers sit in the top quarter.
    output.CropBottom = 48;
    output.FrameSize = "320x192";
    output.VideoOutputHook = true;
  };
  TWarterMarkEft mark;
  mark.Enabled = true;
  mark.Text = "WWWWWW";
  mark.Left = kLeft;
  mark.Top = kTop;
  const TRun split = Convert("clip_split.mp4", true, clipAndCrop, {}, mark);
  const TRun whole = Convert("clip_whole.mp4", false, clipAndCrop, {}, mark);
  ASSERT_TRUE(split.Outcome.Finished) << split.Outcome.ExceptionMsg;
  ASSERT_TRUE(whole.Outcome.Finished) << whole.Outcome.ExceptionMsg;
  ASSERT_GE(split.Segments.size(), 2u);
  EXPECT_EQ(split.Segments.front().Start, 5 * kSecond);
  const int join = static_cast<int>((split.Segments[1].Start - 5 * kSecond) / 40'000);
  const auto firstAndJoin = [join](int number) { return number == 0 || number == join; };
  const TDecodedVideo joined = Decode(split.Output, firstAndJoin);
  const TDecodedVideo one = Decode(whole.Output, firstAndJoin);
  const TDecodedVideo source = Decode(LongClip(), [join](int number) { return number == 125 + join; });
  EXPECT_EQ(joined.Width, 320);
  EXPECT_EQ(joined.Height, 192);
  ASSERT_EQ(joined.Pictures.size(), one.Pictures.size());
  ASSERT_EQ(joined.Pictures.size(), 700u);
  for (size_t i = 0; i < joined.Pictures.size(); ++i) {
    ASSERT_EQ(joined.Pictures[i].Mark, one.Pictures[i].Mark) << "picture " << i;
    ASSERT_NEAR(joined.Pictures[i].Time, one.Pictures[i].Time, 1000) << "picture " << i;
  }
  EXPECT_EQ(joined.Pictures.front().Mark, 125);
  EXPECT_TRUE(joined.Pictures[join].Key);
  EXPECT_NEAR(joined.AudioEnd, one.AudioEnd, 40'000);

  // The source's picture (cut the same way: its top rows are the output's) has no text.
  const int plain = BrightInTextBox(source.Luma.at(125 + join), 320, 192, kLeft, kTop);
  EXPECT_GT(BrightInTextBox(one.Luma.at(join), 320, 192, kLeft, kTop), plain + 100);
  EXPECT_GT(BrightInTextBox(joined.Luma.at(join), 320, 192, kLeft, kTop), plain + 100) << "at the join";
  EXPECT_NEAR(BrightInTextBox(joined.Luma.at(0), 320, 192, kLeft, kTop),
              BrightInTextBox(one.Luma.at(0), 320, 192, kLeft, kTop), 30)
      << "the first picture as one task has it";
}

// One segment's worker killed: the item fails with the worker's end, and neither the output nor any
// segment file is left. A stop: the item stops with the pictures up to the stop, and no segment file is
// left.
TEST_F(SegmentSplit, AKilledSegmentFailsTheItemAndAStopKeepsThePicturesBeforeIt) {
  const auto segmentFolder = [](TFFEncoder& encoder) {
    std::string folder;
    WaitUntil([&] {
      auto* run = dynamic_cast<TSegmentedRun*>(encoder.Task(0).Worker());
      folder = run != nullptr ? run->SegmentFolder() : std::string();
      return !folder.empty();
    });
    return folder;
  };
  const TRun killed = Convert("killed.mp4", true, {}, [&](TFFEncoder& encoder) {
    const std::string folder = segmentFolder(encoder);
    const pid_t worker = WaitForWorkerReading(::getpid(), folder + "/segment-2.mp4");
    ASSERT_GT(worker, 0);
    ::kill(worker, SIGKILL);
  });
  EXPECT_FALSE(killed.Outcome.Finished);
  EXPECT_TRUE(killed.Outcome.Exception);
  EXPECT_NE(killed.Outcome.ExceptionMsg.find("The conversion stopped unexpectedly (signal 9"), std::string::npos)
      << killed.Outcome.ExceptionMsg;
  EXPECT_FALSE(std::filesystem::exists(killed.Output));
  ExpectNoSegmentsLeft();

  const TRun stopped = Convert("stopped.mp4", true, {}, [&](TFFEncoder& encoder) {
    const std::string folder = segmentFolder(encoder);
    ASSERT_GT(WaitForWorkerReading(::getpid(), folder + "/segment-1.mp4"), 0);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    encoder.StopTasks(true);
  });
  EXPECT_FALSE(stopped.Outcome.Finished);
  EXPECT_FALSE(stopped.Outcome.Exception) << stopped.Outcome.ExceptionMsg;
  ExpectNoSegmentsLeft();
  if (std::filesystem::exists(stopped.Output)) {
    const TDecodedVideo kept = Decode(stopped.Output, [](int) { return false; });
    ASSERT_FALSE(kept.Pictures.empty());
    EXPECT_LT(kept.Pictures.size(), 1000u);
    for (size_t i = 0; i < kept.Pictures.size(); ++i)
      ASSERT_EQ(kept.Pictures[i].Mark, static_cast<int>(i) % kPictureMarkLimit);
    EXPECT_LE(kept.AudioEnd, kept.VideoEnd + 40'000);
  }
}

}  // namespace
}  // namespace zephrion::test
