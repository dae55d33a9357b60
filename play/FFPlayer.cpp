// The player component's operations: library loading, open, stop, pause, seek, snapshot, settings.
#include "play/FFPlayer.h"

#include <chrono>
#include <thread>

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

std::string VideoDriverName(TVideoDriver driver) { return driver == vdDefault ? std::string() : "x11"; }

// Tries the lock every few milliseconds until Limit has passed.
bool TryLockFor(std::unique_lock<std::mutex>& guard, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!guard.try_lock()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace

TCustomPlayer::TCustomPlayer()
    : FDecoder(std::make_unique<TFFDecoder>()), FEngine(std::make_unique<TPlayerEngine>(*this)) {
  Version = "2.5";
  FEngine->ResetPlaybackFields();
}

TCustomPlayer::~TCustomPlayer() {
  {
    std::lock_guard<std::mutex> guard(FHandlerLock);
    FOnPosition = nullptr;
    FOnState = nullptr;
    FOnAudioHook = nullptr;
    FOnVideoHook = nullptr;
    FOnFileOpen = nullptr;
    FOnWindowClose = nullptr;
  }
  Stop(true);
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
  Stop(true);
  TPlayerEngine& engine = *FEngine;
  engine.FreeRetired();
  engine.PlayEvents.Clear();
  engine.Audio = engine.Factory.MakeAudio();
  engine.Video = engine.Factory.MakeVideo();
  const auto shutDown = [&engine] {
    engine.Video->Shutdown();
    engine.Audio->Shutdown();
    engine.AudioReady = false;
  };

  std::string error;
  if (!FDisableDisplay &&
      !engine.Video->Init(windowHandle, VideoDriverName(FVideoDriver), FVideoDriver == vdDirectDraw, error)) {
    FLastErrorMessage = FormatText("Could not initialize SDL with ScreenHandle(%u): %s",
                                   static_cast<unsigned>(windowHandle), error.c_str());
    engine.LogError(FLastErrorMessage);
    shutDown();
    return false;
  }
  // Without a sound device the file plays silently.
  engine.AudioReady = engine.Audio->Init(AudioDriverName(FAudioDriver), error);
  if (!engine.AudioReady) engine.LogError("SDL_OpenAudio() failed: " + error);
  engine.Video->SetOwnWindowTitle(FOwnWindowTitle.empty() ? "FFPlayer" : FOwnWindowTitle);
  if (engine.AudioReady) engine.Log(llDebug, "using audio driver: " + engine.Audio->DriverName());
  if (!FDisableDisplay) engine.Log(llDebug, "using video driver: " + engine.Video->DriverName());

  if (FDisableDisplay) {
    FDisableVideo = true;
  } else if (!engine.Video->QueryDisplay(error)) {
    FLastErrorMessage = "SDL_GetVideoInfo() failed";
    engine.LogError(FLastErrorMessage);
    shutDown();
    return false;
  }

  if (!engine.StreamOpen(fileName, paused)) {
    shutDown();
    return false;
  }
  TPlaybackState& is = *engine.Current.load();
  FFileName = fileName;
  FWindowHandle = windowHandle;
  FDecoder->SetFormatContext(is.FormatContext);

  // The file-open notification, synchronously.
  const auto fileOpen = [this, &is] {
    TPlayerFileOpenEvent handler;
    {
      std::lock_guard<std::mutex> guard(FHandlerLock);
      handler = FOnFileOpen;
    }
    if (!handler) return;
    const int64_t duration = is.IsImageSequence ? 0 : is.FileDuration;
    int frameWidth = -1;
    int frameHeight = -1;
    if (is.HasVideo && is.VideoWidth > 0) {
      frameWidth = is.VideoWidth;
      frameHeight = is.VideoHeight;
    }
    int screenWidth = FScreenWidth;
    int screenHeight = FScreenHeight;
    handler(this, duration, frameWidth, frameHeight, screenWidth, screenHeight);
    FScreenWidth = screenWidth;
    FScreenHeight = screenHeight;
  };
  if (FTriggerEventInMainThread) {
    RunInMainThread(fileOpen);
  } else {
    fileOpen();
  }

  engine.StartEventThread();
  engine.PlayThreadDone.Reset();
  try {
    engine.PlayThread.Start([&engine] { engine.PlayThreadBody(); });
  } catch (const std::system_error&) {
    FLastErrorMessage = "SDL_CreateThread() failed.";
    engine.LogError(FLastErrorMessage);
    engine.PlayThreadDone.Set();
    std::lock_guard<std::mutex> guard(engine.PlayerMutex);
    engine.DoExit();
    engine.PostState(psStop);
    shutDown();
    return false;
  }
  return true;
}

void TPlayerEngine::StopWait() {
  int passes = 0;
  for (;;) {
    if (PlayThreadDone.WaitFor(100)) return;
    if (IsMainThread()) CheckSynchronize();
    if (Current.load() == nullptr) return;
    std::unique_lock<std::mutex> guard(PlayerMutex, std::defer_lock);
    if (!TryLockFor(guard, std::chrono::milliseconds(100))) continue;
    TPlaybackState* is = Current;
    if (is == nullptr) return;
    ++passes;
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
    if (is->Paused) engine.StreamPause(*is);
    engine.PlayEvents.Push({peQuit});
    if (wait) engine.StopWait();
  }
  if (!wait) return;
  engine.PlayThread.Join();
  engine.FreeRetired();
  if (engine.Video) engine.Video->Shutdown();
  if (engine.Audio) engine.Audio->Shutdown();
  engine.AudioReady = false;
}

void TCustomPlayer::TogglePause() {
  TPlaybackState* is = FEngine->Current.load();
  if (is == nullptr) return;
  FEngine->StreamPause(*is);
  FEngine->PostState(is->Paused ? psPause : psResume);
}

void TCustomPlayer::Seek(int64_t position, TSeekFlags flags, bool wait) {
  TPlaybackState* is = FEngine->Current.load();
  if (is == nullptr) return;
  if ((flags & sfByte) != 0) {
    FEngine->StreamSeek(*is, flags, wait, position, 0);
    return;
  }
  int64_t target = position;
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
  std::lock_guard<std::mutex> guard(FEngine->StatisticsLock);
  return FEngine->Counters;
}

void TCustomPlayer::SetOutputFactory(const TPlayerOutputFactory& factory) { FEngine->Factory = factory; }

void TCustomPlayer::SetAspectRatio(float value) {
  if (value == FAspectRatio.load()) return;
  FAspectRatio = value;
  if (FEngine->Current.load() != nullptr) FEngine->PlayEvents.Push({peRedraw});
}

void TCustomPlayer::SetAudioVolume(TAudioVolume value) {
  FAudioVolume = value < 0 ? 0 : value > kMaxAudioVolume ? kMaxAudioVolume : value;
}

void TCustomPlayer::SetOnAudioHook(TPlayerAudioHookEvent handler) {
  std::lock_guard<std::mutex> guard(FHandlerLock);
  FOnAudioHook = std::move(handler);
}
void TCustomPlayer::SetOnFileOpen(TPlayerFileOpenEvent handler) {
  std::lock_guard<std::mutex> guard(FHandlerLock);
  FOnFileOpen = std::move(handler);
}
void TCustomPlayer::SetOnPosition(TPlayerPositionEvent handler) {
  std::lock_guard<std::mutex> guard(FHandlerLock);
  FOnPosition = std::move(handler);
}
void TCustomPlayer::SetOnState(TPlayerStateEvent handler) {
  std::lock_guard<std::mutex> guard(FHandlerLock);
  FOnState = std::move(handler);
}
void TCustomPlayer::SetOnVideoHook(TPlayerVideoHookEvent handler) {
  std::lock_guard<std::mutex> guard(FHandlerLock);
  FOnVideoHook = std::move(handler);
}
void TCustomPlayer::SetOnWindowClose(TPlayerWindowCloseEvent handler) {
  std::lock_guard<std::mutex> guard(FHandlerLock);
  FOnWindowClose = std::move(handler);
}

}  // namespace zephrion
