// What one open file's playback holds: threads, queues, clocks, the audio buffers and the picture and
// subtitle queues. Made by StreamOpen, retired by DoExit and freed later on the main thread.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "media/AudioFrameFormat.h"
#include "media/Event.h"
#include "media/LibraryHolders.h"
#include "media/PictureGeometry.h"
#include "media/PreRoll.h"
#include "play/Clock.h"
#include "play/PacketQueue.h"
#include "play/PumpedThread.h"
#include "play/RingQueue.h"

namespace zephrion {

// Timing and queue limits of the player.
namespace playconst {
inline constexpr int64_t kMaxQueuedBytes = 15728640;
inline constexpr int64_t kMinAudioQueueBytes = 327680;
inline constexpr int kMinPacketQueue = 5;
inline constexpr double kSyncThreshold = 0.01;    // seconds
inline constexpr double kNoSyncThreshold = 10.0;  // seconds
inline constexpr double kFrameSkipFactor = 0.05;
inline constexpr double kLatePictureGrace = 0.5;  // seconds
inline constexpr int kPictureQueueSize = 2;
inline constexpr int kSubtitleQueueSize = 4;
inline constexpr int kRefreshMs = 5;
inline constexpr int kRdftSpeedMs = 20;
inline constexpr int kAudioDiffAvgCount = 20;
inline constexpr int kSampleCorrectionPercent = 10;
inline constexpr int kAudioBufferBytes = 288000;
inline constexpr int kSampleArraySize = 131072;
inline constexpr int kSilenceBytes = 1024;
inline constexpr int kDeviceSamples = 1024;
}  // namespace playconst

enum TSyncType { stAudioMaster, stVideoMaster, stExternalClock };

// One picture-queue entry: the decoded picture in planar YUV 4:2:0 (the "overlay": memory here, a texture
// of the same slot in the video output), its times and byte position.
struct TVideoPicture {
  double PTS = 0;          // seconds
  double TargetClock = 0;  // wall clock, seconds
  int64_t Pos = -1;
  int PicWidth = 0;  // even
  int PicHeight = 0;
  TSampleAspect SampleAspect;  // the shape of its pixels (the container's when it says one)
  bool Allocated = false;      // under PictQMutex
  bool HasOverlay = false;
  // Guards the planes against the video thread (copy), the play thread (upload) and Snapshot.
  std::mutex OverlayLock;
  // The planes of the picture: the decoder's own (a reference in Frame) when it is shown as it came, else
  // the copy in Buffer (a converted picture, or one that subtitles or the video hook draw on).
  TFramePtr Frame;
  TAvMemoryPtr<uint8_t> Buffer;
  int BufferSize = 0;
  uint8_t* BufferPlanes[3] = {};
  int BufferPitches[3] = {};
  uint8_t* Planes[3] = {};
  int Pitches[3] = {};
  uint64_t Serial = 0;      // counts the queued pictures (under PictQMutex)
  bool Uploaded = false;    // the texture holds these planes
  int64_t BlendedSub = -1;  // serial of the subtitle blended into the planes
};

// The picture on the screen, kept for the snapshot once its queue slot is used again: a reference to the
// decoder's picture, or the slot's own buffer (exchanged for this one's, so nothing is copied).
struct TShownPicture {
  TFramePtr Frame;
  TAvMemoryPtr<uint8_t> Buffer;
  int BufferSize = 0;
  uint8_t* Planes[3] = {};
  int Pitches[3] = {};
  int Width = 0;
  int Height = 0;
  double PTS = 0;
  uint64_t Serial = 0;  // of the queued picture; 0: none shown yet
};

struct TSubPicture {
  double PTS = 0;  // seconds
  AVSubtitle Sub{};
  int64_t Serial = 0;
};

// A seek from its request to the first picture after it. Every field changes under the playback's
// RequestLock, together with the others and with the pause.
struct TSeekState {
  bool Requested = false;  // asked for; the read thread has not finished moving the demuxer yet
  int Flags = 0;           // the demuxer's flags plus sfKeyFrame
  int64_t Target = 0;      // microseconds from the file's time zero (bytes with sfByte)
  int64_t Relative = 0;
  // The read thread has started moving the demuxer and no picture after the flush has been queued yet:
  // what is still queued from before goes at once.
  bool UnderWay = false;
  bool FlushSeen = false;  // the video thread has taken the flush of the last seek (or there was none)
  // The decoder threads go on while paused until the first picture after the seek: it was asked for while
  // paused, or the pause came before its picture.
  bool DecodeWhilePaused = false;
};

// How far the playback has come towards its end; a seek takes it back. Every field changes under the
// playback's EndLock.
struct TEndState {
  bool InputEnded = false;  // the read thread is at the end of the input and queued the end
  bool Drained = false;     // and every packet queue has run empty since
  bool VideoEnded = false;  // the video codec has given out its last picture
  // The play thread has posted psPlay: the end is reported only after it, or the notification queue would
  // let psPlay replace psEnd (or the event thread's start clear it) and the end would never be seen.
  bool PlayPosted = false;
  bool Notified = false;  // psEnd was posted
};

struct TPlaybackState {
  TPlaybackState() = default;
  TPlaybackState(const TPlaybackState&) = delete;
  TPlaybackState& operator=(const TPlaybackState&) = delete;

