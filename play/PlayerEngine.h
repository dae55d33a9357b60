// The player's machinery behind TCustomPlayer: the current playback and its threads (read, video,
// subtitle, refresh, the audio device callback), the play thread that owns the display, the event thread
// that delivers notifications, and the synchronisation objects they share.
//
// Files: PlayerEngine.cpp (open, close, seek, pause, clocks), ReadThread.cpp, AudioPath.cpp,
// VideoDecoding.cpp, PictureQueue.cpp, SubtitleQueue.cpp, RefreshTimer.cpp (refresh timing),
// PlayPosition.cpp (position and end), Display.cpp (drawing, snapshot, hook), PlayThread.cpp (display
// events), EventThread.cpp (notifications).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "media/BitmapConverter.h"
#include "media/Event.h"
#include "play/FFPlayer.h"
#include "play/Notifications.h"
#include "play/PlaybackState.h"
#include "play/PlayerHandlers.h"
#include "play/PlayerOutputs.h"
#include "play/PlayerSettings.h"
#include "play/PumpedThread.h"
#include "play/WaitableLock.h"

namespace zephrion {

// Events handled on the play thread (numbers as the display events they stand for).
enum TPlayEvent : int {
  peQuitRequest = 12,  // the own window was closed
  peResize = 16,
  peExpose = 17,
  peAllocPicture = 24,
  peRefresh = 25,
  peQuit = 26,
  peRedraw = 27,
};

struct TPlayEventEntry {
  TPlayEvent Kind = peRefresh;
  int Width = 0;  // peResize
  int Height = 0;
};

class TPlayEventQueue {
 public:
  void Push(TPlayEventEntry entry);
  // Milliseconds < 0: no time-out.
  std::optional<TPlayEventEntry> WaitPop(int milliseconds);
  void Clear();

 private:
  std::mutex Lock;
  std::condition_variable Changed;
  std::deque<TPlayEventEntry> Entries;
};

// What the refresh thread waits for next.
struct TRefreshPlan {
  uint64_t Serial = 0;  // the picture (0: none queued that no refresh was posted for)
  double Due = 0;       // its wall clock time, seconds
  bool Tick = false;    // no picture queued, and the running clock's position still moves on
};

// What the engine tells about the playback; the player's state getters read it.
struct TPlayerStatus {
  std::atomic<TPlayState> PlayState{psStop};
  std::atomic<int64_t> CurrentPosition{-1};
  std::atomic<int64_t> LastReportedPosition{INT64_MIN};
  std::atomic<bool> Seeking{false};
};

class TPlayerEngine {
 public:
  explicit TPlayerEngine(TCustomPlayer& player);
  ~TPlayerEngine();

  // The sender of the events (and the decoder whose format context follows the open file).
  TCustomPlayer& Player;

  // The current playback's settings, copied at Open (before any of its threads starts), and its window
  // (0: the player's own).
  TPlayerSettings Settings;
  uint64_t WindowHandle = 0;
  TPlayerLiveSettings Live;
  TPlayerHandlers Handlers;
  TPlayerStatus Status;
  // Why the last open failed; written by the read thread before it decides the open.
  std::string OpenError;

  // --- PlayerEngine.cpp ---
  bool StreamOpen(const std::string& fileName, bool paused);
  void StreamSeek(TPlaybackState& is, int flags, bool wait, int64_t position, int64_t relative);
  void StreamPause(TPlaybackState& is);
  void StreamClose(TPlaybackState& is);
  // Stop's wait: repeats the quit event every ~100 ms and forces the stop after 10 passes with a blocked
  // read or after 20 passes.
  void StopWait();
  void DoExit();
  void ResetPlaybackFields();
  // Frees the playback DoExit retired (main thread).
  void FreeRetired();
  // The sound clock: the time at the end of the samples handed to the device so far.
  double GetAudioClock(const TPlaybackState& is) const;
  // Called by the device thread at the end of each callback.
  void PublishAudioClock(TPlaybackState& is) const;
  double GetVideoClock(const TPlaybackState& is) const;
  double GetExternalClock(const TPlaybackState& is) const;
  double GetMasterClock(const TPlaybackState& is) const;
  double ComputeTargetTime(TPlaybackState& is, double pts);
  void PostState(TPlayState state);
  void QueueNotification(const TPlayerNotification& entry);
  void LogError(const std::string& text);
  void Log(TLogLevel level, const std::string& text);

