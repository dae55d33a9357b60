// One conversion run of a job: the set-up that turns the opened files into the run's tables and opens the
// codecs, the packet loop over the inputs, the packet flow to the outputs (decode, copy, encode, write),
// the audio and video paths and the progress report. A run lives for one call of TCustomFFmpeg::Transcode;
// its tables and buffers go with it, the codecs it opened are listed in the job's run state.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "engine/FFmpeg.h"
#include "engine/RunRecords.h"
#include "engine/SubtitleBurner.h"
#include "engine/SubtitleEncoder.h"
#include "engine/VideoFilters.h"

namespace zephrion {

// What the input choice looks at for one output stream.
struct TInputChoiceRow {
  int InputFile = 0;
  bool Skip = false;          // its input stream is past the recording time, or its input is waiting
  bool InputEnded = false;    // its input file has reached its end
  double OutputPosition = 0;  // seconds written to the output stream
  int64_t InputPts = 0;       // time of the input stream (us)
  bool LimitReached = false;  // the output stream has written its frame limit
};

// The input file to read next: without InputSync the one whose output lags most, with InputSync the one
// with the smallest input time; -1 when none is left or an output reached its frame limit.
int ChooseInputFile(std::span<const TInputChoiceRow> rows, bool inputSync);

// Frames per second of the progress report: frames / seconds rounded, 0 within the first second.
int ProgressFps(int frames, float seconds);

// Changes the samples of a decoded audio frame in place by Volume / 256 (256: unchanged), in the frame's
// own sample format, saturating at the format's range.
void ApplyVolume(AVFrame* frame, int volume);
// Float samples that are not numbers become silence, those beyond full scale full scale.
void LimitFloatSamples(AVFrame* frame);

// A crop band given for a picture side of Whole pixels, for a side of Size: in proportion, made even.
int ProportionalBand(int size, int band, int whole);

// Whether the muxer keeps the sound as one run of samples without times of its own (AVI, WAV, raw
// streams): a gap in it cannot be stored, and nothing before zero either.
bool StoresSoundWithoutTimes(const AVOutputFormat* format);

// The clock (us) of the run's timers.
int64_t WallClockUs();

// The frame period of a stream as a time base (1 / frame rate): the decoder's rate, else the stream's;
// 0/1 when unknown.
AVRational FramePeriod(const AVStream* stream, const AVCodecContext* decoder);

class TTranscoder {
 public:
  explicit TTranscoder(TCustomFFmpeg& engine);
  TTranscoder(const TTranscoder&) = delete;
  TTranscoder& operator=(const TTranscoder&) = delete;

  // Set-up, loop and end of the run; raises FFmpegException on failure.
  void Execute();

 private:
  // Set-up (TranscodeSetup.cpp).
  void SetUp();
  void BuildInputTables();
  void CheckOutputs();
  void MapStreams();
  int FindSourceWithoutMap(int outputFile, AVMediaType kind) const;
  void PrepareOutputStream(TOutputStreamRec& o, int index);
  void PrepareCopy(TOutputStreamRec& o);
  void PrepareEncode(TOutputStreamRec& o);
  void PreparePassLog(TOutputStreamRec& o, int index);
  void OpenEncoders();
  void OpenEncoder(TOutputStreamRec& o);
  void OpenDecoders();
  void SetInitialClocks();
  void ApplyMetadataMaps();
  void CopyChapters();
  void InitBitstreamFilters();
  void WriteHeaders();
  void LogMapping() const;
  [[noreturn]] void FailAfterMapping(const std::string& message) const;
  int EncoderCount() const;  // output records whose encoders the run opens (the first group in join mode)

