// What the batch suites share: small profiles, generated clips, probing, an event log and reading outputs back.
#include "tests/batch/BatchTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "tests/support/TestMedia.h"

namespace zephrion::test {

// Takes a batch test from its input to its checked output: a generated clip is probed into an
// item, a small profile says how to convert it, the log records what the service reports, and the
// written file is decoded again to be compared. The readers report a file that does not open
// through their empty results instead of failing the test, so callers check for that themselves.
// The audio profile is derived from the AVI one, so a change to the sound settings reaches both.
std::unique_ptr<TProfile> SmallAviProfile() {
  auto profile = std::make_unique<TProfile>();
  profile->UniqueId = "small_avi";
  profile->Name = "AVI";
  profile->FullName = "AVI (MPEG-4)";
  profile->DefaultExt = "avi";
  auto video = std::make_unique<TVideoCodc>();
  video->Name = "MPEG-4";
  video->Codec = "mpeg4";
  video->FrameSize.Current = "320x240";
  video->Bitrate.Current = "1500K";
  video->Aspect.Current = "ignore_me";
  video->FrameRate.Current = "ignore_me";
  video->Zoom.Current = "stretch";
  video->Bitrate.SetLists("500K,1000K,1500K");
  profile->VideoChoices.push_back(std::move(video));
  auto audio = std::make_unique<TAudioCodc>();
  audio->Name = "MP2";
  audio->Codec = "mp2";
  audio->Bitrate.Current = "128K";
  audio->SampleRate.Current = "44100";
  audio->Channels.Current = "2";
  audio->Bitrate.SetLists("64K,128K,192K");
  profile->AudioChoices.push_back(std::move(audio));
  profile->DefaultVideo = "MPEG-4";
  profile->DefaultAudio = "MP2";
  return profile;
}

// Both the video choices and the default's name are cleared, so the profile names no default that
// it does not hold.
std::unique_ptr<TProfile> AudioProfile() {
  auto profile = SmallAviProfile();
  profile->UniqueId = "mp2_audio";
  profile->Name = "MP2";
  profile->FullName = "MP2 audio";
  profile->DefaultExt = "mp2";
  profile->VideoChoices.clear();
  profile->DefaultVideo.clear();
  return profile;
}

std::string MakeClip(const std::string& name, int width, int height, double seconds, const std::string& videoCodec,
                     const std::string& audioCodec, const std::string& pattern, int frameRate) {
  TClipSpec spec;
  spec.FileName = "batch/" + name;
  spec.VideoCodec = videoCodec;
  spec.AudioCodec = audioCodec;
  spec.Width = width;
  spec.Height = height;
  spec.Seconds = seconds;
  spec.VideoPattern = pattern;
  spec.FrameRateNum = frameRate;
  // An empty video codec means a clip of sound alone, which gets no video bit rate.
  spec.VideoBitRate = videoCodec.empty() ? 0 : 2'000'000;
  return GenerateClip(spec);
}

std::unique_ptr<TBatchItem> ProbeAccepted(const std::string& path, bool anyDecodable) {
  TProbeOptions options;
  options.AnyDecodable = anyDecodable;
  TProbeResult result = ProbeFile(path, options);
  // EXPECT lets the function go on after a refusal, so the caller still receives whatever item the
  // result holds and tests it for null before use.
  EXPECT_EQ(result.Status, TProbeStatus::Accepted) << path << ": " << result.Message();
  return std::move(result.Item);
}

// The callbacks keep this log's address: it must stay in place for as long as the service may
// report to it.
TEventLog::TEventLog(TBatchService& service) {
  TBatchEvents events;
  events.OnItem = [this](const TItemEvent& event) {
    ItemEvents.push_back(event);
    // OnItem is looked up at each event, so a test can set it after construction; the event is
    // already recorded when it runs.
    if (OnItem) OnItem(event);
  };
  events.OnBatchEnded = [this](const TBatchSummary& summary) { Summaries.push_back(summary); };
  events.OnLog = [this](const TBatchText& line) { LogLines.push_back(BatchTextString(line)); };
  service.SetEvents(events);
}

std::vector<TItemState> TEventLog::StatesOf(int position) const {
  std::vector<TItemState> states;
  // Progress reports vary in number with timing; without them a test can compare the exact list of
  // states.
  for (const TItemEvent& event : ItemEvents)
    if (event.Position == position && event.State != TItemState::Progress) states.push_back(event.State);
  return states;
}

TOutputFacts ReadOutput(const std::string& fileName) {
  TOutputFacts facts;
  TFFDecoder decoder;
  if (!decoder.LoadFile(fileName)) return facts;
  facts.Opened = true;
  const AVFormatContext* context = decoder.FormatContext();
  facts.FormatName = context->iformat->name;
  // Microseconds, so a clip of one second reads about 1'000'000; -1 stands for an unknown
  // duration.
  facts.Duration = context->duration == AV_NOPTS_VALUE ? -1 : context->duration;
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    const AVStream* stream = context->streams[i];
    const AVCodecParameters* parameters = stream->codecpar;
    const char* name = av::avcodec_get_name(parameters->codec_id);
    // The still empty codec name makes the first stream of each kind count and later ones be
    // passed over.
    if (parameters->codec_type == AVMEDIA_TYPE_VIDEO && facts.VideoCodec.empty()) {
      facts.VideoCodec = name;
      facts.Width = parameters->width;
      facts.Height = parameters->height;
      // The stream's own ratio goes first; a numerator of 0 means it is not set, and the codec
      // parameters' ratio is taken.
      const AVRational sar =
          stream->sample_aspect_ratio.num != 0 ? stream->sample_aspect_ratio : parameters->sample_aspect_ratio;
      facts.SarNum = sar.num;
      facts.SarDen = sar.den;
      if (stream->avg_frame_rate.den != 0) facts.FrameRate = av_q2d(stream->avg_frame_rate);
    } else if (parameters->codec_type == AVMEDIA_TYPE_AUDIO && facts.AudioCodec.empty()) {
      facts.AudioCodec = name;
    }
  }
  return facts;
}

Bitmap ReadPicture(const std::string& fileName, int index) {
  Bitmap picture;
  TFFDecoder decoder;
  if (!decoder.LoadFile(fileName)) return picture;
  // Index 0 decodes nothing further and copies what loading left; index 3 decodes three times
  // first. A file that ends earlier gives an empty picture.
  for (int i = 0; i < index; ++i)
    if (!decoder.Decode(-1)) return picture;
  decoder.CopyToBitmap(picture);
  return picture;
}

char ColourAt(const Bitmap& picture, int x, int y) {
  // Three bytes a pixel, so x = 10 starts at byte 30; x and y must lie inside the picture, as
  // nothing here checks them.
  const uint8_t* pixel = picture.ScanLine(y) + x * 3;
  const int blue = pixel[0], green = pixel[1], red = pixel[2];
  if (red > 180 && green > 180 && blue > 180) return 'W';
  if (red < 40 && green < 40 && blue < 40) return 'K';
  const int lead = std::max({red, green, blue});
  // The leading channel must be more than twice each other one: red 200 with 90 and 80 is 'R',
  // with 100 and 80 it is '?'.
  const auto others = [&](int a, int b) { return a * 2 < lead && b * 2 < lead; };
  if (lead == red && others(green, blue)) return 'R';
  if (lead == green && others(red, blue)) return 'G';
  if (lead == blue && others(red, green)) return 'B';
  return '?';
}

}  // namespace zephrion::test
