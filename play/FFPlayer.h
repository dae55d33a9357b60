// The player component: plays one media file with sound into a window of the user interface (or into a
// window of its own), with A/V synchronisation, seeking, pause, aspect-ratio choice and snapshots.
//
// TCustomPlayer holds the component; TFFPlayer is the class the application places, with the settings
// published. All operations are called from the main thread. Position and state notifications are
// delivered by the player's event thread, on the main thread when TriggerEventInMainThread is set (the
// default); waits on the main thread (Open, Stop, Seek with wait) keep CheckSynchronize() turning.
//
// Times are microseconds. The window handle is the native X11 window id of the host (0: the player opens
// a resizable window of its own titled "FFPlayer"). Mouse and keyboard stay with the host window.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "decode/FFDecoder.h"
#include "media/Bitmap.h"
#include "media/FFBaseComponent.h"
#include "media/FFLoad.h"
#include "media/PictureGeometry.h"
#include "play/PlayerSettings.h"

namespace zephrion {

class TCustomPlayer;
class TPlayerEngine;
struct TPlayerOutputFactory;

// What the player loads: the demuxer and codec libraries, the scalers, the C runtime and SDL.
inline constexpr TLibrarySet kPlayerLibraries{TLibrary::AvUtil,  TLibrary::SwResample, TLibrary::SwScale,
                                              TLibrary::AvCodec, TLibrary::AvFormat,   TLibrary::Crt,
                                              TLibrary::Sdl};

// psStep is never posted.
enum TPlayState { psPlay, psPause, psResume, psStep, psStop, psEnd };

// Seek flags, combined with "|" (the demuxer library's values, and the player's own sfKeyFrame). A seek
// shows the picture displayed at the position (the pictures and sound before it are decoded and dropped);
// sfKeyFrame stops at the key picture at or before it instead, for quick previews while a bar is dragged.
enum TSeekFlag : int { sfBackward = 1, sfByte = 2, sfAny = 4, sfFrame = 8, sfKeyFrame = 0x100 };
using TSeekFlags = int;

// One entry of the notification queue: kind 1 = position, 2 = state, 3 = end the event thread, 4 = the
// user closed the player's own window.
enum TNotificationKind { nkPosition = 1, nkState = 2, nkEndEventThread = 3, nkWindowClose = 4 };
struct TPlayerNotification {
  TNotificationKind Kind = nkPosition;
  TPlayState State = psPlay;
  int64_t Position = 0;  // microseconds from the start of the file
};

// A rectangle in host-window pixels (the native window's own pixels, i.e. device pixels).
using TPlayerRect = TPictureRect;

// Counters of the current (or last) playback, for measuring it.
struct TPlaybackStatistics {
  int64_t PicturesShown = 0;    // pictures taken from the queue and presented
  int64_t PicturesDropped = 0;  // late pictures dropped unseen, and pictures the decoder was told to skip
  int64_t PicturesRedrawn = 0;  // presents of the picture already on screen (expose, resize, pause)
  double LastShownTime = -1;    // the time of the picture presented last (seconds; -1: none yet)
  int PictureFormat = -1;       // AVPixelFormat the display shows its pictures in (-1: none made)
};

// 8 bits per component; A = 255 is opaque.
struct TOverlayColor {
  uint8_t R = 0;
  uint8_t G = 0;
  uint8_t B = 0;
  uint8_t A = 255;
  bool operator==(const TOverlayColor&) const = default;
};

// Called on the audio thread with the decoded signed 16-bit interleaved samples (changeable in place);
// APTS is the buffer's time from the start of the file.
using TPlayerAudioHookEvent = std::function<void(TCustomPlayer* sender, int64_t APTS, uint8_t* ASample, int ASize,
                                                 int ASampleRate, int AChannels)>;
// Called once per Open, synchronously; the handler may change the display size (0 = from the video).
// ADuration is -1 when unknown (0 for an image sequence); the frame size is -1, -1 without video.
using TPlayerFileOpenEvent = std::function<void(TCustomPlayer* sender, int64_t ADuration, int AFrameWidth,
                                                int AFrameHeight, int& AScreenWidth, int& AScreenHeight)>;
using TPlayerPositionEvent = std::function<void(TCustomPlayer* sender, int64_t APTS)>;
using TPlayerStateEvent = std::function<void(TCustomPlayer* sender, TPlayState APlayState)>;
// The user closed the player's own window (its title bar's close button, or Esc in it).
using TPlayerWindowCloseEvent = std::function<void(TCustomPlayer* sender)>;
// Called on the video thread for every picture before it is shown, with the picture as a 24-bit bitmap;
// what the handler draws is shown when AUpdate stays true. Must not touch the user interface.
using TPlayerVideoHookEvent = std::function<void(TCustomPlayer* sender, Bitmap* ABitmap, int64_t APTS, bool& AUpdate)>;

class TCustomPlayer : public TFFBaseComponent {
 public:
  TCustomPlayer();
  // Clears the events, stops (waiting) and ends the event thread: no notification is delivered afterwards.
  ~TCustomPlayer() override;
  TCustomPlayer(const TCustomPlayer&) = delete;
  TCustomPlayer& operator=(const TCustomPlayer&) = delete;

