// Opening and closing a playback, seeking, pausing, the clocks and the presentation time of a picture.
#include "play/PlayerEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "media/FFLog.h"
#include "media/MainThread.h"

namespace zephrion {
namespace {

// How often a wait on the main thread serves the main-thread call queue.
constexpr int kOpenPumpMs = 10;

}  // namespace

int64_t PlayerNowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
double PlayerNowSeconds() { return static_cast<double>(PlayerNowMicros()) / 1000000.0; }

void TPlayEventQueue::Push(TPlayEventEntry entry) {
  {
    std::lock_guard<std::mutex> guard(Lock);
    Entries.push_back(entry);
  }
  Changed.notify_one();
}

std::optional<TPlayEventEntry> TPlayEventQueue::WaitPop(int milliseconds) {
  std::unique_lock<std::mutex> guard(Lock);
  const auto queued = [this] { return !Entries.empty(); };
  if (milliseconds < 0) {
    Changed.wait(guard, queued);
  } else if (!Changed.wait_for(guard, std::chrono::milliseconds(milliseconds), queued)) {
    return std::nullopt;
  }
  const TPlayEventEntry entry = Entries.front();
  Entries.pop_front();
  return entry;
}

void TPlayEventQueue::Clear() {
  std::lock_guard<std::mutex> guard(Lock);
  Entries.clear();
}

TPlayerEngine::TPlayerEngine(TCustomPlayer& player) : Player(player), Factory(SdlOutputFactory()) {}

TPlayerEngine::~TPlayerEngine() = default;

void TPlayerEngine::Log(TLogLevel level, const std::string& text) { GetLogger().Log(&Player, level, text); }
void TPlayerEngine::LogError(const std::string& text) { Log(llError, text); }

bool TPlayerEngine::WaitPumping(TEvent& event, int stepMs, int totalMs) {
  const bool onMain = IsMainThread();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(totalMs);
  for (;;) {
    if (event.WaitFor(stepMs)) return true;
    if (onMain) CheckSynchronize();
    if (totalMs >= 0 && std::chrono::steady_clock::now() >= deadline) return event.IsSet();
  }
}

bool TPlayerEngine::StreamOpen(const std::string& fileName, bool paused) {
  {
    std::lock_guard<std::mutex> guard(StatisticsLock);
    Counters = {};
  }
  // Both picture converters start afresh with every file (the video thread uses the hook's from now on).
  HookConverter.reset();
  {
    std::lock_guard<std::mutex> guard(SnapshotLock);
    SnapshotConverter.reset();
  }
  Owned = std::make_unique<TPlaybackState>();
  TPlaybackState& is = *Owned;
  if (paused) {
    is.Paused = true;
    is.PauseAfterFrames = 1;
  }
  is.FileName = fileName;
  is.SyncType = stAudioMaster;
  try {
    is.ReadThread.Start([this, &is] { ReadThreadBody(&is); });
  } catch (const std::system_error&) {
    Player.FLastErrorMessage = "SDL_CreateThread() failed.";
    LogError(Player.FLastErrorMessage);
    Owned.reset();
    return false;
  }
  // Wait for the open result; the read thread may hand log lines to the main thread meanwhile.
  WaitPumping(is.OpenDecided, kOpenPumpMs);
  if (is.OpenStatus.load() > 0) {
    Current = &is;
    if (!is.HasVideo && !Player.FDisableDisplay) is.ShowAudio = 1;
    try {
      is.RefreshThread.Start([this, &is] { RefreshThreadBody(&is); });
    } catch (const std::system_error&) {
      // Without refreshes nothing is shown: the playback ends at once.
      PlayEvents.Push({peQuit});
    }
    return true;
  }
  // A failed open has closed everything again by now; the read thread only ends.
  is.ReadThread.Join();
  Owned.reset();
  ResetPlaybackFields();
  return false;
}

void TPlayerEngine::ResetPlaybackFields() {
  Player.FLastReportedPosition = AV_NOPTS_VALUE;
  Player.FCurrentPosition = -1;
  SeekDone.Set();
  Player.FSeeking = false;
}

void TPlayerEngine::StreamSeek(TPlaybackState& is, int flags, bool wait, int64_t position, int64_t relative) {
  if (is.SeekRequest.load()) return;
  Player.FSeeking = true;
  is.PausedAtSeek = is.Paused.load();
  is.SeekPos = position;
  is.SeekRel = relative;
  is.SeekFlags = flags;
  SeekDone.Reset();
  is.SeekRequest = true;
  is.WakeForRequest();
  if (!wait) return;
  WaitPumping(SeekDone, 100);
  if (is.HasVideo) WaitPumping(FrameReady, 100);
}

void TPlayerEngine::StreamPause(TPlaybackState& is) {
  if (!SeekDone.WaitFor(250)) SeekDone.Set();
  if (Current.load() == nullptr) return;
  const double now = PlayerNowSeconds();
  if (is.Paused) {
    is.FrameTimer = is.FrameTimer + now + is.VideoCurrentPTSDrift - is.VideoCurrentPTS;
    if (is.ReadPauseResult != AVERROR(ENOSYS)) is.VideoCurrentPTS = is.VideoCurrentPTSDrift + now;
    is.VideoCurrentPTSDrift = is.VideoCurrentPTS - now;
    is.Paused = false;
  } else {
    if (is.HasVideo && !FrameReady.WaitFor(250)) FrameReady.Set();
    if (Current.load() == nullptr) return;
    is.Paused = true;
  }
  is.WakeForRequest();
}

void TPlayerEngine::StreamClose(TPlaybackState& is) {
  is.AbortRequest = true;
  is.WakeForRequest();
  is.ReadThread.Join();
  is.RefreshThread.Join();
  for (TVideoPicture& picture : is.PictQ) {
    std::lock_guard<std::mutex> overlay(picture.OverlayLock);
    picture.Frame.reset();
    picture.Buffer.reset();
    picture.HasOverlay = false;
  }
  std::lock_guard<std::mutex> guard(is.SubPQMutex);
  for (TSubPicture& sub : is.SubPQ) av::avsubtitle_free(&sub.Sub);
}

void TPlayerEngine::DoExit() {
  TPlaybackState* is = Current.exchange(nullptr);
  if (is == nullptr) return;
  StreamClose(*is);
  // Freed later on the main thread: the main thread's operations may still hold the pointer.
  Retired = std::move(Owned);
  ResetPlaybackFields();
}

void TPlayerEngine::FreeRetired() {
  Retired.reset();
  if (Current.load() == nullptr) Owned.reset();
}

double TPlayerEngine::GetAudioClock(const TPlaybackState& is) const { return is.PlayedAudioEnd; }

void TPlayerEngine::PublishAudioClock(TPlaybackState& is) const {
  double end = is.AudioClock;
  // Of decoded samples only what was handed over counts; silence moves no clock.
  if (!is.AudioBufSilent && is.HasAudio && is.AudioSampleRate > 0 && is.AudioChannels > 0)
    end -= static_cast<double>(is.AudioBufSize - is.AudioBufIndex) / (is.AudioSampleRate * 2.0 * is.AudioChannels);
  is.PlayedAudioEnd = end;
}

double TPlayerEngine::GetVideoClock(const TPlaybackState& is) const {
  if (is.Paused) return is.VideoCurrentPTS;
  if (is.VideoCurrentPTSDrift != 0) return is.VideoCurrentPTSDrift + PlayerNowSeconds();
  return static_cast<double>(is.StartTime) / 1000000.0;
}

double TPlayerEngine::GetExternalClock(const TPlaybackState& is) const {
  return is.ExternalClock + static_cast<double>(PlayerNowMicros() - is.ExternalClockTime) * 0.000001;
}

double TPlayerEngine::GetMasterClock(const TPlaybackState& is) const {
  switch (is.SyncType) {
    case stVideoMaster:
      return is.HasVideo ? GetVideoClock(is) : GetAudioClock(is);
    case stAudioMaster:
      return is.HasAudio ? GetAudioClock(is) : GetVideoClock(is);
    case stExternalClock:
      break;
  }
  return GetExternalClock(is);
}

double TPlayerEngine::ComputeTargetTime(TPlaybackState& is, double pts) {
  double delay = pts - is.FrameLastPTS;
  if (delay <= 0 || delay >= 10.0) {
    delay = is.FrameLastDelay;
  } else {
    is.FrameLastDelay = delay;
  }
  is.FrameLastPTS = pts;
  if ((is.SyncType == stAudioMaster && is.HasAudio) || is.SyncType == stExternalClock) {
    const double diff = GetVideoClock(is) - GetMasterClock(is);
    const double threshold = std::max(playconst::kSyncThreshold, delay);
    if (std::fabs(diff) < playconst::kNoSyncThreshold) {
      if (diff <= -threshold) {
        delay = 0;
      } else if (diff >= threshold) {
        delay = 2 * delay;
      }
    }
  }
  is.FrameTimer = is.FrameTimer + delay;
  return is.FrameTimer;
}

void TPlayerEngine::CountShown(double pts) {
  std::lock_guard<std::mutex> guard(StatisticsLock);
  ++Counters.PicturesShown;
  Counters.LastShownTime = pts;
}

void TPlayerEngine::CountDropped() {
  std::lock_guard<std::mutex> guard(StatisticsLock);
  ++Counters.PicturesDropped;
}

void TPlayerEngine::CountRedrawn() {
  std::lock_guard<std::mutex> guard(StatisticsLock);
  ++Counters.PicturesRedrawn;
}

void TPlayerEngine::PostState(TPlayState state) {
  Player.FPlayState = state;
  bool hasHandler;
  {
    std::lock_guard<std::mutex> guard(Player.FHandlerLock);
    hasHandler = static_cast<bool>(Player.FOnState);
  }
  if (hasHandler) {
    QueueNotification({nkState, state, 0});
  } else if (state == psStop) {
    QueueNotification({nkEndEventThread, state, 0});
  }
}

void TPlayerEngine::QueueNotification(const TPlayerNotification& entry) { Notifications.Push(entry); }

}  // namespace zephrion
