// One conversion job: options configure it, its input and output files are opened from the option state
// of that moment, and the run turns the inputs into the outputs. Failures of options and of the file
// steps that raise are FFmpegException with the message of the step.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/FFmpegException.h"
#include "engine/FrameHook.h"
#include "engine/HookHandlers.h"
#include "engine/JobTables.h"
#include "engine/LibraryOptions.h"
#include "engine/OptionState.h"
#include "engine/RunState.h"
#include "engine/VideoHooks.h"
#include "engine/VideoStats.h"

namespace zephrion {

struct TOptionRow;

// The options whose row in the option table takes no value on a command line (OptionTable.cpp).
bool OptionTakesNoValue(const std::string& name);

class TCustomFFmpeg {
 public:
  TCustomFFmpeg();
  virtual ~TCustomFFmpeg();
  TCustomFFmpeg(const TCustomFFmpeg&) = delete;
  TCustomFFmpeg& operator=(const TCustomFFmpeg&) = delete;

  // Task preparation: nothing when the media libraries are not loaded; otherwise releases the previous
  // configuration and files, resets every option field, the file tables and the run state, and creates
  // the library option contexts.
  void ResetOptions();

  // Options (names without the leading dash).
  void SetOption(const std::string& name, const std::string& value);
  void ApplyOptionText(const std::string& text, bool includeStreamOptions);
  bool SetLibraryOption(const std::string& name, const std::string& value);
  bool SetLibraryOptionInt(const std::string& name, int64_t value);
  void AddMetadata(const std::string& key, const std::string& value);

  // Direct setters of the encoder component.
  void SetAudioVolume(int volume);
  void SetAudioSyncMethod(int method);
  void SetVideoSyncMethod(int method);
  void SetMuxMaxDelay(float seconds);
  void SetMuxPreload(float seconds);
  void SetStartTime(int64_t microseconds);
  void SetRecordingTime(int64_t microseconds);
  void SetProgramId(int programId);
  void SetVerbose(int verbose);
  void SetThreadCount(int count);
  // The next output stream of that kind converts stream Index of the first input file (without "map"
  // options; with them the maps decide).
  void SetSourceStream(AVMediaType kind, int index);

  // Presets and targets.
  void ApplyPreset(const std::string& optionName, const std::string& value);
  void ApplyTarget(const std::string& type, const std::string& norm, const std::string& defaultNorm);

  // Files.
  // True with the codec (id 0 and no codec for an empty name), or false with LastError set.
  bool FindCodecByName(const std::string& name, AVMediaType kind, int strictness, bool encoder, AVCodecID& id,
                       const AVCodec*& codec);
  bool OpenInputFile(const std::string& fileName);
  int OpenOutputFile(const std::string& fileName, bool join);
  // A stream of that kind (video, audio or subtitle) in File, made from the option state, which it consumes.
  void NewOutputStream(TOutputFileEntry& file, AVMediaType kind);
  TInputKinds CheckInputKinds(bool join) const;

  // Opens a codec context under the codec lock, handing it those kept private options of its kind whose
  // flags contain Flags (encoding or decoding) and that the codec has, and for an encoder what keeps its
  // own thread pools inside the context's thread count; the others, and any the open call leaves unused,
  // are logged once as warnings. The library's result code.
  int OpenCodec(AVCodecContext* context, const AVCodec* codec, int flags);

  // Releases the job's files, option contexts and option allocations; an output file that received no
  // bytes is deleted, and so is every output when DiscardOutputs is set (a run that failed while writing
  // leaves files that do not open).
  void ClearJob(bool discardOutputs = false);

  // What the job holds.
  const TOptionState& Options() const { return State; }
  TLibraryOptionContexts& LibraryOptionContexts();
  const std::string& GetLastError() const { return LastError; }
  int InputFileCount() const { return static_cast<int>(InputFiles.size()); }
  int OutputFileCount() const { return static_cast<int>(OutputFiles.size()); }
  TInputFileEntry& InputFile(int index) { return InputFiles.at(index); }
  TOutputFileEntry& OutputFile(int index) { return *OutputFiles.at(index); }
  int64_t InputTsOffsetOf(int index) const { return InputTsOffset.at(index); }
  bool IsJoinMode() const { return JoinMode; }
  int64_t GetTotalDuration() const { return TotalDuration; }