  // Main loop and end of the run (MainLoop.cpp).
  void Loop();
  int ChooseInput(int joinIndex);
  int FrameLimit(AVMediaType kind) const;
  bool ReadAndRoute(int file, bool& joinSwitch);
  // Damaged timestamps: a packet whose time lies implausibly far from its stream's run gets the time the
  // stream expects (false: nothing to expect, the packet is dropped), and a presentation time far from
  // the decoding time is forgotten. One line per stream is logged.
  bool KeepPlausibleTimes(TInputStreamRec& ist, AVPacket* packet);
  // The one line per stream that names a jump of its times (us).
  void ReportTimeJump(TInputStreamRec& ist, const char* what, int64_t from, int64_t to);
  // A time of the stream lay past what its input's content can hold (past the output limit when the run's
  // length is the content's own): the output gets the damage note even where its length says nothing.
  void NoteTimePastContent(TInputStreamRec& ist);
  // The longest output (us) the run may make: the recording time, else the inputs' plausible durations
  // plus a second; INT64_MAX when neither is known. Duplicated pictures and added silence stop there.
  int64_t OutputLimitUs() const;
  // The same with the given input offsets (the ones the run started with, before repairs moved them).
  int64_t OutputLimitUs(const std::array<int64_t, MaxFiles>& offsets) const;
  void JoinSwitch(int joinIndex);
  double ConvertedEnd(const TOutputStreamRec& o) const;
  void EndOfRun();
  // After the trailers: an output without a single packet fails the run; one that lacks a stream kind, or
  // lasts less than half of its expected length or more than twice the output limit, or one of whose
  // source streams had times past its input's content, gets a note.
  void CheckOutputContent();
  double ClaimedEnd(const TOutputStreamRec& o) const;  // seconds the output stream says it lasts
  void CloseCodecs();

  // Packet flow (PacketFlow.cpp).
  int ProcessPacket(TInputStreamRec& ist, int istIndex, AVPacket* packet);
  int Decode(TInputStreamRec& ist, int istIndex, AVPacket* packet);
  void DeliverDecoded(TInputStreamRec& ist, int istIndex, AVFrame* frame);
  void EncodeDecoded(TInputStreamRec& ist, int istIndex, AVFrame* frame);
  void EmulateRate(const TInputStreamRec& ist) const;
  void CopyPacket(TOutputStreamRec& o, const TInputStreamRec& ist, const AVPacket* packet, int64_t packetPts);
  void DrainEncoders(int istIndex);
  int ReceivePackets(TOutputStreamRec& o, const char* failure);
  void WriteFrame(TOutputStreamRec& o, AVPacket* packet);
  void FilterAndWrite(TOutputStreamRec& o, AVPacket* packet, size_t filterIndex);
  void MuxPacket(TOutputStreamRec& o, AVPacket* packet);
  int64_t FramePeriodUs(const TInputStreamRec& ist, int repeatPict) const;
  // The time (us) before which the stream's units do not reach the outputs; AV_NOPTS_VALUE: none.
  int64_t StartCut(const TInputStreamRec& ist) const;
  // False when the decoded unit lies wholly before the start; an audio chunk that straddles it loses the
  // samples before it. The last picture before the start waits in the stream's StartPicture.
  bool TrimToStart(TInputStreamRec& ist, AVFrame* frame);
  bool PassesVideoStart(TInputStreamRec& ist, AVFrame* frame, int64_t cut);
  // The picture that was on screen at the start goes out at the start, stretched to it.
  void ShowStartPicture(TInputStreamRec& ist, int istIndex);
  // A decoded unit ready for the outputs: to the filter graph or the encoders.
  void ForwardDecoded(TInputStreamRec& ist, int istIndex, AVFrame* frame);

  // Audio path (AudioPath.cpp).
  void EncodeAudio(TOutputStreamRec& o, AVFrame* decoded);
  void FollowAudioChange(TOutputStreamRec& o, const AVFrame* decoded);
  AVFrame* AudioBuffer(TOutputStreamRec& o, int samples);
  AVFrame* WritableEncoderFrame(TOutputStreamRec& o);
  void EncodeAudioFrame(TOutputStreamRec& o, AVFrame* frame);
  void EncodeAudioFrame(TOutputStreamRec& o, AVFrame* frame, int64_t start);
  void FlushResampler(TOutputStreamRec& o);
  void FlushAudio(TOutputStreamRec& o);
  void CarryAudio(TOutputStreamRec& from, TOutputStreamRec& to);

  // Audio drift (AudioSync.cpp): the chunk as the output should get it, null when it was dropped whole.
  AVFrame* CorrectAudioDrift(TOutputStreamRec& o, AVFrame* decoded);
  // Whether the output's sound is kept without gaps (silence where the input has none): where the
  // container stores the sound without times, and beside pictures that fill their gaps.
  bool SoundFillsGaps(const TOutputStreamRec& o) const;
  AVFrame* WithLeadingSilence(AVFrame* decoded, int samples);