  // ownership
  std::atomic<int> OpenStatus{0};  // 0 opening, 1 open, -1 failed, -2 failed and read thread finished
  TEvent OpenDecided{false};       // set with OpenStatus 1, or -2

  // threads
  TPumpedThread ReadThread;
  TPumpedThread RefreshThread;
  TPumpedThread VideoThread;
  TPumpedThread SubtitleThread;

  // requests
  std::atomic<bool> AbortRequest{false};
  // Changed under RequestLock (with the seek), read anywhere.
  std::atomic<bool> Paused{false};
  bool LastPaused = false;  // read thread
  std::atomic<int> ReadPauseResult{0};
  TSeekState Seek;  // under RequestLock

  // Wake-ups. The read and refresh threads each reset their own event before they look at what there is to
  // do and wait on it when there is nothing; the decoder threads wait on RequestChanged while paused.
  TEvent ReadWake;
  TEvent RefreshWake;
  mutable std::mutex RequestLock;
  std::condition_variable RequestChanged;
  // The read thread has moved the demuxer for a seek and no picture after it has been queued yet.
  bool Seeking() const {
    std::lock_guard<std::mutex> guard(RequestLock);
    return Seek.UnderWay;
  }
  // A seek, a pause change or the abort was asked for: every thread waiting for one looks again.
  void WakeForRequest() {
    ReadWake.Set();
    RefreshWake.Set();
    { std::lock_guard<std::mutex> guard(RequestLock); }
    RequestChanged.notify_all();
  }
  // A decoder thread waits while the playback is paused and Resumed (asked under RequestLock) says it may
  // not go on.
  template <typename TResumed>
  void WaitWhilePaused(TResumed resumed) {
    std::unique_lock<std::mutex> guard(RequestLock);
    RequestChanged.wait(guard, [&] { return !Paused || resumed(); });
  }

  // input
  AVFormatContext* FormatContext = nullptr;
  TFormatInputPtr OwnedContext;
  std::string FileName;

  // streams
  int AudioStreamIndex = -1;
  int VideoStreamIndex = -1;
  int SubtitleStreamIndex = -1;
  AVStream* AudioSt = nullptr;
  AVStream* VideoSt = nullptr;
  AVStream* SubtitleSt = nullptr;
  TCodecContextPtr AudioCodec;
  TCodecContextPtr VideoCodec;
  TCodecContextPtr SubtitleCodec;
  std::atomic<bool> HasAudio{false};
  std::atomic<bool> HasVideo{false};
  std::atomic<bool> HasSubtitle{false};

  // queues
  TPacketQueue AudioQueue;
  TPacketQueue VideoQueue;
  TPacketQueue SubtitleQueue;

  // sync: the master clock of the sync type steers the other stream
  TSyncType SyncType = stAudioMaster;
  TClock ExternalClock;  // never set: it runs with the wall clock

  // audio (the device thread owns everything but the clock reads)
  std::atomic<double> AudioClock{0};  // the time at the end of the decoded buffer
  // Set to the time at the end of the samples handed to the device so far, by the device thread at the
  // end of each callback (so that other threads never read a clock that has moved on to a new buffer while
  // the index still counts the old one).
  TClock SoundClock;
  bool AudioBufSilent = false;  // the buffer holds silence, not decoded samples
  std::vector<uint8_t> AudioBuffer1;
  std::vector<uint8_t> AudioBuffer2;
  uint8_t* AudioBuf = nullptr;
  std::atomic<int> AudioBufSize{0};
  std::atomic<int> AudioBufIndex{0};
  int AudioHwBufSize = 0;
  int AudioSampleRate = 0;  // of the device
  int AudioChannels = 0;
  TFramePtr AudioFrame;
  TSwrPtr SampleConverter;
  TAudioFrameFormat ConverterInput;  // of the frames the converter was made for
  double AudioDiffCum = 0;
  double AudioDiffAvgCoef = 0;
  double AudioDiffThreshold = 0;
  int AudioDiffAvgCount = 0;
  // The visualisation ring: written by the device thread, copied out by the play thread, under the lock.
  std::mutex SampleLock;
  std::vector<int16_t> SampleArray;
  int SampleArrayIndex = 0;
  std::atomic<int64_t> AudioDuration{-1};
  // After an exact seek the sound before the target is dropped: the target (seconds, NaN: none) is set by
  // the read thread before it queues the flush, and taken over by the device thread at the flush.
  std::atomic<double> AudioSeekTarget{std::numeric_limits<double>::quiet_NaN()};
  double AudioDropUntil = std::numeric_limits<double>::quiet_NaN();

