// Real-world timelines (TimelineClips.h) through the batch service and the shipped catalogue, each output
// decoded picture by picture: every picture of the part the source shows is there, in order and at its
// own time; the sound ends with the pictures; and a clip starts with the picture on screen at its start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "media/FFLoad.h"
#include "media/LibraryHolders.h"
#include "media/UnicodeIO.h"
#include "model/PfDataAdapter.h"
#include "tests/batch/BatchTestSupport.h"
#include "tests/engine/MediaProbe.h"
#include "tests/support/PictureMarks.h"
#include "tests/support/TimelineClips.h"

namespace zephrion::test {
namespace {

// One profile for each container the catalogue writes, and every AVI profile (their encoders differ).
const std::vector<std::string> kEveryContainer = {
    "mp4_h264", "3gp", "ipod",    "mov_h264", "mkv_h264", "web_webm", "avi_divx", "avi_xvid", "avi_mpeg4",
    "tv_usb",   "flv", "ts_h264", "wmv",      "mpeg1",    "vcd",      "svcd",     "dvd",      "mp3",
    "wav",      "ac3", "flac",    "m4a",      "mp2",      "ogg",      "opus",     "wma"};

// The containers each timeline is converted to: all of them for the gap (their ways of storing a gap
// differ), else those the timeline's faults showed in and one of each other kind of timing (constant
// rate with times, variable rate, sound without times).
std::vector<std::string> ContainersFor(TTimelineClip clip) {
  switch (clip) {
    case TTimelineClip::CaptureGap:
      return kEveryContainer;
    case TTimelineClip::NegativeStart:
      return {"mp4_h264", "web_webm", "avi_divx", "mkv_h264", "mp3"};
    case TTimelineClip::StoredRate:
      return {"avi_divx", "avi_mpeg4", "tv_usb", "avi_xvid", "mp4_h264", "mkv_h264"};
    case TTimelineClip::ProgramStream:
      return {"mp4_h264", "mkv_h264", "avi_divx", "dvd"};
    case TTimelineClip::EditList:
    case TTimelineClip::IrregularRate:
      return {"mp4_h264", "mkv_h264", "avi_divx", "wmv"};
  }
  return {};
}

// A picture of a decoded file: the source picture it shows and when.
struct TShownPicture {
  int Mark = -1;
  double Time = 0;
};

struct TDecodedTimeline {
  std::string Format;  // the demuxer's name
  std::vector<TShownPicture> Pictures;
  double PictureDuration = 0;  // of the video stream's rate
  double VideoEnd = 0;
  double AudioEnd = 0;
  bool HasAudio = false;
};

TDecodedTimeline Decode(const std::string& path) {
  TDecodedTimeline decoded;
  const TProbedFile file = zephrion::test::ProbeFile(path, true, kPictureMarkGreyWidth, kPictureMarkGreyHeight);
  EXPECT_TRUE(file.Opened) << path;
  decoded.Format = file.Format;
  if (const TProbedStream* video = file.Find(AVMEDIA_TYPE_VIDEO)) {
    decoded.VideoEnd = video->End;
    if (video->Frames > 1) decoded.PictureDuration = (video->End - video->Start) / static_cast<double>(video->Frames);
    // A picture without a time of its own (the decoder's last, in a program stream) follows the one before.
    for (const TProbedStream::TUnit& unit : video->Units) {
      const bool untimed = !decoded.Pictures.empty() && unit.Time < decoded.Pictures.back().Time;
      decoded.Pictures.push_back({ReadPictureMark(unit.Grey, kPictureMarkGreyWidth, kPictureMarkGreyHeight),
                                  untimed ? decoded.Pictures.back().Time + decoded.PictureDuration : unit.Time});
    }
  }
  if (const TProbedStream* audio = file.Find(AVMEDIA_TYPE_AUDIO)) {
    decoded.HasAudio = true;
    decoded.AudioEnd = audio->End;
  }
  return decoded;
}

// The file's start as the libraries read it (its earliest stream), seconds; 0 when unknown.
double FileStart(const std::string& path) {
  AVFormatContext* opened = nullptr;
  if (OpenInputFormat(&opened, path, nullptr, nullptr) < 0) return 0;
  const TFormatInputPtr context(opened);
  std::lock_guard<std::recursive_mutex> lock(CodecLock());
  if (av::avformat_find_stream_info(opened, nullptr) < 0 || opened->start_time == AV_NOPTS_VALUE) return 0;
  return static_cast<double>(opened->start_time) / AV_TIME_BASE;
}

// What a source shows: its pictures from its start on (a pre-roll before zero is not part of it), with
// their times from the file's start as its stored times say.
struct TSourceTimeline {
  std::string Path;
  std::vector<TPictureTime> Times;  // by picture number (pictures outside Shown have no time)
  std::vector<int> Shown;           // numbers of the pictures shown, in order
  double PictureDuration = 0;       // nominal, of the source's rate
  double End = 0;                   // where its last picture ends, from its start
  double SoundOverhang = 0;         // how much later than the pictures its sound ends (its codec's last frame)
};

TSourceTimeline Source(TTimelineClip clip) {
  const TClipSpec spec = TimelineClipSpec(clip);
  TSourceTimeline source;
  source.Path = TimelineClipPath(clip);
  source.PictureDuration = static_cast<double>(spec.FrameRateDen) / spec.FrameRateNum;
  const std::vector<TPictureTime> timeline = TimelinePictureTimes(spec);
  source.Times.resize(timeline.size());
  const double start = FileStart(source.Path);
  const TDecodedTimeline decoded = Decode(source.Path);
  for (const TShownPicture& picture : decoded.Pictures)
    if (picture.Mark >= 0 && picture.Mark < static_cast<int>(timeline.size()) && timeline[picture.Mark].Start >= 0) {
      source.Shown.push_back(picture.Mark);
      source.Times[picture.Mark].Start = picture.Time - start;
    }
  for (size_t k = 0; k < source.Shown.size(); ++k)
    source.Times[source.Shown[k]].End = k + 1 < source.Shown.size()
                                            ? source.Times[source.Shown[k + 1]].Start
                                            : source.Times[source.Shown[k]].Start + source.PictureDuration;
  if (!source.Shown.empty()) source.End = source.Times[source.Shown.back()].End;
  source.SoundOverhang = decoded.AudioEnd - start - source.End;
  return source;
}

// The shipped catalogue, loaded once.
TPfDataAdapter& Catalogue() {
  static TPfDataAdapter adapter(std::string(ZEPHRION_SOURCE_DIR) + "/");
  return adapter;
}

TProfile* CatalogueProfile(const std::string& id) {
  for (const auto& catalog : Catalogue().General().Catalogs())
    for (const auto& profile : catalog->Profiles)
      if (profile->UniqueId == id) return profile.get();
  return nullptr;
}

// Whether the profile's video choice picks its size from a list with 320x240 in it (most keep the source's).
bool OffersSmallPictures(const TProfile& profile) {
  for (const auto& choice : profile.VideoChoices) {
    if (choice->Name != profile.DefaultVideo) continue;
    const TOptionalList& sizes = choice->FrameSize.Values;
    return choice->FrameSize.Current != "ignore_me" && sizes &&
           std::find(sizes->begin(), sizes->end(), "320x240") != sizes->end();
  }
  return false;
}

struct TConversion {
  std::string Profile;
  std::string Output;
  std::string Failure;
};

// Converts the file with each profile (small pictures where the profile lets the size be chosen), the
// clip range when Length is set; the outputs in the order of the profiles.
std::vector<TConversion> ConvertAll(const std::string& path, const std::vector<std::string>& profiles,
                                    const TScratchFolder& folder, int64_t start = 0, int64_t length = 0) {
  std::vector<std::unique_ptr<TBatchItem>> items;
  std::vector<TBatchItem*> batch;
  for (const std::string& id : profiles) {
    TProfile* profile = CatalogueProfile(id);
    EXPECT_NE(profile, nullptr) << id;
    if (profile == nullptr) return {};
    items.push_back(ProbeAccepted(path, true));
    if (!items.back()) return {};
    ApplyProfileToItem(*items.back(), profile);
    TItemOverrides overrides;
    if (OffersSmallPictures(*profile)) overrides.FrameSize = "320x240";
    if (length > 0) {
      overrides.Start = start;
      overrides.Length = length;
    }
    ApplyOverrides(*items.back(), overrides);
    batch.push_back(items.back().get());
  }
  TBatchService service;
  TEventLog events(service);
  const TBatchStart started = service.Start(batch, {folder.Path(), 2, 1});
  EXPECT_EQ(started.Status, TStartStatus::Started);
  if (started.Status != TStartStatus::Started) return {};
  EXPECT_TRUE(WaitUntil([&] { return events.Ended(); }, std::chrono::minutes(10)));
  std::vector<TConversion> conversions(profiles.size());
  for (size_t i = 0; i < profiles.size(); ++i) {
    conversions[i].Profile = profiles[i];
    conversions[i].Output = started.Items[i].OutputFile;
    conversions[i].Failure = started.Items[i].Added ? "" : "not added: " + started.Items[i].FailureText;
  }
  for (const TItemEvent& event : events.Items())
    if (event.State == TItemState::Failed || event.State == TItemState::Stopped)
      conversions.at(event.Position).Failure = event.FailureText.empty() ? "stopped" : event.FailureText;
  return conversions;
}

// Sound and pictures end together, the sound Overhang later (as in the source): within one picture, and
// the audio codecs' framing (each encoder's priming and last frame filled up with silence, the decoders'
// delay). AVI keeps no times for its sound, so it also plays the encoder's priming before the first sample.
void ExpectStreamsEndTogether(const TDecodedTimeline& output, double overhang, double pictureDuration) {
  if (!output.HasAudio || output.Pictures.empty()) return;
  const double codecFrames = output.Format == "avi" ? 0.08 : 0.06;
  EXPECT_NEAR(output.AudioEnd - output.VideoEnd, overhang, pictureDuration + codecFrames)
      << "video ends at " << output.VideoEnd << " s, audio at " << output.AudioEnd << " s";
}

// The output's frame period, and how far the frame-rate sync may move a picture from its own time: a
// picture at a lower rate may wait for the next free frame and the first one stand early.
double FramePeriod(const TDecodedTimeline& output, const TSourceTimeline& source) {
  return std::max(output.PictureDuration, source.PictureDuration);
}
bool KeepsEveryPicture(const TDecodedTimeline& output, const TSourceTimeline& source) {
  return output.PictureDuration <= source.PictureDuration * 1.01;
}
double SyncTolerance(const TDecodedTimeline& output, const TSourceTimeline& source) {
  return FramePeriod(output, source) * (KeepsEveryPicture(output, source) ? 1.1 : 2.1);
}
// How long the pictures last may differ by that, and by the last picture's own time: the frame-rate
// sync shows a picture until the next one comes, and the last one only for its frame.
double LengthTolerance(const TDecodedTimeline& output, const TSourceTimeline& source) {
  return SyncTolerance(output, source) + output.PictureDuration;
}

// The output shows the source's pictures First .. Last (numbers into Source.Shown), each at its own time
// from Origin (the source time of the output's first picture): none lost (unless the output's rate is
// lower), none out of order, none early or late by more than a picture. A picture repeated over a gap is
// placed by its last showing (repeats stand before the picture's own time).
void ExpectPicturesInStep(const TDecodedTimeline& output, const TSourceTimeline& source, size_t first, size_t last,
                          double origin) {
  ASSERT_FALSE(output.Pictures.empty());
  std::map<int, double> lastShown;
  int previous = -1;
  for (const TShownPicture& picture : output.Pictures) {
    ASSERT_GE(picture.Mark, 0) << "an unreadable picture at " << picture.Time << " s";
    ASSERT_GE(picture.Mark, previous) << "out of order at " << picture.Time << " s";
    previous = picture.Mark;
    lastShown[picture.Mark] = picture.Time;
  }
  const bool everyPicture = KeepsEveryPicture(output, source);
  // At a lower rate the output's frames fall on other pictures near the ends.
  const int endSlack = everyPicture ? 0 : static_cast<int>(std::ceil(output.PictureDuration / source.PictureDuration));
  EXPECT_NEAR(lastShown.begin()->first, source.Shown[first], endSlack) << "the first picture";
  EXPECT_NEAR(lastShown.rbegin()->first, source.Shown[last], endSlack) << "the last picture";
  std::string missing;
  double worst = 0;
  int worstMark = -1;
  for (size_t k = first + endSlack; k + endSlack <= last; ++k) {
    const int mark = source.Shown[k];
    if (!lastShown.contains(mark)) {
      missing += " " + std::to_string(mark);
      continue;
    }
    const double expected = std::max(source.Times[mark].Start, origin) - origin;
    const double off = std::fabs(lastShown[mark] - output.Pictures.front().Time - expected);
    if (off > worst) {
      worst = off;
      worstMark = mark;
    }
  }
  EXPECT_LE(worst, SyncTolerance(output, source)) << "picture " << worstMark << " is off its time";
  if (everyPicture) {
    EXPECT_EQ(missing, "") << "pictures lost";
  } else {
    int largestStep = 0;
    for (auto it = lastShown.begin(); std::next(it) != lastShown.end(); ++it)
      largestStep = std::max(largestStep, std::next(it)->first - it->first);
    EXPECT_LE(largestStep, endSlack + 1);
  }
}

class TimelineConvert : public testing::TestWithParam<TTimelineClip> {};

// The generated file shows what its timeline says: every picture in order, at its time (the muxer may move
// the whole file's times).
TEST_P(TimelineConvert, SourceShowsItsTimeline) {
  const TClipSpec spec = TimelineClipSpec(GetParam());
  const std::vector<TPictureTime> timeline = TimelinePictureTimes(spec);
  const TDecodedTimeline decoded = Decode(TimelineClipPath(GetParam()));
  std::vector<int> marks;
  for (const TShownPicture& picture : decoded.Pictures) marks.push_back(picture.Mark);
  // A pre-roll decodes too (without times of its own); an edit list hides it.
  std::vector<int> expected;
  for (int n = 0; n < static_cast<int>(timeline.size()); ++n)
    if (timeline[n].Start >= 0 || GetParam() == TTimelineClip::NegativeStart) expected.push_back(n);
  ASSERT_EQ(marks, expected);
  double shift = 0;
  for (const TShownPicture& picture : decoded.Pictures) {
    if (timeline[picture.Mark].Start < 0) continue;
    if (shift == 0) shift = picture.Time - timeline[picture.Mark].Start;
    EXPECT_NEAR(picture.Time - shift, timeline[picture.Mark].Start, 0.002) << "picture " << picture.Mark;
  }
}

TEST_P(TimelineConvert, EveryContainerKeepsThePicturesInStepWithTheSound) {
  const TSourceTimeline source = Source(GetParam());
  TScratchFolder folder;
  for (const TConversion& conversion : ConvertAll(source.Path, ContainersFor(GetParam()), folder)) {
    SCOPED_TRACE(conversion.Profile);
    if (!conversion.Failure.empty()) {
      ADD_FAILURE() << conversion.Failure;
      continue;
    }
    const TDecodedTimeline output = Decode(conversion.Output);
    if (output.Pictures.empty()) {
      // The sound alone keeps its length, the gap in it included.
      ASSERT_TRUE(output.HasAudio);
      EXPECT_NEAR(output.AudioEnd, source.End + source.SoundOverhang, source.PictureDuration + 0.06);
      continue;
    }
    ExpectPicturesInStep(output, source, 0, source.Shown.size() - 1, source.Times[source.Shown[0]].Start);
    ExpectStreamsEndTogether(output, source.SoundOverhang, FramePeriod(output, source));
    EXPECT_NEAR(output.VideoEnd - output.Pictures.front().Time, source.End - source.Times[source.Shown[0]].Start,
                LengthTolerance(output, source));
  }
}

// From 1 s for 2 s: the first picture is the one on screen at 1 s (to the nearest output frame), the
// others follow it in step, and the sound ends with them.
TEST_P(TimelineConvert, AClipStartsWithThePictureOnScreenAtItsStart) {
  const TSourceTimeline source = Source(GetParam());
  constexpr double kStart = 1.0;
  constexpr double kLength = 2.0;
  const auto onScreen = [&](double time) {
    size_t k = 0;
    while (k + 1 < source.Shown.size() && source.Times[source.Shown[k + 1]].Start <= time) ++k;
    return k;
  };
  const size_t first = onScreen(kStart + source.PictureDuration / 2);
  const size_t last = onScreen(kStart + kLength - 1e-6);  // the last picture that starts inside the clip
  TScratchFolder folder;
  const std::vector<std::string> profiles = {"mp4_h264", "mkv_h264", "avi_divx"};
  for (const TConversion& conversion : ConvertAll(source.Path, profiles, folder, 1'000'000, 2'000'000)) {
    SCOPED_TRACE(conversion.Profile);
    if (!conversion.Failure.empty()) {
      ADD_FAILURE() << conversion.Failure;
      continue;
    }
    const TDecodedTimeline output = Decode(conversion.Output);
    ExpectPicturesInStep(output, source, first, last, std::max(kStart, source.Times[source.Shown[first]].Start));
    EXPECT_NEAR(output.VideoEnd - output.Pictures.front().Time, kLength, LengthTolerance(output, source));
    ExpectStreamsEndTogether(output, 0, FramePeriod(output, source));
  }
}

INSTANTIATE_TEST_SUITE_P(Timelines, TimelineConvert, testing::ValuesIn(kAllTimelineClips),
                         [](const testing::TestParamInfo<TTimelineClip>& info) {
                           return TimelineClipName(info.param);
                         });

}  // namespace
}  // namespace zephrion::test
