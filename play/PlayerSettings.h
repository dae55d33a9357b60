// What a playback is opened with: the player's settings, copied at Open so that the player's threads
// never read the caller's; and the few values that may change while a file plays.
#pragma once

#include <atomic>
#include <string>

namespace zephrion {

// Linux driver names behind these: see TCustomPlayer::SetAudioDriver / SetVideoDriver.
enum TAudioDriver { adDefault, adDirectSound, adWaveOut };
enum TVideoDriver { vdDefault, vdDirectDraw, vdGDI };

// 0 (silence) .. 128 (unchanged).
using TAudioVolume = int;
inline constexpr TAudioVolume kMaxAudioVolume = 128;

// Subtitle stream settings of a player besides a stream number (TCustomPlayer::SetSubtitleStream).
inline constexpr int kBestSubtitleStream = -1;
inline constexpr int kNoSubtitleStream = -2;

// The meaning of each: the setters of TCustomPlayer.
struct TPlayerSettings {
  TAudioDriver AudioDriver = adDefault;
  TVideoDriver VideoDriver = vdDefault;
  bool DisableAudio = false;
  bool DisableVideo = false;
  int SubtitleStream = kBestSubtitleStream;
  std::string TextSubtitleFile;  // text subtitles drawn onto the pictures: their file, empty: none
  int TextSubtitleTrack = -1;    // ... and their track among its subtitle streams, -1: its first
  bool DisableDisplay = false;
  bool StillEnds = false;
  int FrameWidth = 0;
  int FrameHeight = 0;
  int DecoderThreads = 0;
  bool TriggerEventInMainThread = true;
  bool VideoHook = false;
  bool AudioHook = false;
  std::string OwnWindowTitle;
};

// Set by the caller (and the display size by the file-open handler and the own window's resizes), read by
// the player's threads: each takes effect at once.
struct TPlayerLiveSettings {
  std::atomic<float> AspectRatio{0};
  std::atomic<TAudioVolume> AudioVolume{kMaxAudioVolume};
  std::atomic<bool> Mute{false};
  std::atomic<int> ScreenWidth{0};
  std::atomic<int> ScreenHeight{0};
};

}  // namespace zephrion