  // Video path (VideoPath.cpp).
  void PreprocessVideoFrame(TInputStreamRec& ist, AVFrame* frame);
  bool IsForcedKeyFrame(int64_t position, AVRational base) const;
  int EncodeVideo(TOutputStreamRec& o, TInputStreamRec& ist, AVFrame* decoded);
  int VideoFrameCount(TOutputStreamRec& o, double syncIpts);
  // Whether the output's pictures come at a constant rate, repeated over gaps (else each keeps its time).
  bool PicturesFillGaps(const TOutputStreamRec& o) const;
  void StartScaling(TOutputStreamRec& o, const TInputStreamRec& ist);
  void AllocateScaledPicture(TOutputStreamRec& o);  // the output's picture the scaler writes into
  AVFrame* CropPicture(TOutputStreamRec& o, AVFrame* decoded);
  AVFrame* ScalePicture(TOutputStreamRec& o, AVFrame* decoded, AVFrame* formatted, bool changed);

  // Hooks, filters and statistics of the video path (VideoHookPath.cpp).
  int ConfigureFilters(TInputStreamRec& ist, TOutputStreamRec& o);
  void DeliverFiltered(TInputStreamRec& ist, int istIndex, AVFrame* frame);
  void RemakeFilters(const AVFrame* frame);
  AVFrame* OfferToHooks(TOutputStreamRec& o, AVFrame* final);
  void WriteVideoStats(TOutputStreamRec& o, int frameSize);

  // Subtitles (SubtitlePath.cpp).
  int DecodeSubtitle(TInputStreamRec& ist, int istIndex, AVPacket* packet);
  // The picture subtitle stream burnt into the video: decoded, though no output takes it.
  void PrepareSubtitleBurn();
  const AVCodecContext* BurntVideoDecoder() const;  // of the video the subtitles are burnt into
  // The picture with the subtitle shown at its time burnt in (a copy), or the picture itself.
  AVFrame* WithBurntSubtitle(const TInputStreamRec& ist, int istIndex, AVFrame* frame);

  // Progress (ProgressReport.cpp).
  void ReportProgress(int currentInputFile, bool final);
  // A progress report once the interval has passed since the last; also while the encoders drain at the end,
  // so a slow encoder's last pictures still show the run moving.
  void ReportProgressWhenDue(int currentInputFile);

  TCustomFFmpeg& Engine;
  TOptionState& State;
  TRunState& Run;
  TRunCounters& Counters;

  std::vector<TInputFileRec> InputFileRecs;
  std::vector<TInputStreamRec> InputStreams;
  std::vector<TOutputStreamRec> OutputStreams;
  std::deque<TMuxPosition> MuxPositions;
  int GroupSize = 0;  // stream count of output file 0 (one group of output records per input in join mode)

  std::array<bool, MaxFiles> NoPacket{};
  std::array<int64_t, MaxFiles> SetUpTsOffset{};  // the inputs' time offsets when the loop began
  int NoPacketCount = 0;
  int64_t LastReportTime = 0;
  std::vector<TInputChoiceRow> ChoiceRows;  // reused by every input choice

  TPacketPtr ReadPacket;
  TPacketPtr OutPacket;                // copied and encoded packets on their way to the muxer
  std::vector<TPacketPtr> BsfPackets;  // output of each bitstream filter of a chain
  TFramePtr DecodedFrame;

  TFramePtr DriftFrame;  // an audio chunk with samples dropped or silence added
  TFramePtr HookFrame;   // the hooks' copy of a decoded picture
  TDeinterlacer Deinterlacer;
  TVideoFilterGraph FilterGraph;  // of the filtered video output
  TFilterGraphSpec FilterSpec;    // the set-up's, which a graph made again for other pictures follows
  int FilteredInput = -1;         // input stream feeding it
  TFramePtr FilteredPicture;
  TSubtitleEncoder Subtitles;
  int BurntSubtitleInput = -1;  // input stream burnt into the video, -1: none
  TSubtitleBurner Burner;
  TFramePtr BurntPicture;
};

}  // namespace zephrion
