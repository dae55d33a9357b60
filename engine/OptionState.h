// The option state of one conversion job: every field that options write and that opening the files and
// the run read, with its default. A default-constructed state is the state after an option reset.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/StreamKinds.h"
#include "media/LibraryHolders.h"

namespace zephrion {

inline constexpr int MaxFiles = 20;    // input files, and output files, per job
inline constexpr int MaxStreams = 20;  // streams per file
inline constexpr int MaxStreamMaps = MaxFiles * MaxStreams;
inline constexpr int MaxMetaDataMaps = 20;

// Slots of TOptionState::MaxFrames.
enum TFrameLimitSlot { flVideo = 0, flAudio = 1, flData = 2, flSubtitle = 3 };

struct TStreamMap {
  int FileIndex = 0;
  int StreamIndex = 0;
  int SyncFileIndex = 0;
  int SyncStreamIndex = 0;
};

struct TMetaDataMap {
  int OutputFile = 0;
  int InputFile = 0;
};

using TQuantMatrix = std::array<uint16_t, 64>;
using TBsfChain = std::vector<TBsfPtr>;
using TMetadataPairs = std::vector<std::pair<std::string, std::string>>;

// The options that video, audio and subtitle streams each have: a new output stream of the kind consumes
// them (the bitstream filters move to the stream).
struct TStreamKindOptions {
  bool Disable = false;
  std::string CodecName;  // encoder or decoder name; empty: chosen by the file
  bool StreamCopy = false;
  uint32_t CodecTag = 0;  // four-character code; 0: the codec's own
  std::string Language;
  int SourceStream = -1;  // the stream of the first input file it converts; -1: the engine's choice
  TBsfChain BsfChain;
};

struct TOptionState {
  std::string FormatName;
  bool PgmyuvCompat = false;
  int FrameWidth = 0;
  int FrameHeight = 0;
  float FrameAspectRatio = 0;
  int FramePixelFormat = -1;
  int AudioSampleFormat = -1;
  int CropTop = 0;
  int CropBottom = 0;
  int CropLeft = 0;
  int CropRight = 0;
  std::array<int, 4> MaxFrames{INT_MAX, INT_MAX, INT_MAX, INT_MAX};
  AVRational FrameRate{0, 0};
  float VideoQScale = 0;
  std::optional<TQuantMatrix> IntraMatrix;
  std::optional<TQuantMatrix> InterMatrix;
  std::string VideoRcOverride;
  int VideoDiscard = 0;
  bool SameQuality = false;
  bool Deinterlace = false;
  int TopFieldFirst = -1;
  int MeThreshold = 0;
  int IntraDcPrecision = 8;
  bool LoopInput = false;
  int LoopOutput = -1;
  bool QpHistogram = false;
  std::string VideoFilters;
  bool UseFilters = false;
  int BurnSubtitleStream = -1;  // the picture subtitle stream of the first input burnt into the video, -1: none
  bool IntraOnly = false;
  bool ForceFps = false;
  int VideoGlobalHeader = 0;  // bit 0: ask for global headers, bit 1: ask for local headers
  int VideoChannel = 0;
  std::string VideoStandard;
  bool UsingVideoHook = false;
  int AudioSampleRate = 44100;
  uint64_t ChannelLayout = 0;
  float AudioQScale = -99999;
  int AudioChannels = 2;
  int AudioVolume = 256;
  int AudioSyncMethod = 0;
  float AudioDriftThreshold = 0.1f;
  float MuxPreload = 0.5f;
  float MuxMaxDelay = 0.7f;
  int64_t RecordingTime = INT64_MAX;
  int64_t StartTime = 0;
  // "force_key_frames": the first picture from this output time on (microseconds) is coded as a key frame;
  // INT64_MIN: none.
  int64_t ForcedKeyFrameTime = INT64_MIN;
  int64_t RecTimestamp = 0;  // seconds since 1970
  int64_t InputTsOffsetOption = 0;
  std::array<std::array<double, MaxStreams>, MaxFiles> InputTsScale{};
  TMetadataPairs Metadata;
  int64_t FileSizeLimit = 0;
  int VideoSyncMethod = -1;
  bool CopyTimestamps = false;
  bool Shortest = false;
  float DtsDeltaThreshold = 10.0f;
  int ProgramId = 0;
  int CopyInitialNonKeyframes = 0;
  bool RateEmulation = false;
  bool InputSync = false;
  bool ExitOnError = false;
  int Verbose = 1;
  int ThreadCount = 1;  // 0: as many as the codec likes
  int SwsFlags = SWS_BICUBIC;
  bool HexDump = false;
  bool PacketDump = false;
  bool DoPsnr = false;
  int PassNumber = 0;
  std::string PassLogFilePrefix;
  std::string VStatsFileName;
  std::vector<TStreamMap> StreamMaps;
  std::vector<TMetaDataMap> MetaDataMaps;
  std::array<int, MaxStreams> StreamIdMap{};
  TPerStreamKind<TStreamKindOptions> PerKind;
};

}  // namespace zephrion
