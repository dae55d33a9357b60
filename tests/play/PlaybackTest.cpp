// Playing files from the start to the end: positions, states, the audio-only display, failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "tests/play/PlayTestSupport.h"
#include "tests/support/ScratchFolder.h"

namespace zephrion::test {
namespace {

TEST(Playback, PlaysToTheEndWithRisingPositionsAndOneEnd) {
  TMemoryPlayer memory;
  TPlayerRecorder recorder(memory.Player);
  const std::string clip = PlayClip("h264_aac_2s.mp4");
  ASSERT_TRUE(memory.Player.Open(clip)) << memory.Player.LastErrorMessage();
  ASSERT_TRUE(recorder.WaitFor(psEnd, std::chrono::seconds(30)));
  // Nothing more is reported once the end is there.
  ServeMainThreadFor(std::chrono::milliseconds(300));
  memory.Player.Stop(true);
  ASSERT_TRUE(recorder.WaitFor(psStop));

  const std::vector<TPlayState> states = recorder.States();
  ASSERT_GE(states.size(), 3u);
  EXPECT_EQ(states.front(), psPlay);
  EXPECT_EQ(recorder.Count(psEnd), 1);
  EXPECT_EQ(states.back(), psStop);
  const std::vector<int64_t> positions = recorder.Positions();
  ASSERT_GT(positions.size(), 10u);
  for (size_t i = 1; i < positions.size(); ++i) EXPECT_GE(positions[i], positions[i - 1]) << "at " << i;
  EXPECT_NEAR(static_cast<double>(positions.back()), 2000000.0, 100000.0);
  EXPECT_GT(memory.Record->Presents(), 30);
}

TEST(Playback, AudioOnlyFileShowsTheWaveformAndEndsAtItsDuration) {
  TMemoryPlayer memory;
  TPlayerRecorder recorder(memory.Player);
  // Long enough for a few drawings of the waveform on a loaded machine under ThreadSanitizer, where one
  // second of sound was drawn twice (about fifty times otherwise).
  ASSERT_TRUE(memory.Player.Open(PlayClip("aac_only_4s.m4a", 4.0, ""))) << memory.Player.LastErrorMessage();
  const int64_t duration = memory.Player.FileDuration();
  ASSERT_GT(duration, 0);
  ASSERT_TRUE(recorder.WaitFor(psEnd, std::chrono::seconds(30)));
  EXPECT_EQ(recorder.LastPosition(), duration);
  EXPECT_GT(memory.Record->CanvasDraws(), 3);
  EXPECT_EQ(memory.Record->PictureCreations(), 0);
  memory.Player.Stop(true);
  EXPECT_EQ(recorder.Count(psEnd), 1);
}

TEST(Playback, OpenedPausedShowsTwoPicturesThenReportsThePause) {
  TMemoryPlayer memory;
  TPlayerRecorder recorder(memory.Player);
  ASSERT_TRUE(memory.Player.Open(PlayClip("h264_aac_2s.mp4"), 0, true)) << memory.Player.LastErrorMessage();
  ASSERT_TRUE(recorder.WaitFor(psPause));
  EXPECT_TRUE(memory.Player.Paused());
  ASSERT_TRUE(WaitUntil([&] { return memory.Record->LastPictureRect().W > 0; }));
  // Paused stays paused: the position does not move on.
  ServeMainThreadFor(std::chrono::milliseconds(500));
  EXPECT_LT(memory.Player.CurrentPosition(), 200000);
  EXPECT_FALSE(recorder.Has(psEnd));
  memory.Player.TogglePause();
  ASSERT_TRUE(recorder.WaitFor(psResume));
  ASSERT_TRUE(recorder.WaitFor(psEnd, std::chrono::seconds(30)));
}

TEST(Playback, DisabledVideoPlaysTheSoundOnly) {
  TMemoryPlayer memory;
  TPlayerRecorder recorder(memory.Player);
  memory.Player.SetDisableVideo(true);
  ASSERT_TRUE(memory.Player.Open(PlayClip("h264_aac_2s.mp4"))) << memory.Player.LastErrorMessage();
  ASSERT_TRUE(recorder.WaitFor(psEnd, std::chrono::seconds(30)));
  EXPECT_EQ(memory.Record->PictureCreations(), 0);
  EXPECT_GT(memory.Record->CanvasDraws(), 0);
  int64_t time = 0;
  EXPECT_EQ(memory.Player.Snapshot(time)->Width(), 0);
  EXPECT_EQ(time, -1);
}

// An AVI whose video is marked with a codec no build knows: the video cannot be opened, the sound plays.
TEST(Playback, VideoThatCannotBeOpenedLeavesTheSoundPlaying) {
  TScratchFolder folder;
  std::string bytes = ReadFileBytes(TestMediaPath(TTestClip::AviMpeg4Mp3));
  const size_t body = bytes.find("movi");
  ASSERT_NE(body, std::string::npos);
  int marks = 0;
  for (size_t at = bytes.find("FMP4"); at < body; at = bytes.find("FMP4", at)) {
    bytes.replace(at, 4, "ZQX9");
    ++marks;
  }
  ASSERT_EQ(marks, 2) << "the stream header and the picture format both name the codec";
  folder.Write("unknown_video.avi", bytes);

  TMemoryPlayer memory;
  TPlayerRecorder recorder(memory.Player);
  ASSERT_TRUE(memory.Player.Open(folder.Name("unknown_video.avi"))) << memory.Player.LastErrorMessage();
  ASSERT_TRUE(recorder.WaitFor(psEnd, std::chrono::seconds(30)));
  EXPECT_EQ(memory.Record->PictureCreations(), 0);
  EXPECT_GT(memory.Record->CanvasDraws(), 0) << "the sound's visualisation stands in for the picture";
  const std::vector<int64_t> positions = recorder.Positions();
  ASSERT_GE(positions.size(), 3u);
  // From its start (the first report, late on a loaded machine, within the first half of the 2 s sound)
  // to its end.
  EXPECT_LT(positions.front(), 1000000);
  EXPECT_GE(positions.back(), 1900000) << "the sound plays to its end";
  // The sound's clock is read as one value: it never steps back while the device moves to a new buffer.
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
}

// Where a picture's time lies against subtitle events: within 50 ms of an event's start or end it may go
// either way.
enum class TEventTime { During, Outside, Near };
TEventTime EventTimeOf(double time, const std::vector<TClipSubtitleEvent>& events) {
  constexpr double kMargin = 0.05;
  bool during = false;
  bool near = false;
  for (const TClipSubtitleEvent& event : events) {
    const double start = event.StartMs / 1000.0;
    const double end = event.EndMs / 1000.0;
    during = during || (time >= start + kMargin && time <= end - kMargin);
    near = near || (time > start - kMargin && time < end + kMargin);
  }
  return during ? TEventTime::During : near ? TEventTime::Near : TEventTime::Outside;
}

// A black H.264 picture of 3 s with a subtitle track of that encoder.
TClipSpec BlackSubtitleClip(const std::string& fileName, const std::string& subtitleCodec) {
  TClipSpec spec;
  spec.FileName = fileName;
  spec.VideoCodec = "libx264";
  spec.SubtitleCodec = subtitleCodec;
  spec.VideoPattern = "color=c=black";
  spec.Seconds = 3.0;
  return spec;
}

// DVD subtitles over a black picture: each event's white box is in the pictures of its time and in no other.
TEST(Playback, BitmapSubtitlesShowAtTheirTimes) {
  const TClipSpec spec = BlackSubtitleClip("play/h264_dvdsub_3s.mkv", "dvdsub");
  const std::string clip = GenerateClip(spec);
  const TClipSubtitleBox box = ClipSubtitleBox(spec.Width, spec.Height);
  const std::vector<TClipSubtitleEvent> events = ClipSubtitleEvents(spec.Seconds);

  TMemoryPlayer memory;
  memory.Record->KeepPresentedPictures();
  TPlayerRecorder recorder(memory.Player);
  ASSERT_TRUE(memory.Player.Open(clip)) << memory.Player.LastErrorMessage();
  ASSERT_TRUE(recorder.WaitFor(psEnd, std::chrono::seconds(30)));

  int withBox = 0;
  int withoutBox = 0;
  for (const TMemoryVideoRecord::TPictureCopy& picture : memory.Record->PresentedPictures()) {
    SCOPED_TRACE(testing::Message() << "picture at " << picture.Time << " s");
    ASSERT_EQ(picture.Width, spec.Width);
    const auto luma = [&](int x, int y) { return picture.Y[static_cast<size_t>(y) * picture.Width + x]; };
    EXPECT_LT(luma(box.X + box.Width / 2, box.Y / 2), 60) << "above the box the picture stays black";
    const TEventTime when = EventTimeOf(picture.Time, events);
    const int centre = luma(box.X + box.Width / 2, box.Y + box.Height / 2);
    if (when == TEventTime::During) {
      EXPECT_GT(centre, 180) << "the box is shown";
      ++withBox;
    } else if (when == TEventTime::Outside) {
      EXPECT_LT(centre, 60) << "no box";
      ++withoutBox;
    }
  }
  // 3 events of 0.5 s in 3 s at 25 pictures a second, less the margins: about 30 pictures each way (a busy
  // machine may drop some).
  EXPECT_GE(withBox, 5);
  EXPECT_GE(withoutBox, 5);
}

// Text subtitles drawn by the player, from a track of the file played and from a subtitle file of its own:
// light text low in the black picture at the events' times, nothing at other times, nothing above.
TEST(Playback, TextSubtitlesOfTheFileOrOfAnAddedFileShowAtTheirTimes) {
  const TClipSpec spec = BlackSubtitleClip("play/h264_ass_3s.mkv", "ass");
  const std::string clip = GenerateClip(spec);
  TScratchFolder folder;
  folder.Write("added.srt", "1\n00:00:01,000 --> 00:00:02,000\nAdded words\n\n");
  struct TCase {
    std::string File;
    int Track;
    std::vector<TClipSubtitleEvent> Events;
  };
  const TCase cases[] = {{clip, 0, ClipSubtitleEvents(spec.Seconds)},
                         {folder.Name("added.srt"), -1, {{1000, 2000, "Added words"}}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    TMemoryPlayer memory;
    memory.Record->KeepPresentedPictures();
    TPlayerRecorder recorder(memory.Player);
    memory.Player.SetSubtitleStream(kNoSubtitleStream);
    memory.Player.SetTextSubtitles(c.File, c.Track);
    ASSERT_TRUE(memory.Player.Open(clip)) << memory.Player.LastErrorMessage();
    ASSERT_TRUE(recorder.WaitFor(psEnd, std::chrono::seconds(30)));
    int withText = 0;
    int withoutText = 0;
    for (const TMemoryVideoRecord::TPictureCopy& picture : memory.Record->PresentedPictures()) {
      SCOPED_TRACE(testing::Message() << "picture at " << picture.Time << " s");
      ASSERT_EQ(picture.Width, spec.Width);
      // The brightest pixel of the rows [From, To) of the height.
      const auto brightest = [&](double from, double to) {
        int most = 0;
        for (int y = static_cast<int>(from * picture.Height); y < static_cast<int>(to * picture.Height); ++y)
          for (int x = 0; x < picture.Width; ++x)
            most = std::max<int>(most, picture.Y[static_cast<size_t>(y) * picture.Width + x]);
        return most;
      };
      EXPECT_LT(brightest(0.0, 0.5), 60) << "the upper half stays black";
      const TEventTime when = EventTimeOf(picture.Time, c.Events);
      if (when == TEventTime::During) {
        EXPECT_GT(brightest(0.6, 1.0), 180) << "the text is shown";
        ++withText;
      } else if (when == TEventTime::Outside) {
        EXPECT_LT(brightest(0.6, 1.0), 60) << "no text";
        ++withoutText;
      }
    }
    EXPECT_GE(withText, 5);
    EXPECT_GE(withoutText, 5);
  }
}

// Broken input ends with a message or with psEnd, never with a crash or a hang.
TEST(Playback, BrokenFilesEndWithAMessageOrTheEnd) {
  TScratchFolder folder;
  const std::string ts = ReadFileBytes(PlayClip("mpeg2_mp2_2s.ts", 2.0, "mpeg2video", "mp2"));
  const std::string mp4 = ReadFileBytes(PlayClip("h264_aac_2s.mp4"));
  folder.Write("garbage.avi", std::string(50000, '\x5a'));
  folder.Write("truncated.ts", ts.substr(0, ts.size() / 2));
  folder.Write("damaged.ts", ts.substr(0, ts.size() / 3) + std::string(20000, '\x47') + ts.substr(ts.size() / 2));
  folder.Write("truncated.mp4", mp4.substr(0, mp4.size() / 2));
  folder.Write("empty.mp4", "");
  struct TCase {
    const char* Name;
    bool Opens;
    const char* Message;  // part of LastErrorMessage when it does not open
  };
  const TCase cases[] = {
      {"missing.mp4", false, "missing.mp4: "},
      {"garbage.avi", false, "garbage.avi"},
      {"empty.mp4", false, "empty.mp4"},
      {"truncated.ts", true, ""},
      {"damaged.ts", true, ""},
      {"truncated.mp4", false, "truncated.mp4"},
  };
  for (const TCase& item : cases) {
    SCOPED_TRACE(item.Name);
    TMemoryPlayer memory;
    TPlayerRecorder recorder(memory.Player);
    const bool opened = memory.Player.Open(folder.Name(item.Name));
    ASSERT_EQ(opened, item.Opens) << memory.Player.LastErrorMessage();
    if (opened) {
      EXPECT_TRUE(recorder.WaitFor(psEnd, std::chrono::seconds(30)));
    } else {
      EXPECT_NE(memory.Player.LastErrorMessage().find(item.Message), std::string::npos)
          << memory.Player.LastErrorMessage();
      EXPECT_FALSE(memory.Player.Playing());
    }
  }
}

TEST(Playback, PictureSizeChangeMakesNewPictures) {
  TScratchFolder folder;
  folder.Write("changing.ts", ReadFileBytes(PlayClip("size_320x240.ts", 1.0, "mpeg2video", "", 320, 240)) +
                                  ReadFileBytes(PlayClip("size_480x360.ts", 1.0, "mpeg2video", "", 480, 360)));
  TMemoryPlayer memory;
  TPlayerRecorder recorder(memory.Player);
  ASSERT_TRUE(memory.Player.Open(folder.Name("changing.ts"))) << memory.Player.LastErrorMessage();
  ASSERT_TRUE(recorder.WaitFor(psEnd, std::chrono::seconds(30)));
  const std::vector<std::pair<int, int>> sizes = memory.Record->CreatedSizes();
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(sizes.front(), std::make_pair(320, 240));
  EXPECT_EQ(sizes.back(), std::make_pair(480, 360));
  EXPECT_EQ(memory.Record->LastDrawnPicture().Width, 480);
}

// Without an X display SDL's X11 driver cannot start: Open says so; a player that wants no display plays.
TEST(Playback, WithoutADisplayOnlyADisplaylessPlayerPlays) {
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display != nullptr ? display : "";
  unsetenv("DISPLAY");
  const std::string clip = PlayClip("h264_aac_2s.mp4");
  {
    TFFPlayer player;
    player.SetVideoDriver(vdGDI);
    EXPECT_FALSE(player.Open(clip));
    EXPECT_EQ(player.LastErrorMessage().rfind("Could not initialize SDL with ScreenHandle(0): ", 0), 0u)
        << player.LastErrorMessage();
  }
  {
    TFFPlayer player;
    TPlayerRecorder recorder(player);
    player.SetDisableDisplay(true);
    EXPECT_TRUE(player.Open(clip)) << player.LastErrorMessage();
    EXPECT_TRUE(player.GetDisableVideo());
    EXPECT_TRUE(recorder.WaitFor(psEnd, std::chrono::seconds(30)));
    EXPECT_EQ(recorder.LastPosition(), 2000000);
  }
  if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
}

TEST(Playback, AudioHookRunsOnlyWhenSwitchedOn) {
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "hook on" : "hook off");
    TMemoryPlayer memory;
    TPlayerRecorder recorder(memory.Player);
    std::mutex lock;
    std::vector<int64_t> times;
    int rate = 0;
    int channels = 0;
    memory.Player.SetAudioHook(on);
    memory.Player.SetOnAudioHook([&](TCustomPlayer*, int64_t pts, uint8_t*, int size, int sampleRate, int count) {
      std::lock_guard<std::mutex> guard(lock);
      if (size > 0) times.push_back(pts);
      rate = sampleRate;
      channels = count;
    });
    ASSERT_TRUE(memory.Player.Open(PlayClip("aac_only_1s.m4a", 1.0, ""))) << memory.Player.LastErrorMessage();
    ASSERT_TRUE(recorder.WaitFor(psEnd, std::chrono::seconds(30)));
    memory.Player.Stop(true);
    std::lock_guard<std::mutex> guard(lock);
    if (!on) {
      EXPECT_TRUE(times.empty());
      continue;
    }
    ASSERT_GT(times.size(), 20u);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(channels, 2);
    for (size_t i = 1; i < times.size(); ++i) EXPECT_GT(times[i], times[i - 1]) << i;
  }
}

}  // namespace
}  // namespace zephrion::test
