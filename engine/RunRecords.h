// The working tables of one conversion run: a record per input file, per input stream and per output
// stream, built by the set-up from the opened files and released when the run ends.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/JobTables.h"
#include "media/AudioFrameFormat.h"
#include "media/LibraryHolders.h"
#include "media/PreRoll.h"

namespace zephrion {

struct TInputFileRec {
  bool EofReached = false;
  int64_t PacketsRead = 0;
  int FirstStream = 0;  // index of the file's first stream in the input-stream table
  int StreamCount = 0;
};

struct TInputStreamRec {
  int FileIndex = 0;
  int Index = 0;  // stream number in its file
  AVStream* Stream = nullptr;
  TInputStreamEntry* Entry = nullptr;  // the decoder context and the decoder chosen when the file was opened
  bool Discard = true;                 // no output stream takes this stream as its source
  bool DecodingNeeded = false;
  int DecodedFrameCount = 0;
  int64_t ReadStart = 0;             // wall clock (us) when the tables were built, with rate emulation
  int64_t NextPts = AV_NOPTS_VALUE;  // predicted time (us) of the next decoded unit
  int64_t Pts = 0;                   // time (us) of the unit being processed
  bool IsStart = true;
  bool ShowedMultiPacketWarning = false;
  bool ReportedTimeJump = false;  // a damaged timestamp of the stream has been logged
  bool TimesPastContent = false;  // a time of the stream lay far beyond the input's content: damaged times
  bool IsPastRecordingTime = false;
  bool Flushed = false;
  int Quality = 0;  // quality of the last decoded picture
  // Pre-roll (media/PreRoll.h): the stream's gate, and whether the current packet is one of it.
  TPreRollGate PreRoll;
  bool PreRollPacket = false;
  // A clip's start (TTranscoder::StartCut): the last picture before it, waiting to be shown at the start
  // when the next picture comes later, and whether a picture at or after the start has come.
  TFramePtr StartPicture;
  bool ReachedStart = false;

  AVCodecContext* Decoder() const { return Entry->CodecContext.get(); }
};

// Where a muxer stream stands: the end time of the last packet written to it, in seconds. Output records
// that share a muxer stream (join mode) share one of these.
struct TMuxPosition {
  double Seconds = 0;
};

struct TOutputStreamRec {
  int FileIndex = 0;
  int Index = 0;  // stream number in its file
  int SourceIndex = 0;
  AVStream* Stream = nullptr;
  AVFormatContext* Format = nullptr;    // the muxer the stream belongs to
  TOutputStreamEntry* Entry = nullptr;  // encoder context, recorded encoder, copy flag, bitstream filters
  TMuxPosition* Position = nullptr;
  bool EncodingNeeded = false;
  int FrameNumber = 0;
  int64_t PacketCount = 0;  // packets handed to the muxer
  TInputStreamRec* SyncIst = nullptr;
  int64_t SyncOpts = 0;  // output position in encoder time-base units: video frames, audio samples

  // Video: crop bands and the scaler from the cropped input to the encoder's size and format.
  bool VideoResample = false;
  TFramePtr PictTmp;
  TSwsPtr ScalerCtx;
  int ResampleWidth = 0;
  int ResampleHeight = 0;
  int ResamplePixFmt = AV_PIX_FMT_NONE;
  int OriginalWidth = 0;
  int OriginalHeight = 0;
  bool VideoCrop = false;
  int TopBand = 0;
  int BottomBand = 0;
  int LeftBand = 0;
  int RightBand = 0;
  int OriginalTopBand = 0;
  int OriginalBottomBand = 0;
  int OriginalLeftBand = 0;
  int OriginalRightBand = 0;
  TFramePtr CropView;  // the decoded picture seen through the crop bands

  // Audio: one resampler for channels, rate and sample format, and whole encoder frames from the FIFO.
  bool AudioResample = false;
  TSwrPtr Resampler;
  TSwrPtr ReformatCtx;
  TAudioFrameFormat AudioInput;  // of the decoded frames the converters were made for
  TAudioFifoPtr SampleFifo;
  TFramePtr EncoderFrame;  // one encoder frame read from the FIFO
  TFramePtr AudioBuf;      // converted samples, grown on demand
  int AudioBufCapacity = 0;
  int64_t NextAudioPts = AV_NOPTS_VALUE;

  TCrtFilePtr LogFile;              // pass-1 statistics
  TAvMemoryPtr<char> PassTwoStats;  // second-pass statistics until the encoder is opened
  bool Reported = false;

  // What the encoder said about the last picture it coded (quality side data of its packets).
  int CodedQuality = 0;
  int CodedPictType = AV_PICTURE_TYPE_NONE;
  std::array<uint64_t, 4> CodedError{};

  AVCodecContext* Encoder() const { return Entry->CodecContext.get(); }
  bool IsCopy() const { return Entry->StreamCopy; }
  AVMediaType Kind() const { return Stream->codecpar->codec_type; }
};

}  // namespace zephrion
