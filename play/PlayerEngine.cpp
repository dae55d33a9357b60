// Opening and closing a playback, seeking, pausing, the clocks and the presentation time of a picture.
#include "play/PlayerEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "media/FFLog.h"
#include "media/MainThread.h"

namespace zephrion {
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
  OpenError.clear();
  PlaybackFailed = false;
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
    OpenError = "SDL_CreateThread() failed.";
    LogError(OpenError);
    Owned.reset();
    return false;
  }
  // Wait for the open result; the read thread may hand log lines to the main thread meanwhile.
  WaitServingCalls(is.OpenDecided);
  if (is.OpenStatus.load() > 0) {
    Current = &is;
    if (!is.HasVideo && !Settings.DisableDisplay) is.ShowAudio = 1;
    try {
      is.RefreshThread.Start([this, &is] {
        RunGuarded("refresh", [this, &is] {
          ProbeThread("refresh");
          RefreshThreadBody(&is);
        });
      });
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
  Status.LastReportedPosition = AV_NOPTS_VALUE;
  Status.CurrentPosition = -1;
  SeekDone.Set();
  Status.Seeking = false;
}

void TPlayerEngine::StreamSeek(TPlaybackState& is, int flags, bool wait, int64_t position, int64_t relative) {
  {
    std::lock_guard<std::mutex> guard(is.RequestLock);
    if (is.Seek.Requested) return;
    is.Seek.Requested = true;
    is.Seek.Flags = flags;
    is.Seek.Target = position;
    is.Seek.Relative = relative;
    is.Seek.DecodeWhilePaused = is.Paused.load();
    Status.Seeking = true;
    SeekDone.Reset();
  }
  is.WakeForRequest();
  if (!wait) return;
  WaitServingCalls(SeekDone);
  if (is.HasVideo) WaitServingCalls(FrameReady);
}

void TPlayerEngine::StreamPause(TPlaybackState& is) {
  if (Current.load() == nullptr) return;
  {
    std::lock_guard<std::mutex> guard(is.RequestLock);
    const double now = PlayerNowSeconds();
    if (is.Paused) {
      // The pictures' timing resumes after the pause; their clock runs on from where it stood.
      const double running = is.PictureClock.Running(now);
      is.FrameTimer = is.FrameTimer + running - is.PictureClock.Time();
      is.PictureClock.Set(is.ReadPauseResult != AVERROR(ENOSYS) ? running : is.PictureClock.Time(), now);
      is.Paused = false;
    } else {
      // A seek still under way ends on its picture: the decoders go on to it while paused.
      if (is.HasVideo && (is.Seek.Requested || is.Seek.UnderWay)) is.Seek.DecodeWhilePaused = true;
      is.Paused = true;
    }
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

// The sound's clock moves with each hand-over to the device: it is read as set.
double TPlayerEngine::GetAudioClock(const TPlaybackState& is) const { return is.SoundClock.Time(); }

void TPlayerEngine::PublishAudioClock(TPlaybackState& is) const {
  double end = is.AudioClock;
  // Of decoded samples only what was handed over counts; silence moves no clock.
  if (!is.AudioBufSilent && is.HasAudio && is.AudioSampleRate > 0 && is.AudioChannels > 0)
    end -= static_cast<double>(is.AudioBufSize - is.AudioBufIndex) / (is.AudioSampleRate * 2.0 * is.AudioChannels);
  is.SoundClock.Set(end, PlayerNowSeconds());
}

double TPlayerEngine::GetVideoClock(const TPlaybackState& is) const {
  if (is.Paused) return is.PictureClock.Time();
  if (is.PictureClock.IsSet()) return is.PictureClock.Running(PlayerNowSeconds());
  return static_cast<double>(is.StartTime) / 1000000.0;
}

double TPlayerEngine::GetExternalClock(const TPlaybackState& is) const {
  return is.ExternalClock.Running(PlayerNowSeconds());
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
  Status.PlayState = state;
  bool hasHandler = Handlers.Has(&TPlayerEventHandlers::OnState);
  if (hasHandler) {
    QueueNotification({nkState, state, 0});
  } else if (state == psStop) {
    QueueNotification({nkEndEventThread, state, 0});
  }
}

void TPlayerEngine::QueueNotification(const TPlayerNotification& entry) { Notifications.Push(entry); }

}  // namespace zephrion