  // The run (RunLifecycle.cpp and the run's own files). Start runs the job inline (returning nothing) or
  // makes its worker thread, suspended: the caller resumes it. Stop with waiting keeps serving main-thread
  // calls. Pause and Resume hold and release the worker at its next safe point.
  TConvertThread* Start(bool background, TThreadPriority priority = tpNormal);
  void Run();
  void Stop(bool wait);
  void StopOrNotify(bool wait);
  void Pause();
  // True while the paused worker waits at its pause gate: from then on it makes no progress until resumed.
  bool WaitsAtPauseGate() const;
  void Resume();
  void DoTerminate();
  void Transcode();
  // Joins the worker thread of a run that has ended, so that a finished job keeps no thread; true when no
  // thread is left to join (false while the worker still runs).
  bool ReleaseFinishedWorker();

  bool Running() const { return RunState.Running; }
  bool Stopping() const { return RunState.Stopping; }
  bool FinishedOk() const { return RunState.FinishedOk; }
  bool Terminated() const { return RunState.Terminated; }
  bool ErrorFlag() const { return RunState.ErrorFlag; }
  std::string ErrorMessage() const;
  // Empty, or the note of a finished run whose output lacks a stream kind or half of the expected length
  // ("out.mp4 lasts 0.23 s of 5.00 s; the input is damaged").
  std::string ResultNote() const;
  const TRunCounters& RunCounters() const { return RunState.Counters; }
  void SetProgressHandler(TProgressHandler handler) { RunState.ProgressHandler = std::move(handler); }
  void SetTerminateHandler(TTerminateHandler handler) { RunState.TerminateHandler = std::move(handler); }
  void SetProgressIntervalUs(int64_t interval) { RunState.ProgressIntervalUs = interval; }

  // Hooks and preview: the handlers, the depth of the hook bitmaps, the preview flags (bit 0: the built-in
  // previewer window, bit 1: PreviewHandler) and the preview interval.
  void SetAudioHookHandler(TAudioHookHandler handler) { AudioHookHandler = std::move(handler); }
  void SetVideoHookHandler(TVideoHookHandler handler) { Hooks.VideoHookHandler = std::move(handler); }
  void SetPostHookHandler(TVideoHookHandler handler) { Hooks.PostHookHandler = std::move(handler); }
  void SetPreviewHandler(TPreviewHandler handler) { Hooks.PreviewHandler = std::move(handler); }
  void SetRgbBitDepth(int depth) { Hooks.SetRgbBitDepth(depth); }
  int RgbBitDepth() const { return Hooks.RgbBitDepth(); }
  void SetPreviewFlags(int flags) { Hooks.SetPreviewFlags(flags); }
  int PreviewFlags() const { return Hooks.PreviewFlags(); }
  void SetPreviewIntervalUs(int64_t interval) { RunState.PreviewIntervalUs = interval; }

 protected:
  // The constructor's reset: every option field to its default and the file tables emptied.
  void ResetOptionState();
  // Logs Message and keeps it as the job's error (ErrorFlag, ErrorMessage).
  void RecordError(const std::string& message);

  TOptionState State;
  TLibraryOptionContextsPtr OptionContexts;

  std::vector<TInputFileEntry> InputFiles;
  std::array<int64_t, MaxFiles> InputTsOffset{};
  // Per input opened at a start time: that time on the input's offset clock, where the output begins (a
  // seek lands on the key frame before it); AV_NOPTS_VALUE for an input read from its beginning.
  std::array<int64_t, MaxFiles> InputStartCut{};
  // Per input: how long it lasts from its start time (us), AV_NOPTS_VALUE when its duration is unknown.
  std::array<int64_t, MaxFiles> InputLength{};
  // Per input: how long its content plausibly lasts (us; PlausibleDuration), AV_NOPTS_VALUE when unknown.
  // Repeated pictures and added silence stop where it ends.
  std::array<int64_t, MaxFiles> InputContentDuration{};
  // One entry per output; in join mode the single output stands once per input.
  std::vector<TOutputFileEntry*> OutputFiles;
  std::vector<std::unique_ptr<TOutputFileEntry>> OwnedOutputFiles;

  bool JoinMode = false;
  int64_t TotalDuration = -1;
  std::string LastError;
  TFrameHookList FrameHooks;  // the vhook modules of the job
  TAudioHookHandler AudioHookHandler;
  TVideoHooks Hooks{this};
  TVideoStats VideoStats;
  TRunState RunState;

