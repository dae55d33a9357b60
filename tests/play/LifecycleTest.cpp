// The component's life around a playback: notifications merged while the main thread is busy, Open over a
// running playback, stop and destruction at any moment, and races between them; the process's signals.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

#include "media/FFLog.h"
#include "play/Notifications.h"
#include "tests/play/PlayTestSupport.h"

namespace zephrion::test {
namespace {

TEST(NotificationQueue, MergesNeighboursOfOneKindAndLosesTheOldestOnOverflow) {
  const auto position = [](int64_t at) { return TPlayerNotification{nkPosition, psPlay, at}; };
  const auto state = [](TPlayState value) { return TPlayerNotification{nkState, value, 0}; };
  struct TCase {
    const char* Name;
    std::vector<TPlayerNotification> Pushed;
    std::vector<TPlayerNotification> Popped;
  };
  std::vector<TPlayerNotification> alternating;
  for (int i = 0; i < 12; ++i) alternating.push_back(i % 2 == 0 ? position(i) : state(psPause));
  const std::vector<TPlayerNotification> lastTen(alternating.begin() + 2, alternating.end());
  const TCase cases[] = {
      {"positions collapse to the latest", {position(1), position(2), position(3)}, {position(3)}},
      {"a state keeps its place",
       {position(1), state(psPause), position(2), position(3)},
       {position(1), state(psPause), position(3)}},
      {"states collapse too", {state(psPause), state(psResume)}, {state(psResume)}},
      {"overflow drops the oldest", alternating, lastTen},
  };
  for (const TCase& item : cases) {
    SCOPED_TRACE(item.Name);
    TNotificationQueue queue;
    for (const TPlayerNotification& entry : item.Pushed) queue.Push(entry);
    EXPECT_TRUE(queue.EventAvailable().IsSet());
    std::vector<TPlayerNotification> popped;
    while (auto entry = queue.Pop()) popped.push_back(*entry);
    ASSERT_EQ(popped.size(), item.Popped.size());
    for (size_t i = 0; i < popped.size(); ++i) {
      EXPECT_EQ(popped[i].Kind, item.Popped[i].Kind) << i;
      EXPECT_EQ(popped[i].State, item.Popped[i].State) << i;
      EXPECT_EQ(popped[i].Position, item.Popped[i].Position) << i;
    }
    EXPECT_FALSE(queue.EventAvailable().IsSet());
  }
}

TEST(Lifecycle, PositionsMergeWhileTheMainThreadIsBusy) {
  TMemoryPlayer memory;
  TPlayerRecorder recorder(memory.Player);
  ASSERT_TRUE(memory.Player.Open(PlayClip("h264_aac_2s.mp4"))) << memory.Player.LastErrorMessage();
  ASSERT_TRUE(WaitUntil([&] { return recorder.Positions().size() >= 2; }));
  const size_t before = recorder.Positions().size();
  const int64_t busyFrom = memory.Player.CurrentPosition();
  std::this_thread::sleep_for(std::chrono::milliseconds(700));  // busy: no queued call runs
  // The waiting delivery and then one merged delivery with the latest position.
  ASSERT_TRUE(WaitUntil([&] {
    const std::vector<int64_t> now = recorder.Positions();
    return now.size() > before && now.back() >= busyFrom + 500000;
  }));
  const std::vector<int64_t> positions = recorder.Positions();
  ASSERT_GT(positions.size(), before);
  EXPECT_LE(positions.size() - before, 3u);
  EXPECT_GE(positions.back(), busyFrom + 500000);
}

TEST(Lifecycle, OpenWhilePlayingStopsThePlaybackFirst) {
  TMemoryPlayer memory;
  TPlayerRecorder recorder(memory.Player);
  ASSERT_TRUE(memory.Player.Open(PlayClip("h264_aac_12s.mp4", 12.0))) << memory.Player.LastErrorMessage();
  ASSERT_TRUE(WaitUntil([&] { return memory.Player.CurrentPosition() > 300000; }));
  ASSERT_TRUE(memory.Player.Open(PlayClip("h264_aac_2s.mp4"))) << memory.Player.LastErrorMessage();
  EXPECT_EQ(memory.Player.FileDuration(), 2000000);
  ASSERT_TRUE(recorder.WaitFor(psEnd, std::chrono::seconds(30)));
  const std::vector<TPlayState> states = recorder.States();
  // The first playback's stop came before the second one's start.
  ASSERT_GE(states.size(), 3u);
  EXPECT_EQ(states[0], psPlay);
  EXPECT_EQ(states[1], psStop);
  EXPECT_EQ(states[2], psPlay);
}

// The host decides what SIGINT and SIGTERM do: a playback leaves their handlers as it found them. (SDL
// would turn both into a quit event of its own that nothing here reads, and the desktop program could then
// no longer be ended by a signal while its preview is open.)
TEST(Lifecycle, APlaybackLeavesTheProcessSignalsToTheHost) {
  const auto handlerOf = [](int signal) {
    struct sigaction action {};
    ::sigaction(signal, nullptr, &action);
    return action.sa_handler;
  };
  ASSERT_EQ(handlerOf(SIGTERM), SIG_DFL);
  ASSERT_EQ(handlerOf(SIGINT), SIG_DFL);
  TMemoryPlayer memory;
  TPlayerRecorder recorder(memory.Player);
  ASSERT_TRUE(memory.Player.Open(PlayClip("h264_aac_2s.mp4"), 0, true)) << memory.Player.LastErrorMessage();
  ASSERT_TRUE(recorder.WaitFor(psPause));
  EXPECT_EQ(handlerOf(SIGTERM), SIG_DFL);
  EXPECT_EQ(handlerOf(SIGINT), SIG_DFL);
}

TEST(Lifecycle, NothingIsDeliveredAfterDestruction) {
  for (const bool inMainThread : {true, false}) {
    SCOPED_TRACE(inMainThread ? "on the main thread" : "on the event thread");
    auto deliveries = std::make_shared<std::atomic<int>>(0);
    {
      TMemoryPlayer memory;
      memory.Player.SetTriggerEventInMainThread(inMainThread);
      memory.Player.SetOnPosition([deliveries](TCustomPlayer*, int64_t) { ++*deliveries; });
      memory.Player.SetOnState([deliveries](TCustomPlayer*, TPlayState) { ++*deliveries; });
      ASSERT_TRUE(memory.Player.Open(PlayClip("h264_aac_2s.mp4"))) << memory.Player.LastErrorMessage();
      ASSERT_TRUE(WaitUntil([&] { return *deliveries >= 3; }));
    }
    const int atDestruction = *deliveries;
    ServeMainThreadFor(std::chrono::milliseconds(300));  // no late delivery after the destruction
    EXPECT_EQ(*deliveries, atDestruction);
  }
}

TEST(Lifecycle, WithoutStateHandlerTheEventThreadStillEnds) {
  TMemoryPlayer memory;
  ASSERT_TRUE(memory.Player.Open(PlayClip("h264_aac_2s.mp4"))) << memory.Player.LastErrorMessage();
  ASSERT_TRUE(WaitUntil([&] { return memory.Player.CurrentPosition() > 100000; }));
  memory.Player.Stop(true);
  EXPECT_FALSE(memory.Player.Playing());
  EXPECT_EQ(memory.Player.PlayState(), psStop);
  // A second open after the first stop plays again.
  TPlayerRecorder recorder(memory.Player);
  ASSERT_TRUE(memory.Player.Open(PlayClip("h264_aac_2s.mp4"))) << memory.Player.LastErrorMessage();
  ASSERT_TRUE(recorder.WaitFor(psEnd, std::chrono::seconds(30)));
}

// The error lines the log is given while it lives.
class TErrorLines {
 public:
  TErrorLines() {
    GetLogger().SetOnLog([this](const void*, uint32_t, TLogLevel level, const std::string& text) {
      std::lock_guard<std::mutex> guard(Lock);
      if (level == llError) Lines.push_back(text);
    });
  }
  ~TErrorLines() { GetLogger().SetOnLog({}); }
  TErrorLines(const TErrorLines&) = delete;
  TErrorLines& operator=(const TErrorLines&) = delete;
  bool Has(const std::string& line) const {
    std::lock_guard<std::mutex> guard(Lock);
    return std::find(Lines.begin(), Lines.end(), line) != Lines.end();
  }