  // --- ReadThread.cpp ---
  void ReadThreadBody(TPlaybackState* is);
  // Reads the packets into the queues and performs the seeks until the abort.
  void ReadPackets(TPlaybackState& is);
  bool StreamComponentOpen(TPlaybackState& is, int streamIndex);
  // Body runs guarded (RunGuarded) under the thread name Name.
  bool StartDecoderThread(TPumpedThread& thread, const char* name, std::function<void()> body);
  void StreamComponentClose(TPlaybackState& is, int streamIndex);

  // --- AudioPath.cpp ---
  bool AudioOpen(TPlaybackState& is, AVCodecContext& codec);
  int AudioDecodeFrame(TPlaybackState& is, double& pts);
  // After an exact seek: drops the part of the converted Samples (sample frames in AudioBuf, starting at
  // AudioClock) that plays before the target; the sample frames left.
  int DropSoundBeforeSeekTarget(TPlaybackState& is, int samples, bool timed);
  int SynchronizeAudio(TPlaybackState& is, uint8_t* samples, int size, double pts);
  void UpdateSampleDisplay(TPlaybackState& is, const uint8_t* samples, int size);
  void AudioCallback(TPlaybackState& is, uint8_t* stream, int length);
  // The callback's work: Length bytes of sound (or silence) into Stream.
  void FillAudio(TPlaybackState& is, uint8_t* stream, int length);

  // --- VideoDecoding.cpp ---
  void VideoThreadBody(TPlaybackState* is);
  int GetVideoFrame(TPlaybackState& is, AVFrame& frame, int64_t& pts, int64_t& pos);
  // After an exact seek: true when Frame is shown before the target and is dropped (kept as the last one).
  bool DropBeforeSeekTarget(TPlaybackState& is, AVFrame& frame);
  int OutputPicture(TPlaybackState& is, AVFrame& frame, double pts, int64_t pos);

  // --- PictureQueue.cpp ---
  int QueuePicture(TPlaybackState& is, AVFrame& frame, double pts, int64_t pos);
  void AllocPicture(TPlaybackState& is);
  // Play thread, after Slot's picture went to the screen: it stays for the snapshot (TShownPicture).
  void KeepShownPicture(TPlaybackState& is, int slot);

  // --- SubtitleQueue.cpp ---
  void SubtitleThreadBody(TPlaybackState* is);
  // Refresh of the picture at Pts: the subtitles whose time is over leave the queue (all of them after a
  // change of the subtitle stream).
  void ExpireSubtitles(TPlaybackState& is, double pts);

  // --- RefreshTimer.cpp ---
  void RefreshThreadBody(TPlaybackState* is);
  // The first queued picture that no pending refresh covers (Posted: the serial of the newest picture a
  // refresh was posted for) and when it is due; whether refreshes still tick without a queued picture.
  // Tells QueuePicture to wake the refresh thread when no picture is left to wait for.
  TRefreshPlan PlanRefresh(TPlaybackState& is, uint64_t posted);
  void VideoRefreshTimer(TPlaybackState& is, bool advance);

  // --- PlayPosition.cpp ---
  void UpdatePosition();
  // Position, or the highest one reached since the last flush when it is lower (PlaybackState.h).
  int64_t HoldBackSteps(TPlaybackState& is, int64_t position);
  // Posts psEnd (with the file's duration as the last position) once the file is drained and its last
  // picture was shown.
  void ReportEndWhenShown(TPlaybackState& is);

  // --- Display.cpp ---
  int VideoOpen(TPlaybackState& is, bool force);
  void VideoDisplay(TPlaybackState& is);
  // Upload: the slot's planes go to its texture first (only for a slot taken from the queue).
  void DrawPicture(TPlaybackState& is, int slot, bool upload);
  void DrawAudioVisualisation(TPlaybackState& is);
  bool RunVideoHook(TPlaybackState& is, const AVFrame& source, TVideoPicture& overlay, double pts);
  Bitmap* Snapshot(int64_t& pictureTime);
  // Draws the host's overlay rectangles and presents; Picture is where the picture went (empty: none).
  void Present(const TPlayerRect& picture);