 private:
  friend class TTranscoder;
  friend class TConvertThread;
  friend class TDoTerminateThread;

  // Run helpers (RunLifecycle.cpp).
  void ResetRunState();
  void SetErrorMessage(const std::string& message);
  bool HasWorker() const;
  void ReleaseThreads();

  // Option table helpers (FFmpegOptions.cpp): the handlers of the table's rows.
  friend std::span<const TOptionRow> OptionRows();
  void LogIgnoredOption(const std::string& name, const std::string& value);
  void SetLogLevel(const std::string& name, const std::string& value);
  void SetFormatName(const std::string& name, const std::string& value);
  void SetMap(const std::string& name, const std::string& value);
  void SetMetaDataMap(const std::string& name, const std::string& value);
  void SetRecordingTimeOption(const std::string& name, const std::string& value);
  void SetInputTsScale(const std::string& name, const std::string& value);
  void SetRecTimestamp(const std::string& name, const std::string& value);
  void SetMetadataOption(const std::string& name, const std::string& value);
  void WarnTimeLimit(const std::string& name, const std::string& value);
  void ApplyTargetOption(const std::string& name, const std::string& value);
  void RefuseUnfinishedOption(const std::string& name, const std::string& value);
  void SetBitRate(const std::string& name, const std::string& value);
  void SetFrameRate(const std::string& name, const std::string& value);
  void SetFrameSize(const std::string& name, const std::string& value);
  void SetAspect(const std::string& name, const std::string& value);
  void SetPixelFormat(const std::string& name, const std::string& value);
  void SetCrop(const std::string& name, const std::string& value);
  void RefusePadding(const std::string& name, const std::string& value);
  void SetVideoQScale(const std::string& name, const std::string& value);
  void SetPassNumber(const std::string& name, const std::string& value);
  void SetVStats(const std::string& name, const std::string& value);
  void SetVideoHook(const std::string& name, const std::string& value);
  void SetMatrix(const std::string& name, const std::string& value);
  void SetStreamId(const std::string& name, const std::string& value);
  void SetSampleFormat(const std::string& name, const std::string& value);
  void SetCodecName(AVMediaType kind, const std::string& value);
  void SetTag(AVMediaType kind, const std::string& value);
  void SetBitstreamFilter(AVMediaType kind, const std::string& value);
  void NewStreamOption(AVMediaType kind, const std::string& value);
  void LogFormatList(bool pixelFormats);

  // Stream creation (OutputStreams.cpp): adding the stream, then the settings of each kind of encoder.
  TOutputStreamEntry& AddOutputStream(TOutputFileEntry& file, AVMediaType kind, const AVCodec* codec);
  void SetUpVideoStream(TOutputFileEntry& file, TOutputStreamEntry& entry, AVCodecID id);
  void SetUpAudioStream(TOutputFileEntry& file, TOutputStreamEntry& entry, AVCodecID id);
  void SetUpSubtitleStream(TOutputStreamEntry& entry, AVCodecID id);
  void SetSampleAspectRatio(AVStream* stream, AVCodecContext* context) const;
  // The rate itself, or the nearest one the codec's bitstream can state (logged).
  AVRational StorableFrameRate(const AVCodec* codec, AVRational rate);
  int Strictness(AVMediaType kind) const;

  // Input helpers (InputFiles.cpp).
  bool FailInput(const std::string& message);
  using TForcedDecoders = TPerStreamKind<const AVCodec*>;
  // The decoders the codec options name, per kind (id 0 and none: the format's choice).
  struct TInputDecoders {
    TPerStreamKind<AVCodecID> Ids{};
    TForcedDecoders Codecs{};
  };
  // Opens and probes the file as the option state asks, keeping only the given program's streams (0: all).
  // False with LastError set.
  bool OpenProbedInput(const std::string& fileName, const AVInputFormat* format, int programId,
                       const TInputDecoders& decoders, TFormatInputPtr& result);
  void PrepareInputStream(TInputFileEntry& file, AVStream* stream, const TForcedDecoders& forced);

  // Output helpers (OutputFiles.cpp).
  int FailOutput(const std::string& message);
  // Empty, or the refusal of a file to write that is one of the job's inputs.
  std::string InputOverwriteRefusal(const std::string& fileName) const;
  void EnterJoinMode();
  void ApplyOutputSettings(AVFormatContext* context);
};

}  // namespace zephrion