  // Whether kPlayerLibraries are loaded; LoadAVLib loads them from Folder (empty: the loader's current
  // folder), false with LastErrorMessage = the loader's text on failure.
  bool AVLibLoaded() const;
  bool LoadAVLib(const std::string& folder);

  // Stops what plays, then opens FileName into the window WindowHandle (0: an own window "FFPlayer").
  // Paused: the first two pictures are shown, then psPause is posted. False with LastErrorMessage.
  bool Open(const std::string& fileName, uint64_t windowHandle = 0, bool paused = false);
  // Ends the playback (psStop is posted from the play thread). Wait: until every thread has ended.
  void Stop(bool wait = true);
  void TogglePause();
  // Position from the start of the file (limited to the duration). Ignored while another seek is pending.
  // Wait: returns once the demuxer has seeked and the first picture after it (the one at the position) is
  // queued.
  void Seek(int64_t position, TSeekFlags flags = 0, bool wait = false);
  // The picture on the screen as a 24-bit bitmap owned by the player (copy it before the next call); right
  // after a seek, the picture at its target as soon as it is queued. 0 x 0 with time -1 when nothing plays
  // or there is no video.
  Bitmap* Snapshot();
  Bitmap* Snapshot(int64_t& pictureTime);

  // --- for the host windows ---
  // Where the current picture is drawn inside the window, in its pixels (empty before the first picture
  // and without video). Any thread.
  TPlayerRect PictureRect() const;
  // Rectangles filled with Color on top of the picture on every present (empty list: none). Any thread;
  // shown from the next present on (a paused picture is presented again at once).
  void SetOverlayRects(std::vector<TPlayerRect> rects, TOverlayColor color);
  // The host window changed size: the picture is placed again. Width/Height in the window's pixels;
  // 0, 0 makes the player ask SDL for the window's size, which SDL may not know yet for a host window:
  // give the size where it is known.
  void HostResized(int width = 0, int height = 0);
  // The host window was uncovered (a dialog over it closed): the picture on screen is drawn again, also
  // while paused. SDL hears nothing of a window it did not make.
  void HostExposed();

  // --- state ---
  const std::string& LastErrorMessage() const { return FLastErrorMessage; }
  TPlayState PlayState() const;
  TFFDecoder& Decoder() { return *FDecoder; }
  int64_t CurrentPosition() const;
  int64_t LastReportedPosition() const;
  // A seek was requested and no picture after it has been queued yet.
  bool Seeking() const;
  // A file is open (playing, paused or ended) and not yet stopped.
  bool Playing() const;
  bool Paused() const;
  // The duration of the open file (-1: unknown or nothing open).
  int64_t FileDuration() const;
  uint64_t WindowHandle() const { return FWindowHandle; }
  const std::string& FileName() const { return FFileName; }

  // Counters since the last Open.
  TPlaybackStatistics Statistics() const;

  // Tests run the player on outputs of their own; the default outputs are SDL's.
  void SetOutputFactory(const TPlayerOutputFactory& factory);

