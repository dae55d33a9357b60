// The option records of one encoder task: what the application fills for the input file and for each
// output file, with the reset values every field starts from. Plain values, no library calls, so the
// job builder can fill them without the encoder component.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace zephrion {

// The libraries' "no timestamp" value: a time that is not set.
inline constexpr int64_t kNoTimestamp = std::numeric_limits<int64_t>::min();

// Metadata of an output file. Texts are used when not empty, numbers when greater than 0.
struct TStreamInfo {
  bool operator==(const TStreamInfo&) const = default;

  double TimeStamp = -1.0;  // day count (days since 1899-12-30, local time): 0 means now, < 0 none
  int Year = -1;
  int Track = -1;
  std::string Title;
  std::string Author;
  std::string Copyright;
  std::string Comment;
  std::string Album;
  std::string Genre;
};

struct TInputOptions {
  bool operator==(const TInputOptions&) const = default;

  std::string FileName;              // UTF-8; when empty the task's file name is used
  std::string FileFormat;            // forced input format
  int64_t StartTime = kNoTimestamp;  // microseconds
  int ProgramId = -1;
  std::string SubtitleFile;  // UTF-8; a subtitle file read as the task's second input, empty: none
  std::string ExtOptions;    // further options, name=value lines
};

struct TOutputOptions {
  bool operator==(const TOutputOptions&) const = default;

  std::string FileName;  // UTF-8; when empty the output's file name is used
  std::string FileExt;   // the output extension, carried for the application
  std::string FileFormat;
  int PacketSize = -1;
  int MuxRate = -1;
  float MuxMaxDelay = -1.0f;  // seconds
  float MuxPreload = -1.0f;   // seconds

  std::string AudioCodec;
  std::string AudioPreset;
  bool AudioDisable = false;
  int AudioVolume = -1;  // 256 = unchanged
  int AudioChannels = -1;
  int AudioSampleRate = -1;
  int AudioBitrate = -1;  // bit/s
  int AudioBitrateTolerance = -1;
  std::string AudioLanguage;
  int AudioSyncMethod = 0;
  std::string AudioTag;
  // The input's audio streams (stream indexes of the input file) converted into the output, one track each
  // in this order with the settings above; empty: the engine picks one.
  std::vector<int> AudioStreams;

  std::string VideoCodec;
  std::string VideoPreset;
  bool VideoDisable = false;
  std::string FrameRate;    // empty: unchanged
  std::string FrameSize;    // empty: unchanged
  std::string AspectRatio;  // empty: unchanged
  int CropTop = -1;
  int CropBottom = -1;
  int CropLeft = -1;
  int CropRight = -1;
  int GopSize = -1;
  int VideoBitrate = -1;     // bit/s
  int ConstantQuality = -1;  // >= 0: the codec's constant rate factor ("crf"), with no bitrate
  int FixedQuantiser = -1;   // > 0: every picture at this quantiser ("qscale")
  int MaxRate = -1;
  int MinRate = -1;
  int BitrateTolerance = -1;
  int BufSize = -1;
  int VideoSyncMethod = -1;
  std::string VideoTag;
  std::string VideoFilters;
  std::string VideoLanguage;

  std::string SubtitleCodec;
  std::string SubtitlePreset;
  bool SubtitleDisable = false;
  std::string SubtitleLanguage;
  int BurnSubtitleStream = -1;  // a picture subtitle stream of the input burnt into the pictures, -1: none

  bool InputSync = false;
  bool CopyTimestamps = false;
  int64_t StartTime = kNoTimestamp;      // microseconds
  int64_t RecordingTime = kNoTimestamp;  // microseconds
  TStreamInfo StreamInfo;

  int Target = 0;             // 1 VCD, 2 SVCD, 3 DVD, other values none
  int TargetNorm = 0;         // 0 automatic, 1 PAL, 2 NTSC
  int TargetDefaultNorm = 1;  // when the automatic choice finds none: 1 PAL, other values NTSC

  bool AudioHook = false;
  bool VideoInputHook = false;
  bool VideoOutputHook = false;
  int HookBitsPerPixel = 24;  // 8, 15, 16, 24 or 32
  bool Join = false;
  std::string ExtOptions;  // further options, name=value lines
};

}  // namespace zephrion