 private:
  mutable std::mutex Lock;
  std::vector<std::string> Lines;
};

// A handler that throws on one of the player's threads ends the playback with an error line and psStop,
// never the process; the player then plays the next file as before.
TEST(Lifecycle, AThrowingHandlerEndsThePlaybackWithAnError) {
  struct TCase {
    const char* Name;
    std::function<void(TFFPlayer&)> Arm;
    const char* Expected;  // the error line
  };
  const TCase cases[] = {
      {"the audio hook on the device thread",
       [](TFFPlayer& player) {
         player.SetAudioHook(true);
         player.SetOnAudioHook(
             [](TCustomPlayer*, int64_t, uint8_t*, int, int, int) { throw std::runtime_error("hook broke"); });
       },
       "audio thread failed: hook broke"},
      {"the video hook on the video thread, not a standard exception",
       [](TFFPlayer& player) {
         player.SetVideoHook(true);
         player.SetOnVideoHook([](TCustomPlayer*, Bitmap*, int64_t, bool&) { throw 42; });
       },
       "video thread failed: unknown exception"},
  };
  const std::string clip = PlayClip("h264_aac_2s.mp4");
  for (const TCase& item : cases) {
    SCOPED_TRACE(item.Name);
    TMemoryPlayer memory;
    // Alive as long as the player may deliver to it.
    TPlayerRecorder recorder(memory.Player);
    {
      const TErrorLines errors;
      item.Arm(memory.Player);
      ASSERT_TRUE(memory.Player.Open(clip)) << memory.Player.LastErrorMessage();
      EXPECT_TRUE(recorder.WaitFor(psStop, std::chrono::seconds(30)));
      EXPECT_FALSE(recorder.Has(psEnd));
      EXPECT_FALSE(memory.Player.Playing());
      EXPECT_TRUE(errors.Has(item.Expected));
    }
    // Without the hooks the same player plays the file to its end.
    memory.Player.SetAudioHook(false);
    memory.Player.SetVideoHook(false);
    TPlayerRecorder next(memory.Player);
    ASSERT_TRUE(memory.Player.Open(clip)) << memory.Player.LastErrorMessage();
    EXPECT_TRUE(next.WaitFor(psEnd, std::chrono::seconds(30)));
  }
}

// The same for a failure inside any other thread of the playback (an exception where the thread begins
// its work): the playback ends with the thread's error line and psStop, the player plays again.
TEST(Lifecycle, AFailingThreadEndsThePlaybackWithAnError) {
  TClipSpec spec;
  spec.FileName = "play/h264_aac_dvdsub_3s.mkv";
  spec.VideoCodec = "libx264";
  spec.SubtitleCodec = "dvdsub";
  spec.Seconds = 3.0;
  const std::string clip = GenerateClip(spec);
  for (const char* thread : {"read", "refresh", "subtitle", "event", "video"}) {
    for (const bool inMainThread : {true, false}) {
      SCOPED_TRACE(std::string(thread) + (inMainThread ? ", delivered on the main thread" : ", on the event thread"));
      TMemoryPlayer memory;
      memory.Player.SetTriggerEventInMainThread(inMainThread);
      std::atomic<bool> failed{false};
      memory.SetThreadProbe([&failed, thread](const char* name) {
        if (std::string(name) == thread && !failed.exchange(true)) throw std::runtime_error("probe broke");
      });
      TPlayerRecorder recorder(memory.Player);
      {
        const TErrorLines errors;
        ASSERT_TRUE(memory.Player.Open(clip)) << memory.Player.LastErrorMessage();
        EXPECT_TRUE(recorder.WaitFor(psStop, std::chrono::seconds(30)));
        EXPECT_TRUE(failed);
        EXPECT_FALSE(recorder.Has(psEnd));
        EXPECT_FALSE(memory.Player.Playing());
        EXPECT_TRUE(errors.Has(std::string(thread) + " thread failed: probe broke"));
      }
      // The probe fails once: the same player plays the file to its end.
      TPlayerRecorder next(memory.Player);
      ASSERT_TRUE(memory.Player.Open(clip)) << memory.Player.LastErrorMessage();
      EXPECT_TRUE(next.WaitFor(psEnd, std::chrono::seconds(30)));
      // Nothing is delivered after psEnd until the player's destructor stops it, with its handlers cleared
      // first: the recorders, which go before it, hear nothing once gone.
    }
  }
}

// Stop, seek, pause, open and destruction in quick, random succession never hang or crash.
TEST(Lifecycle, StopSeekPauseAndDestroyRaces) {
  std::mt19937 random(1234);
  const std::string clip = PlayClip("h264_aac_12s.mp4", 12.0);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    auto memory = std::make_unique<TMemoryPlayer>();
    memory->Player.SetTriggerEventInMainThread(round % 2 == 0);
    TPlayerRecorder recorder(memory->Player);
    ASSERT_TRUE(memory->Player.Open(clip, 0, round % 3 == 0)) << memory->Player.LastErrorMessage();
    for (int step = 0; step < 6; ++step) {
      ServeMainThreadFor(std::chrono::milliseconds(random() % 60));  // random timing on purpose
      switch (random() % 5) {
        case 0:
          memory->Player.Seek(static_cast<int64_t>(random() % 12000) * 1000, 0, random() % 2 == 0);
          break;
        case 1:
          memory->Player.TogglePause();
          break;
        case 2:
          memory->Player.Stop(random() % 2 == 0);
          break;
        case 3:
          ASSERT_TRUE(memory->Player.Open(clip)) << memory->Player.LastErrorMessage();
          break;
        default:
          memory->Player.Snapshot();
          break;
      }
    }
    if (round % 2 == 1) memory->Player.Stop(false);
    memory.reset();
  }
}

}  // namespace
}  // namespace zephrion::test