  // --- events (published by TCustomPlayer) ---
  void SetOnAudioHook(TPlayerAudioHookEvent handler);
  void SetOnFileOpen(TPlayerFileOpenEvent handler);
  void SetOnPosition(TPlayerPositionEvent handler);
  void SetOnState(TPlayerStateEvent handler);
  void SetOnVideoHook(TPlayerVideoHookEvent handler);
  // Without a handler, closing the player's own window ends the playback; with one the playback goes on
  // and the handler decides (delivered like the notifications).
  void SetOnWindowClose(TPlayerWindowCloseEvent handler);

 protected:
  // --- settings (published by TFFPlayer); defaults in brackets ---
  // Display aspect [0]: 0 = from the video, negative = fill the window, positive = forced width/height.
  // Changing it while playing redraws the picture.
  float GetAspectRatio() const;
  void SetAspectRatio(float value);
  // [adDefault] SDL's own choice (SDL_AUDIODRIVER when set); adDirectSound = SDL's "pulseaudio" driver,
  // adWaveOut = "alsa". Used at the next Open.
  TAudioDriver GetAudioDriver() const { return FSettings.AudioDriver; }
  void SetAudioDriver(TAudioDriver value) { FSettings.AudioDriver = value; }
  // [128] 0..128, values outside are clamped. Takes effect at once.
  TAudioVolume GetAudioVolume() const;
  void SetAudioVolume(TAudioVolume value);
  // [false] Do not open the audio stream / the video and subtitle streams. Used at the next Open.
  bool GetDisableAudio() const { return FSettings.DisableAudio; }
  void SetDisableAudio(bool value) { FSettings.DisableAudio = value; }
  bool GetDisableVideo() const { return FSettings.DisableVideo; }
  void SetDisableVideo(bool value) { FSettings.DisableVideo = value; }
  // [kBestSubtitleStream] The subtitle stream shown over the video: the libraries' best one, none
  // (kNoSubtitleStream), or the stream of that number in the file (none when it is no subtitle stream).
  // Used at the next Open.
  int GetSubtitleStream() const { return FSettings.SubtitleStream; }
  void SetSubtitleStream(int value) { FSettings.SubtitleStream = value; }
  // [none] Text subtitles drawn onto the video with the system's fonts: a file (the played one, or a
  // subtitle file of its own) and its subtitle track counted among its subtitle streams from 0 (-1: its
  // first); an empty name draws none. A file that cannot be read leaves the video as it is and says so in
  // the log. Used at the next Open.
  void SetTextSubtitles(const std::string& file, int track) {
    FSettings.TextSubtitleFile = file;
    FSettings.TextSubtitleTrack = track;
  }
  // [false] No display at all: Open also sets DisableVideo and needs no display. Used at the next Open.
  bool GetDisableDisplay() const { return FSettings.DisableDisplay; }
  void SetDisableDisplay(bool value) { FSettings.DisableDisplay = value; }
  // [false] A still picture (a picture file, not a sequence still going) ends the playback once it has been
  // shown, as a file played out does; else it stays on the screen until Stop. Used at the next Open.
  bool GetStillEnds() const { return FSettings.StillEnds; }
  void SetStillEnds(bool value) { FSettings.StillEnds = value; }
  // [false] Output silence (zero bytes). Takes effect at once.
  bool GetMute() const;
  void SetMute(bool value);
  // [0] Frame size hint for inputs that need one (raw video). Used at the next Open.
  int GetFrameWidth() const { return FSettings.FrameWidth; }
  void SetFrameWidth(int value) { FSettings.FrameWidth = value; }
  int GetFrameHeight() const { return FSettings.FrameHeight; }
  void SetFrameHeight(int value) { FSettings.FrameHeight = value; }
  // [0] Display size; taken from the host window (or the video, in an own window) when left 0. The
  // file-open handler may change it, and the player's own window writes its new size here when resized.
  int GetScreenWidth() const;
  void SetScreenWidth(int value);
  int GetScreenHeight() const;
  void SetScreenHeight(int value);
  // [true] Deliver position and state notifications on the main thread. Used at the next Open.
  bool GetTriggerEventInMainThread() const { return FSettings.TriggerEventInMainThread; }
  void SetTriggerEventInMainThread(bool value) { FSettings.TriggerEventInMainThread = value; }
  // [vdDefault] SDL's own choice (SDL_VIDEODRIVER when set) with the software renderer; vdDirectDraw = SDL's
  // "x11" driver with an accelerated renderer; vdGDI = "x11" with the software renderer. Used at the next Open.
  TVideoDriver GetVideoDriver() const { return FSettings.VideoDriver; }
  void SetVideoDriver(TVideoDriver value) { FSettings.VideoDriver = value; }
  // [""] The caption of the player's own window ("": "FFPlayer"). Used at the next Open.
  const std::string& GetOwnWindowTitle() const { return FSettings.OwnWindowTitle; }
  void SetOwnWindowTitle(const std::string& value) { FSettings.OwnWindowTitle = value; }
  // [false] Call OnVideoHook for every picture. Used at the next Open.
  bool GetVideoHook() const { return FSettings.VideoHook; }
  void SetVideoHook(bool value) { FSettings.VideoHook = value; }
  // [false] Call OnAudioHook for every decoded audio buffer. Used at the next Open.
  bool GetAudioHook() const { return FSettings.AudioHook; }
  void SetAudioHook(bool value) { FSettings.AudioHook = value; }
  // [0] Codec threads of the video decoder, 0 = automatic (AutomaticDecoderThreads). Used at the next Open.
  int GetDecoderThreads() const { return FSettings.DecoderThreads; }
  void SetDecoderThreads(int value) { FSettings.DecoderThreads = value < 0 ? 0 : value; }