  // video timing
  std::atomic<double> FrameTimer{0};
  double FrameLastPTS = 0;
  double FrameLastDelay = 0;
  std::atomic<double> VideoClock{0};
  // Where the video clock starts after a flush (the file's start, a seek's target), seconds: pictures
  // without a time of their own (a pre-roll the demuxer cannot time) follow on from there.
  std::atomic<double> VideoClockAfterFlush{0};
  // Set to the time of the picture on the screen when it is shown.
  TClock PictureClock;
  std::atomic<int64_t> VideoCurrentPos{-1};
  double FrameDuration = 0.04;  // seconds, from the stream's frame rate

  // pictures
  TRingQueue<TVideoPicture, playconst::kPictureQueueSize> PictQ;  // counts under PictQMutex
  std::mutex PictQMutex;
  std::condition_variable PictQCond;
  std::atomic<int> LastShownSlot{-1};  // written by the play thread
  uint64_t PictureSerial = 0;          // of the newest queued picture
  // The position shown to the user does not step back unless a seek (a flush) came between: the clock
  // runs on from the picture shown last, and the next one shown late would take it back. The serial of
  // the newest picture queued before the last flush (written by the video thread under PictQMutex), and,
  // for the play thread, the serial of the picture shown last and the highest position reported since the
  // flush of PositionFloorFlush.
  uint64_t PicturesBeforeFlush = 0;
  uint64_t ShownSerial = 0;
  uint64_t PositionFloorFlush = 0;
  int64_t PositionSinceFlush = INT64_MIN;
  std::mutex ShownLock;  // guards Shown (written by the play thread)
  TShownPicture Shown;
  // The refresh thread waits for a picture to be queued (or for the queue to run empty).
  bool RefreshWantsPicture = false;
  TSwsPtr PictureScaler;  // video thread
  // The same for the pictures: the video thread drops those shown before the target, keeping the last one
  // for a target past the final picture (seek near the end).
  std::atomic<double> VideoSeekTarget{std::numeric_limits<double>::quiet_NaN()};
  double VideoDropUntil = std::numeric_limits<double>::quiet_NaN();
  TFramePtr LastDropped;
  TRingQueue<TSubPicture, playconst::kSubtitleQueueSize> SubPQ;  // under SubPQMutex
  std::mutex SubPQMutex;
  std::condition_variable SubPQCond;
  bool SubtitleStreamChanged = false;
  int64_t SubtitleSerial = 0;

  // frame skipping
  std::atomic<double> SkipFrames{1};
  double SkipFramesIndex = 0;
  std::atomic<bool> Refresh{false};

  // display (play thread)
  std::atomic<int> ShowAudio{0};  // 0 none, 1 waveform, 2 spectrum
  int Width = 0;
  int Height = 0;
  int XLeft = 0;
  int YTop = 0;
  std::atomic<int> VideoWidth{0};  // decoded picture size the queue is made for
  std::atomic<int> VideoHeight{0};
  std::atomic<TSampleAspect> VideoSampleAspect{};  // the pixel shape of those pictures
  int VideoFormat = -1;

  // file facts
  int64_t StartTime = 0;
  int64_t FileDuration = -1;
  bool IsImageSequence = false;
  bool IsCapture = false;

  // end tracking
  bool EofReported = false;          // read thread: the end (or failure) of the input was logged
  std::atomic<bool> Reading{false};  // the read thread is inside the demuxer's read
  std::atomic<int> PauseAfterFrames{0};
  bool VideoDraining = false;  // video thread: the codec was sent the end of the stream
  // Taken where a position or the end is reported too (no position comes after the end's). Inside
  // PictQMutex where both are held.
  mutable std::mutex EndLock;
  TEndState End;  // under EndLock
  TEndState Ending() const {
    std::lock_guard<std::mutex> guard(EndLock);
    return End;
  }
  // Change(End) under EndLock; its result.
  template <typename TChange>
  auto ChangeEnd(TChange change) {
    std::lock_guard<std::mutex> guard(EndLock);
    return change(End);
  }
  // Pre-roll (media/PreRoll.h): how many of a stream's packets after its next flush are pre-roll (the
  // file's first ones at opening, none after a seek), and each decoding thread's gate.
  std::atomic<int64_t> AudioPreRollAfterFlush{0};
  std::atomic<int64_t> VideoPreRollAfterFlush{0};
  TPreRollGate AudioPreRoll;
  TPreRollGate VideoPreRoll;
};

}  // namespace zephrion
