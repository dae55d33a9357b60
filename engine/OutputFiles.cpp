// Creating the output files of a job: format choice, which streams to create, metadata, the file itself
// and the join mode in which several inputs go one after another into one output.
#include <ctime>

#include "engine/FFmpeg.h"
#include "media/FFLog.h"
#include "media/LibraryErrors.h"
#include "media/SameFile.h"
#include "media/UnicodeIO.h"

namespace zephrion {
namespace {

// Sets a muxer's private option when the muxer has one of that name.
void SetMuxerOption(AVFormatContext* context, const char* name, int64_t value) {
  if (context->priv_data == nullptr) return;
  // A name the muxer does not know is passed over silently, so the same calls serve every format.
  if (av::av_opt_find(context->priv_data, name, nullptr, 0, 0) == nullptr) return;
  av::av_opt_set_int(context->priv_data, name, value, 0);
}

// The codec the format writes for that kind of stream by default.
AVCodecID FormatCodec(const AVOutputFormat* format, AVMediaType kind) {
  return kind == AVMEDIA_TYPE_VIDEO   ? format->video_codec
         : kind == AVMEDIA_TYPE_AUDIO ? format->audio_codec
                                      : format->subtitle_codec;
}

// The text is in UTC with the fraction fixed at zero: 0 gives 1970-01-01T00:00:00.000000Z.
std::string CreationTimeText(int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&time, &utc);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000000Z", &utc);
  return text;
}

}  // namespace

// Returns -1 so that a caller can record the message and leave in one statement.
int TCustomFFmpeg::FailOutput(const std::string& message) {
  LastError = message;
  return -1;
}

// An empty result means no objection. An output that yields no local file name is not compared
// with the inputs at all.
std::string TCustomFFmpeg::InputOverwriteRefusal(const std::string& fileName) const {
  const std::string output = LocalFileName(fileName);
  if (output.empty()) return {};
  std::vector<std::string> inputs;
  for (const TInputFileEntry& input : InputFiles) inputs.push_back(LocalFileName(input.FileName));
  return OutputIsInputRefusal(output, inputs);
}

// Returns the number of output files after adding this one, or -1 with the reason in LastError; a
// failed context allocation throws instead. Until the end the new entry belongs to a local
// pointer, so an early return drops it and the output list stays as it was. Options taken over on
// the way, such as the format name, are not put back.
int TCustomFFmpeg::OpenOutputFile(const std::string& fileName, bool join) {
  if (JoinMode) return FailOutput("Cannot join more than one output file.");
  if (OutputFileCount() >= MaxFiles) return FailOutput(FormatText("Too many output files (at most %d)", MaxFiles));
  if (const std::string refusal = InputOverwriteRefusal(fileName); !refusal.empty()) return FailOutput(refusal);
  TOptionState& s = State;
  LibraryOptionContexts();
  s.UseFilters = !s.VideoFilters.empty();

  const AVOutputFormat* format = nullptr;
  if (!s.FormatName.empty()) {
    format = av::av_guess_format(s.FormatName.c_str(), nullptr, nullptr);
    if (format == nullptr)
      return FailOutput(
          FormatText("Requested output format '%s' is not a suitable output format", s.FormatName.c_str()));
    // The format name serves one output; the next one is guessed from its file name unless the
    // option is given again.
    s.FormatName.clear();
  } else {
    format = av::av_guess_format(nullptr, fileName.c_str(), nullptr);
    if (format == nullptr)
      return FailOutput(FormatText("Unable to find a suitable output format for '%s'", fileName.c_str()));
  }

  AVFormatContext* allocated = nullptr;
  if (av::avformat_alloc_output_context2(&allocated, format, nullptr, nullptr) < 0 || allocated == nullptr)
    throw FFmpegException("avformat_alloc_context failed");
  auto file = std::make_unique<TOutputFileEntry>();
  file->Context.reset(allocated);
  file->FileName = fileName;
  AVFormatContext* context = allocated;
  // The context frees its url with the library's allocator, so the name has to be an av_strdup
  // copy. It is cut to 1023 bytes and must be set before the streams are made, as the encoder
  // guess and the number test read it.
  context->url = av::av_strdup(ToLibraryFileName(fileName).substr(0, 1023).c_str());

  TPerStreamKind<bool> use;
  for (const AVMediaType kind : kStreamKinds) {
    const TStreamKindOptions& options = s.PerKind[kind];
    // A kind is wanted when it is copied, when the format has a default codec for it, or when an
    // encoder is named. A format without a default video codec therefore gets video only through a
    // copy or a named encoder.
    use[kind] = options.StreamCopy || FormatCodec(format, kind) != AV_CODEC_ID_NONE || !options.CodecName.empty();
  }
  if (InputFileCount() > 0) {
    TInputKinds kinds;
    try {
      kinds = CheckInputKinds(join);
    } catch (const FFmpegException& error) {
      return FailOutput(FormatText("check_audio_video_sub_inputs fail: %s", error.what()));
    }
    // Kinds the inputs do not have drop out here. Without inputs this step is skipped and the
    // format and options alone decide.
    for (const AVMediaType kind : kStreamKinds) use[kind] = use[kind] && kinds[kind];
  }

  for (const AVMediaType kind : kStreamKinds) {
    if (!use[kind] || s.PerKind[kind].Disable) continue;
    try {
      NewOutputStream(*file, kind);
    } catch (const FFmpegException& error) {
      return FailOutput(FormatText("new_%s_stream fail: %s", StreamKindName(kind), error.what()));
    }
  }

  if (s.RecTimestamp != 0)
    av::av_dict_set(&context->metadata, "creation_time", CreationTimeText(s.RecTimestamp).c_str(), 0);
  // av_dict_set replaces an existing entry, so walking backwards lets the pair nearest the front
  // win for a repeated key. A creation_time among the pairs also replaces the one set just above.
  for (auto pair = s.Metadata.rbegin(); pair != s.Metadata.rend(); ++pair)
    av::av_dict_set(&context->metadata, pair->first.c_str(), pair->second.c_str(), 0);
  s.Metadata.clear();

  if ((format->flags & AVFMT_NEEDNUMBER) && !av::av_filename_number_test(context->url))
    return FailOutput(fileName + ": " + "Number syntax expected in filename");
  // The file is opened only after the streams and metadata are ready, so a refusal up to here does
  // not create or truncate it. Formats flagged AVFMT_NOFILE do their own input and output.
  if (!(format->flags & AVFMT_NOFILE)) {
    const int result = OpenOutputIO(context, fileName);
    if (result < 0) return FailOutput(LibraryErrorText(fileName, result));
  }
  ApplyOutputSettings(context);

  // Ownership and order are kept apart: one list owns the entry, the other holds plain pointers
  // that may repeat in join mode.
  OwnedOutputFiles.push_back(std::move(file));
  OutputFiles.push_back(OwnedOutputFiles.back().get());
  if (join && InputFileCount() > 1) EnterJoinMode();
  return OutputFileCount();
}