  // --- ThreadGuard.cpp ---
  // Runs a thread's Body; an exception from it ends the playback (FailPlayback) and makes it false.
  template <typename TBody>
  bool RunGuarded(const char* thread, TBody&& body) noexcept {
    try {
      body();
      return true;
    } catch (const std::exception& exception) {
      FailPlayback(thread, exception.what());
    } catch (...) {
      FailPlayback(thread, "unknown exception");
    }
    return false;
  }
  // Logs "THREAD thread failed: ERROR" (at error level) and asks the play thread to end the playback,
  // which posts psStop; only the first failure of a playback counts.
  void FailPlayback(const char* thread, const char* error) noexcept;
  // The factory's thread probe, when there is one.
  void ProbeThread(const char* thread) const {
    if (Factory.ThreadProbe) Factory.ThreadProbe(thread);
  }
  std::atomic<bool> PlaybackFailed{false};  // since the last Open

  // --- PlayThread.cpp ---
  void PlayThreadBody();
  // The play thread's work until the playback ends: psPlay, then the display events.
  void HandlePlayEvents();

  // --- EventThread.cpp ---
  void StartEventThread();
  void EndEventThread();
  // InMainThread: the deliveries run on the main thread.
  void EventThreadBody(bool inMainThread);

  // The current playback (null when none); the object stays alive until the main thread frees it.
  std::atomic<TPlaybackState*> Current{nullptr};
  std::unique_ptr<TPlaybackState> Owned;
  std::unique_ptr<TPlaybackState> Retired;

  // Outputs of the playback (made in Open, shut down by Stop).
  TPlayerOutputFactory Factory;
  std::unique_ptr<TAudioOutput> Audio;
  std::unique_ptr<TVideoOutput> Video;
  bool AudioReady = false;  // Audio->Init succeeded

  // Taken by the play thread for each event and by a forced stop (which gives up on it after a while).
  TWaitableLock PlayerMutex;
  TEvent SeekDone{true};
  TEvent FrameReady{true};
  TEvent PlayThreadDone{true};
  TPlayEventQueue PlayEvents;
  TPumpedThread PlayThread;

  TNotificationQueue Notifications;
  TPumpedThread EventThread;
  std::atomic<bool> EventThreadTerminated{true};
  // Event threads ended from inside one of their own deliveries: joined at the next chance.
  std::vector<TPumpedThread> EndedEventThreads;
  std::atomic<int> DeliveryDepth{0};  // deliveries running on the main thread

  // Audio callback time (wall clock, microseconds), 0 when none.
  std::atomic<int64_t> AudioCallbackTime{0};

  // Play thread: the size last asked of the surface.
  int RequestedWidth = 0;
  int RequestedHeight = 0;
  // Play thread: the audio visualisation canvas (R, G, B) and its spectrum column.
  std::vector<uint8_t> Canvas;
  std::vector<int16_t> Ring;
  int CanvasWidth = 0;
  int CanvasHeight = 0;
  int SpectrumX = 0;
  int VisualStart = 0;
  std::vector<float> RdftIn;
  std::vector<AVComplexFloat> RdftOut[2];
  int RdftBits = 0;
  TTxPtr Rdft;
  av_tx_fn RdftFn = nullptr;

  // Where the picture was drawn, and what is drawn over it.
  mutable std::mutex DrawLock;
  TPlayerRect DrawnRect;
  std::vector<TPlayerRect> OverlayRects;
  TOverlayColor OverlayColor;

  mutable std::mutex StatisticsLock;
  TPlaybackStatistics Counters;
  void CountShown(double pts);
  void CountDropped();
  void CountRedrawn();

  // Snapshot (caller's thread) and video hook (video thread) converters, 24 bits, made on first use.
  std::unique_ptr<TBitmapConverter> SnapshotConverter;
  std::unique_ptr<Bitmap> SnapshotBitmap;
  std::unique_ptr<TBitmapConverter> HookConverter;
  std::mutex SnapshotLock;
};

// Wall clock in microseconds and seconds.
int64_t PlayerNowMicros();
double PlayerNowSeconds();

}  // namespace zephrion
