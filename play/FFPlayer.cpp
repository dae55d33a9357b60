// The player component's operations: library loading, open, stop, pause, seek, snapshot, settings.
#include "play/FFPlayer.h"

#include <chrono>

#include "media/FFLog.h"
#include "media/FormatText.h"
#include "media/MainThread.h"
#include "play/PlayerEngine.h"

namespace zephrion {
namespace {

// SDL's Linux drivers behind the driver choices ("" = SDL's own choice).
std::string AudioDriverName(TAudioDriver driver) {
  switch (driver) {
    case adDirectSound:
      return "pulseaudio";
    case adWaveOut:
      return "alsa";
    case adDefault:
      break;
  }
  return {};
}

// Both x11 choices get the same name here; Open tells them apart by the separate flag it passes to
// Init, which is true only for vdDirectDraw.
std::string VideoDriverName(TVideoDriver driver) { return driver == vdDefault ? std::string() : "x11"; }

// How long Stop waits for the play thread before it asks again (and for the player lock of a forced stop).
constexpr std::chrono::milliseconds kStopPass{100};

}  // namespace

TCustomPlayer::TCustomPlayer()
    : FDecoder(std::make_unique<TFFDecoder>()), FEngine(std::make_unique<TPlayerEngine>(*this)) {
  Version = "2.5";
  FEngine->ResetPlaybackFields();
}

TCustomPlayer::~TCustomPlayer() {
  // The handlers go first because the event thread looks them up when a delivery runs: the psStop
  // that the Stop below brings about then finds none to call.
  FEngine->Handlers.Clear();
  Stop(true);
  // Stop joins the play thread only. The event thread uses the engine through its captured
  // pointer, so it has to end before the members are destroyed.
  FEngine->EndEventThread();
  FEngine->FreeRetired();
}

bool TCustomPlayer::AVLibLoaded() const { return AreLibsLoaded(kPlayerLibraries); }

bool TCustomPlayer::LoadAVLib(const std::string& folder) {
  if (!folder.empty()) SetLibraryPath(folder);
  if (LoadLibs(kPlayerLibraries)) return true;
  FLastErrorMessage = GetLastLoadError();
  return false;
}

bool TCustomPlayer::Open(const std::string& fileName, uint64_t windowHandle, bool paused) {
  if (!AVLibLoaded()) {
    FLastErrorMessage = "libav or libsdl not loaded.";
    return false;
  }
  // From here on a failed Open has already ended the former playback; only the library check above
  // leaves it running.
  Stop(true);
  TPlayerEngine& engine = *FEngine;
  // What Open needs no display for, it plays without video.
  if (FSettings.DisableDisplay) FSettings.DisableVideo = true;
  // Nothing of the last playback runs any more: its threads never see the settings change.
  engine.Settings = FSettings;
  engine.WindowHandle = windowHandle;
  // This is the engine's copy, so a setter called later, for instance in the file-open handler,
  // changes FSettings but not this playback.
  const TPlayerSettings& settings = engine.Settings;
  engine.FreeRetired();
  engine.PlayEvents.Clear();
  engine.Audio = engine.Factory.MakeAudio();
  engine.Video = engine.Factory.MakeVideo();
  // Each failure exit below runs this, so a failed Open leaves no output running and AudioReady
  // false.
  const auto shutDown = [&engine] {
    engine.Video->Shutdown();
    engine.Audio->Shutdown();
    engine.AudioReady = false;
  };

  std::string error;
  if (!settings.DisableDisplay && !engine.Video->Init(windowHandle, VideoDriverName(settings.VideoDriver),
                                                      settings.VideoDriver == vdDirectDraw, error)) {
    FLastErrorMessage = FormatText("Could not initialize SDL with ScreenHandle(%u): %s",
                                   static_cast<unsigned>(windowHandle), error.c_str());
    engine.LogError(FLastErrorMessage);
    shutDown();
    return false;
  }
  // Without a sound device the file plays silently.
  engine.AudioReady = engine.Audio->Init(AudioDriverName(settings.AudioDriver), error);
  if (!engine.AudioReady) engine.LogError("SDL_OpenAudio() failed: " + error);
  engine.Video->SetOwnWindowTitle(settings.OwnWindowTitle.empty() ? "FFPlayer" : settings.OwnWindowTitle);
  if (engine.AudioReady) engine.Log(llDebug, "using audio driver: " + engine.Audio->DriverName());
  if (!settings.DisableDisplay) engine.Log(llDebug, "using video driver: " + engine.Video->DriverName());

  if (!settings.DisableDisplay && !engine.Video->QueryDisplay(error)) {
    FLastErrorMessage = "SDL_GetVideoInfo() failed";
    engine.LogError(FLastErrorMessage);
    shutDown();
    return false;
  }

  if (!engine.StreamOpen(fileName, paused)) {
    FLastErrorMessage = engine.OpenError;
    shutDown();
    return false;
  }
  // Relies on a successful StreamOpen having set Current.
  TPlaybackState& is = *engine.Current.load();
  FFileName = fileName;
  FWindowHandle = windowHandle;
  FDecoder->SetFormatContext(is.FormatContext);

  // The file-open notification, synchronously.
  const auto fileOpen = [this, &is] {
    const TPlayerFileOpenEvent handler = FEngine->Handlers.Get(&TPlayerEventHandlers::OnFileOpen);
    if (!handler) return;
    const int64_t duration = is.IsImageSequence ? 0 : is.FileDuration;
    int frameWidth = -1;
    int frameHeight = -1;
    // A video stream whose width is not known is reported like a file without video, as -1, -1.
    if (is.HasVideo && is.VideoWidth > 0) {
      frameWidth = is.VideoWidth;
      frameHeight = is.VideoHeight;
    }
    // The handler works on copies that are written back after it returns. It has to change the
    // size through its arguments: a SetScreenWidth call made inside it is overwritten here.
    int screenWidth = FEngine->Live.ScreenWidth;
    int screenHeight = FEngine->Live.ScreenHeight;
    handler(this, duration, frameWidth, frameHeight, screenWidth, screenHeight);
    FEngine->Live.ScreenWidth = screenWidth;
    FEngine->Live.ScreenHeight = screenHeight;
  };
  if (settings.TriggerEventInMainThread) {
    RunInMainThread(fileOpen);
  } else {
    fileOpen();
  }

  // Has to come before the play thread starts: StartEventThread ends the previous event thread and
  // clears the queue, so notifications posted earlier could be dropped.
  engine.StartEventThread();
  // Reset before the start, since a reset afterwards could wipe out the signal of a thread that
  // finished at once, and StopWait would miss it.
  engine.PlayThreadDone.Reset();
  try {
    engine.PlayThread.Start([&engine] { engine.PlayThreadBody(); });
  } catch (const std::system_error&) {
    FLastErrorMessage = "SDL_CreateThread() failed.";
    engine.LogError(FLastErrorMessage);
    // No play thread exists to do the ending, so Open does it: the event is set for anyone who
    // waits on it, DoExit runs under the player lock as in StopWait, and psStop makes the event
    // thread, which already runs, deliver it and end.
    engine.PlayThreadDone.Set();
    std::lock_guard<TWaitableLock> guard(engine.PlayerMutex);
    engine.DoExit();
    engine.PostState(psStop);
    shutDown();
    return false;
  }
  return true;
}

// Returns when the play thread is done or Current is null, else after a forced DoExit. Even then
// the thread itself may still be running, which is why Stop joins it afterwards.
void TPlayerEngine::StopWait() {
  int passes = 0;
  for (;;) {
    if (WaitServingCalls(PlayThreadDone, std::chrono::steady_clock::now() + kStopPass)) return;
    if (Current.load() == nullptr) return;
    // A round that does not get the lock is not counted as a pass, so the forced stop happens only
    // with the lock held.
    if (!PlayerMutex.TryLockUntil(std::chrono::steady_clock::now() + kStopPass)) continue;
    std::lock_guard<TWaitableLock> guard(PlayerMutex, std::adopt_lock);
    // Read again under the lock: the playback may have ended between the check above and getting
    // the lock.
    TPlaybackState* is = Current;
    if (is == nullptr) return;
    ++passes;
    // Passes 1 to 10 always repeat the request, passes 11 to 20 only while Reading is false. With
    // kStopPass at 100 ms, a playback that is reading is forced at pass 11, after about 1.1 s, and
    // one that is not at pass 21, after about 2.1 s, plus any time spent on the lock.
    if (passes <= 20 && (passes <= 10 || !is->Reading)) {
      PlayEvents.Push({peQuit});
      continue;
    }
    Log(llWarning, "forced stop of the playback");
    DoExit();
    return;
  }
}

void TCustomPlayer::Stop(bool wait) {
  TPlayerEngine& engine = *FEngine;
  if (TPlaybackState* is = engine.Current.load()) {
    // StreamPause toggles, so it is called only when paused; the playback is set going again
    // before it is asked to quit.
    if (is->Paused) engine.StreamPause(*is);
    engine.PlayEvents.Push({peQuit});
    if (wait) engine.StopWait();
  }
  // Without wait this is only a request. The join and the shutdown of the outputs are left to a
  // later Stop(true), such as the one in Open or in the destructor.
  if (!wait) return;
  // Done even when Current is null, because a playback that ended by itself still leaves its
  // thread to join. The join precedes the shutdown so that the play thread no longer uses the
  // outputs.
  engine.PlayThread.Join();
  engine.FreeRetired();
  // The outputs are null until the first Open has made them.
  if (engine.Video) engine.Video->Shutdown();
  if (engine.Audio) engine.Audio->Shutdown();
  engine.AudioReady = false;
}

void TCustomPlayer::TogglePause() {
  TPlaybackState* is = FEngine->Current.load();
  if (is == nullptr) return;
  FEngine->StreamPause(*is);
  // Paused is read after the toggle, so it names the new state: a running playback gives psPause.
  FEngine->PostState(is->Paused ? psPause : psResume);
}

void TCustomPlayer::Seek(int64_t position, TSeekFlags flags, bool wait) {
  TPlaybackState* is = FEngine->Current.load();
  if (is == nullptr) return;
  // A byte position is passed on as it is; the duration limit and the start time are in
  // microseconds and do not apply to it.
  if ((flags & sfByte) != 0) {
    FEngine->StreamSeek(*is, flags, wait, position, 0);
    return;
  }
  int64_t target = position;
  // With a duration of 60000000 and a start time of 1400000, position 70000000 is cut to 60000000
  // and becomes 61400000 in the file's own time. An unknown duration (-1) sets no limit.
  if (is->FileDuration >= 0 && target > is->FileDuration) target = is->FileDuration;
  target += is->StartTime;
  FEngine->StreamSeek(*is, flags, wait, target, position <= 0 ? 1 : 0);
}

Bitmap* TCustomPlayer::Snapshot() {
  int64_t pictureTime = 0;
  return FEngine->Snapshot(pictureTime);
}

Bitmap* TCustomPlayer::Snapshot(int64_t& pictureTime) { return FEngine->Snapshot(pictureTime); }

TPlayerRect TCustomPlayer::PictureRect() const {
  std::lock_guard<std::mutex> guard(FEngine->DrawLock);
  return FEngine->DrawnRect;
}

void TCustomPlayer::SetOverlayRects(std::vector<TPlayerRect> rects, TOverlayColor color) {
  {
    // The lock is released before the event is pushed, and the rectangles are stored first so that
    // the present it asks for finds them. With nothing open they are just kept.
    std::lock_guard<std::mutex> guard(FEngine->DrawLock);
    FEngine->OverlayRects = std::move(rects);
    FEngine->OverlayColor = color;
  }
  if (FEngine->Current.load() != nullptr) FEngine->PlayEvents.Push({peExpose});
}

void TCustomPlayer::HostResized(int width, int height) {
  if (FEngine->Current.load() != nullptr) FEngine->PlayEvents.Push({peResize, width, height});
}

void TCustomPlayer::HostExposed() {
  if (FEngine->Current.load() != nullptr) FEngine->PlayEvents.Push({peExpose});
}

bool TCustomPlayer::Playing() const { return FEngine->Current.load() != nullptr; }

bool TCustomPlayer::Paused() const {
  const TPlaybackState* is = FEngine->Current.load();
  return is != nullptr && is->Paused;
}

int64_t TCustomPlayer::FileDuration() const {
  const TPlaybackState* is = FEngine->Current.load();
  return is != nullptr ? is->FileDuration : -1;
}

TPlaybackStatistics TCustomPlayer::Statistics() const {
  // Copied under the lock, so the counters belong together.
  std::lock_guard<std::mutex> guard(FEngine->StatisticsLock);
  return FEngine->Counters;
}

// Open makes the outputs from the factory, so a new one counts from the next Open; outputs already
// made stay in use.
void TCustomPlayer::SetOutputFactory(const TPlayerOutputFactory& factory) { FEngine->Factory = factory; }

TPlayState TCustomPlayer::PlayState() const { return FEngine->Status.PlayState; }
// The event thread sets this when it takes a position entry off the queue, before the handler is
// called, so it follows the deliveries and not the decoder.
int64_t TCustomPlayer::CurrentPosition() const { return FEngine->Status.CurrentPosition; }
int64_t TCustomPlayer::LastReportedPosition() const { return FEngine->Status.LastReportedPosition; }
bool TCustomPlayer::Seeking() const { return FEngine->Status.Seeking; }

float TCustomPlayer::GetAspectRatio() const { return FEngine->Live.AspectRatio; }
TAudioVolume TCustomPlayer::GetAudioVolume() const { return FEngine->Live.AudioVolume; }
bool TCustomPlayer::GetMute() const { return FEngine->Live.Mute; }
void TCustomPlayer::SetMute(bool value) { FEngine->Live.Mute = value; }
int TCustomPlayer::GetScreenWidth() const { return FEngine->Live.ScreenWidth; }
void TCustomPlayer::SetScreenWidth(int value) { FEngine->Live.ScreenWidth = value; }
int TCustomPlayer::GetScreenHeight() const { return FEngine->Live.ScreenHeight; }
void TCustomPlayer::SetScreenHeight(int value) { FEngine->Live.ScreenHeight = value; }

void TCustomPlayer::SetAspectRatio(float value) {
  if (value == FEngine->Live.AspectRatio.load()) return;
  FEngine->Live.AspectRatio = value;
  // Pushed after the new value is stored, so the redraw uses it.
  if (FEngine->Current.load() != nullptr) FEngine->PlayEvents.Push({peRedraw});
}

void TCustomPlayer::SetAudioVolume(TAudioVolume value) {
  // Clamped before the single store, so the audio side does not meet a value out of range: 200 is
  // stored as 128, -5 as 0.
  FEngine->Live.AudioVolume = value < 0 ? 0 : value > kMaxAudioVolume ? kMaxAudioVolume : value;
}

void TCustomPlayer::SetOnAudioHook(TPlayerAudioHookEvent handler) {
  FEngine->Handlers.Set(&TPlayerEventHandlers::OnAudioHook, std::move(handler));
}
void TCustomPlayer::SetOnFileOpen(TPlayerFileOpenEvent handler) {
  // Open looks this handler up once, right after the file is opened, so it has to be set before
  // Open.
  FEngine->Handlers.Set(&TPlayerEventHandlers::OnFileOpen, std::move(handler));
}
void TCustomPlayer::SetOnPosition(TPlayerPositionEvent handler) {
  // Looked up anew for each delivery: a handler replaced during playback is used from the next
  // delivery on, also for entries already queued.
  FEngine->Handlers.Set(&TPlayerEventHandlers::OnPosition, std::move(handler));
}
void TCustomPlayer::SetOnState(TPlayerStateEvent handler) {
  FEngine->Handlers.Set(&TPlayerEventHandlers::OnState, std::move(handler));
}
void TCustomPlayer::SetOnVideoHook(TPlayerVideoHookEvent handler) {
  FEngine->Handlers.Set(&TPlayerEventHandlers::OnVideoHook, std::move(handler));
}
void TCustomPlayer::SetOnWindowClose(TPlayerWindowCloseEvent handler) {
  FEngine->Handlers.Set(&TPlayerEventHandlers::OnWindowClose, std::move(handler));
}

}  // namespace zephrion