void TCustomFFmpeg::ApplyOutputSettings(AVFormatContext* context) {
  TLibraryOptionContexts& contexts = LibraryOptionContexts();
  // The option is in seconds and the muxer counts microseconds: 0.5 becomes 500000.
  SetMuxerOption(context, "preload", static_cast<int64_t>(State.MuxPreload * 1000000));
  context->max_delay = static_cast<int>(State.MuxMaxDelay * 1000000);
  SetMuxerOption(context, "loop", State.LoopOutput);
  context->flags |= AVFMT_FLAG_NONBLOCK;
  CopyLibraryOptions(contexts, context, contexts.Format(), kOptionEncoding);

  // Private muxer options kept from the options; the muxer's own ones are applied here.
  TDictionaryPtr kept = contexts.PrivateOptions(kFormatKind, kOptionEncoding);
  AVDictionary* unused = nullptr;
  const AVDictionaryEntry* option = nullptr;
  // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the previous entry
  // back moves on to the next one.
  while ((option = av::av_dict_get(kept.get(), "", option, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
    const bool known =
        context->priv_data != nullptr && av::av_opt_find(context->priv_data, option->key, nullptr, 0, 0) != nullptr;
    // An option counts as unused both when the muxer has no such name and when it rejects the
    // value.
    if (!known || av::av_opt_set(context->priv_data, option->key, option->value, 0) < 0)
      av::av_dict_set(&unused, option->key, option->value, 0);
  }
  // The holder takes the dictionary only after the loop, because av_dict_set may change the
  // pointer while entries are added.
  const TDictionaryPtr unusedHolder(unused);
  contexts.WarnUnused(kFormatKind, unused, context->oformat->name);
  // AddOutputStream has read these ids for this file's streams; zeros keep them from reaching the
  // next file.
  State.StreamIdMap.fill(0);
}

// Repeats the pointer to the one output until there is one for each input: with three inputs the
// list holds the same entry three times, while it is owned once. JoinMode then makes
// OpenOutputFile refuse another output.
void TCustomFFmpeg::EnterJoinMode() {
  JoinMode = true;
  int64_t total = 0;
  for (const TInputFileEntry& input : InputFiles)
    if (input.Context->duration != AV_NOPTS_VALUE) total += input.Context->duration;
  // Inputs without a known duration add nothing, and -1 stands for a total that no input could
  // supply.
  TotalDuration = total == 0 ? -1 : total;
  TOutputFileEntry* output = OutputFiles.back();
  for (int i = 1; i < InputFileCount(); ++i) OutputFiles.push_back(output);
}

}  // namespace zephrion