 private:
  std::unique_ptr<TFFDecoder> FDecoder;
  std::unique_ptr<TPlayerEngine> FEngine;

  std::string FLastErrorMessage;
  std::string FFileName;
  uint64_t FWindowHandle = 0;
  // Used at the next Open; the values that change while playing are the engine's live block.
  TPlayerSettings FSettings;
};

class TFFPlayer : public TCustomPlayer {
 public:
  using TCustomPlayer::GetAspectRatio;
  using TCustomPlayer::GetAudioDriver;
  using TCustomPlayer::GetAudioHook;
  using TCustomPlayer::GetAudioVolume;
  using TCustomPlayer::GetDecoderThreads;
  using TCustomPlayer::GetDisableAudio;
  using TCustomPlayer::GetDisableDisplay;
  using TCustomPlayer::GetDisableVideo;
  using TCustomPlayer::GetFrameHeight;
  using TCustomPlayer::GetFrameWidth;
  using TCustomPlayer::GetMute;
  using TCustomPlayer::GetOwnWindowTitle;
  using TCustomPlayer::GetScreenHeight;
  using TCustomPlayer::GetScreenWidth;
  using TCustomPlayer::GetStillEnds;
  using TCustomPlayer::GetSubtitleStream;
  using TCustomPlayer::GetTriggerEventInMainThread;
  using TCustomPlayer::GetVideoDriver;
  using TCustomPlayer::GetVideoHook;
  using TCustomPlayer::SetAspectRatio;
  using TCustomPlayer::SetAudioDriver;
  using TCustomPlayer::SetAudioHook;
  using TCustomPlayer::SetAudioVolume;
  using TCustomPlayer::SetDecoderThreads;
  using TCustomPlayer::SetDisableAudio;
  using TCustomPlayer::SetDisableDisplay;
  using TCustomPlayer::SetDisableVideo;
  using TCustomPlayer::SetFrameHeight;
  using TCustomPlayer::SetFrameWidth;
  using TCustomPlayer::SetMute;
  using TCustomPlayer::SetOwnWindowTitle;
  using TCustomPlayer::SetScreenHeight;
  using TCustomPlayer::SetScreenWidth;
  using TCustomPlayer::SetStillEnds;
  using TCustomPlayer::SetSubtitleStream;
  using TCustomPlayer::SetTextSubtitles;
  using TCustomPlayer::SetTriggerEventInMainThread;
  using TCustomPlayer::SetVideoDriver;
  using TCustomPlayer::SetVideoHook;
};

}  // namespace zephrion
