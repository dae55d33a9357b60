// The job object: construction, option reset, direct setters, codec opening and release of the job.
#include "engine/FFmpeg.h"

#include "engine/CodecThreads.h"
#include "engine/OptionText.h"
#include "engine/OutputRemoval.h"
#include "media/FFLoad.h"
#include "media/FFLog.h"
#include "media/UnicodeIO.h"

namespace zephrion {
namespace {

bool LibrariesLoaded() {
  return AreLibsLoaded({TLibrary::AvUtil, TLibrary::AvCodec, TLibrary::AvFormat, TLibrary::SwScale});
}

}  // namespace

TCustomFFmpeg::TCustomFFmpeg() { ResetOptionState(); }

// The threads must end first: ClearJob frees the files and contexts a run works on.
TCustomFFmpeg::~TCustomFFmpeg() {
  ReleaseThreads();
  ClearJob();
}

// Entries are dropped here without closing or deleting their files, so ResetOptions calls ClearJob
// first. AV_NOPTS_VALUE marks a time as unknown, where 0 would be a real one.
void TCustomFFmpeg::ResetOptionState() {
  State = TOptionState{};
  InputFiles.clear();
  InputTsOffset.fill(0);
  InputStartCut.fill(AV_NOPTS_VALUE);
  InputLength.fill(AV_NOPTS_VALUE);
  InputContentDuration.fill(AV_NOPTS_VALUE);
  OutputFiles.clear();
  OwnedOutputFiles.clear();
}

void TCustomFFmpeg::ResetOptions() {
  if (!LibrariesLoaded()) return;
  ClearJob();
  ResetOptionState();
  JoinMode = false;
  TotalDuration = -1;
  LastError.clear();
  ResetRunState();
  // Made last, from the default scaler flags just restored.
  OptionContexts = CreateOptionContexts(State.SwsFlags);
}

TLibraryOptionContexts& TCustomFFmpeg::LibraryOptionContexts() {
  if (!OptionContexts) {
    if (!LibrariesLoaded()) throw FFmpegException("The media libraries are not loaded");
    OptionContexts = CreateOptionContexts(State.SwsFlags);
  }
  return *OptionContexts;
}

bool TCustomFFmpeg::SetLibraryOption(const std::string& name, const std::string& value) {
  TLibraryOptionContexts& contexts = LibraryOptionContexts();
  // Repeated on each call, because a codec name may have been set since the last one.
  for (const AVMediaType kind : kStreamKinds) contexts.PreferCodec(kind, State.PerKind[kind].CodecName);
  // The qualifier reaches the free function; the bare name would find this member.
  return zephrion::SetLibraryOption(contexts, name, value);
}

bool TCustomFFmpeg::SetLibraryOptionInt(const std::string& name, int64_t value) {
  return SetLibraryOption(name, std::to_string(value));
}

void TCustomFFmpeg::AddMetadata(const std::string& key, const std::string& value) {
  State.Metadata.emplace_back(key, value);
}

void TCustomFFmpeg::SetAudioVolume(int volume) {
  if (volume >= 0) State.AudioVolume = volume;
}

void TCustomFFmpeg::SetAudioSyncMethod(int method) { State.AudioSyncMethod = method; }

void TCustomFFmpeg::SetVideoSyncMethod(int method) { State.VideoSyncMethod = method; }

void TCustomFFmpeg::SetMuxMaxDelay(float seconds) {
  if (seconds > 0) State.MuxMaxDelay = seconds;
}

void TCustomFFmpeg::SetMuxPreload(float seconds) {
  if (seconds > 0) State.MuxPreload = seconds;
}

void TCustomFFmpeg::SetStartTime(int64_t microseconds) {
  if (microseconds != AV_NOPTS_VALUE) State.StartTime = microseconds;
}

void TCustomFFmpeg::SetRecordingTime(int64_t microseconds) {
  if (microseconds == AV_NOPTS_VALUE) return;
  State.RecordingTime = microseconds;
  TotalDuration = microseconds;
}

void TCustomFFmpeg::SetProgramId(int programId) {
  if (programId >= 0) State.ProgramId = programId;
}

void TCustomFFmpeg::SetVerbose(int verbose) { State.Verbose = verbose; }

void TCustomFFmpeg::SetThreadCount(int count) {
  if (count >= 0) State.ThreadCount = count;
}

void TCustomFFmpeg::SetSourceStream(AVMediaType kind, int index) { State.PerKind[kind].SourceStream = index; }

int TCustomFFmpeg::OpenCodec(AVCodecContext* context, const AVCodec* codec, int flags) {
  TLibraryOptionContexts& contexts = LibraryOptionContexts();
  // Only options of the codec's own class go to the open call: the open call would otherwise give a name
  // that the generic options know too (such as "profile") to the generic option.
  const TDictionaryPtr kept = contexts.PrivateOptions(codec->type, flags);
  AVDictionary* usable = nullptr;
  AVDictionary* unused = nullptr;
  const AVDictionaryEntry* option = nullptr;
  // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the last one back
  // moves to the next.
  while ((option = av::av_dict_get(kept.get(), "", option, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
    // The fake-object flag lets the class be searched without a codec instance; a codec without a
    // private class takes none of the kept options.
    const bool own =
        codec->priv_class != nullptr && av::av_opt_find(const_cast<AVClass**>(&codec->priv_class), option->key, nullptr,
                                                        0, AV_OPT_SEARCH_FAKE_OBJ) != nullptr;
    av::av_dict_set(own ? &usable : &unused, option->key, option->value, 0);
  }
  // Added after the split, so the job's own thread settings are already in usable and take
  // precedence; decoders are skipped.
  if (flags & kOptionEncoding) AddCodecThreadOptions(codec, context->thread_count, &usable);
  // The codec's own threads log for this job too.
  MarkLogOrigin(context, this);
  int result;
  {
    std::lock_guard<std::recursive_mutex> lock(CodecLock());
    result = av::avcodec_open2(context, codec, &usable);
  }
  // Held only now, since avcodec_open2 frees the dictionary it is given and puts one with the
  // unconsumed options in its place.
  const TDictionaryPtr usableHolder(usable);
  const TDictionaryPtr unusedHolder(unused);
  if (result >= 0) {
    contexts.WarnUnused(codec->type, unused, codec->name);
    contexts.WarnUnused(codec->type, usable, codec->name);
  }
  return result;
}

void TCustomFFmpeg::ClearJob(bool discardOutputs) {
  if (!LibrariesLoaded()) return;
  FreeOptionContexts(OptionContexts);
  for (TStreamKindOptions& kind : State.PerKind) {
    kind.CodecName.clear();
    kind.Language.clear();
    kind.BsfChain.clear();
  }
  State.IntraMatrix.reset();
  State.InterMatrix.reset();
  State.VideoRcOverride.clear();
  State.VideoStandard.clear();
  State.VStatsFileName.clear();
  // These are plain pointers to entries of OwnedOutputFiles, possibly several to one entry in join
  // mode, so they go first and the closing runs over the owners.
  OutputFiles.clear();
  for (std::unique_ptr<TOutputFileEntry>& file : OwnedOutputFiles) {
    // Decided while the context exists, since its format is read here and the context is gone by
    // the time of the deletion. Formats flagged AVFMT_NOFILE have no file of their own to close or
    // delete.
    const bool writesFile = file->Context && !(file->Context->oformat->flags & AVFMT_NOFILE);
    // Streams go while the context they were made for still exists; the file is closed before the
    // context that holds its I/O is released.
    file->Streams.clear();
    if (writesFile) CloseOutputIO(file->Context.get());
    file->Context.reset();
    if (writesFile && discardOutputs)
      DeleteOutput(file->FileName);
    else if (writesFile)
      DeleteEmptyOutput(file->FileName);
  }
  OwnedOutputFiles.clear();
  InputFiles.clear();
  FrameHookRelease(FrameHooks);
  VideoStats.Close();
  Hooks.Reset();
}

}  // namespace zephrion
