// Opening the inputs of a job: codec look-up by name, the open and probe of each input file, and the
// copy of each input's stream properties into the option state.
#include <algorithm>
#include <cmath>

#include "engine/FFmpeg.h"
#include "media/PreRoll.h"
#include "media/DisplayText.h"
#include "media/DurationEstimate.h"
#include "media/FFLoad.h"
#include "media/FFLog.h"
#include "media/LibraryErrors.h"
#include "media/UnicodeIO.h"

namespace zephrion {
namespace {

// How much earlier than a start time an input without an index is sought (us): a few groups of pictures.
constexpr int64_t kUnindexedSeekMargin = 2 * AV_TIME_BASE;

// Whether an input can be opened once more and read again from its start: a local file, not a device or
// a stream.
bool ReadableAgain(const AVFormatContext* context) {
  // Demuxers with AVFMT_NOFILE do their own input and have no pb, so the flag and the pointer are
  // tested before pb is read.
  return !(context->iformat->flags & AVFMT_NOFILE) && context->pb != nullptr &&
         (context->pb->seekable & AVIO_SEEKABLE_NORMAL);
}

// Hands a setting to the demuxer only when its format has an option of that name (raw formats, devices).
void AddDemuxerOption(const AVInputFormat* format, AVDictionary** options, const char* name, const std::string& value) {
  // Format is null unless the job named one, so an input whose format is detected gets none of
  // these settings.
  if (format == nullptr || format->priv_class == nullptr) return;
  // No demuxer instance exists yet; the fake object flag makes the search work on the class alone.
  if (av::av_opt_find(const_cast<AVClass**>(&format->priv_class), name, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ) == nullptr)
    return;
  // With flags 0 an entry of the same name is replaced, so this setting wins over one already in
  // the dictionary.
  av::av_dict_set(options, name, value.c_str(), 0);
}

}  // namespace

// Returns true with no codec for an empty name, which leaves the choice to the library. On failure
// it returns false with the reason in LastError and leaves id and codec empty.
bool TCustomFFmpeg::FindCodecByName(const std::string& name, AVMediaType kind, int strictness, bool encoder,
                                    AVCodecID& id, const AVCodec*& codec) {
  id = AV_CODEC_ID_NONE;
  codec = nullptr;
  if (name.empty()) return true;
  const char* word = encoder ? "encoder" : "decoder";
  const AVCodec* found =
      encoder ? av::avcodec_find_encoder_by_name(name.c_str()) : av::avcodec_find_decoder_by_name(name.c_str());
  if (found == nullptr) {
    LastError = FormatText("Unknown %s '%s'", word, name.c_str());
    return false;
  }
  if (found->type != kind) {
    LastError = FormatText("Invalid %s type '%s'", word, name.c_str());
    return false;
  }
  // A larger strictness number is stricter, so the default, normal compliance, refuses
  // experimental codecs and "-strict experimental" admits them.
  if ((found->capabilities & AV_CODEC_CAP_EXPERIMENTAL) && strictness > FF_COMPLIANCE_EXPERIMENTAL) {
    LastError = FormatText(
        "%s '%s' is experimental and might produce bad results.\r\nAdd '-strict experimental' if you want to use it.",
        word, found->name);
    // The library's default codec for the same id is offered as an alternative, unless it is
    // experimental itself.
    const AVCodec* standard = encoder ? av::avcodec_find_encoder(found->id) : av::avcodec_find_decoder(found->id);
    if (standard != nullptr && !(standard->capabilities & AV_CODEC_CAP_EXPERIMENTAL))
      LastError += FormatText("\r\nOr use the non experimental %s '%s'.", word, standard->name);
    return false;
  }
  id = found->id;
  codec = found;
  return true;
}

int TCustomFFmpeg::Strictness(AVMediaType kind) const {
  // Before any library option has been set there may be no contexts; normal compliance then
  // applies, and none are made just to ask.
  return OptionContexts ? OptionContexts->Codec(kind)->strict_std_compliance : FF_COMPLIANCE_NORMAL;
}

// Returns false so that callers can return its result directly. It drops the codec names and the
// channel as a successful open does, so they do not carry over to the next input.
bool TCustomFFmpeg::FailInput(const std::string& message) {
  LastError = message;
  for (TStreamKindOptions& kind : State.PerKind) kind.CodecName.clear();
  State.VideoChannel = 0;
  return false;
}

// Runs in a fixed order: find the decoders, open and probe, seek to the start time, prepare the
// streams, then record the file's times and add it to the list. An unknown format name throws;
// most later failures return false with LastError set.
bool TCustomFFmpeg::OpenInputFile(const std::string& fileName) {
  const AVInputFormat* format = nullptr;
  if (!State.FormatName.empty()) {
    format = av::av_find_input_format(State.FormatName.c_str());
    if (format == nullptr) RaiseFmt("Unknown input format: \"%s\"", State.FormatName.c_str());
    State.FormatName.clear();
  }
  if (InputFileCount() >= MaxFiles) return FailInput(FormatText("Too many input files (at most %d)", MaxFiles));

  const TOptionState& s = State;
  // Forced decoders are resolved before the file is touched, so a wrong name fails without opening
  // anything.
  TInputDecoders decoders;
  for (const AVMediaType kind : kStreamKinds)
    if (!FindCodecByName(s.PerKind[kind].CodecName, kind, Strictness(kind), false, decoders.Ids[kind],
                         decoders.Codecs[kind]))
      return FailInput(LastError);
  // Kept in a local because State.ProgramId is cleared after the first open, while a second open
  // after a failed seek needs it again.
  const int programId = State.ProgramId;
  TFormatInputPtr opened;
  if (!OpenProbedInput(fileName, format, programId, decoders, opened)) return false;
  State.ProgramId = 0;
  AVFormatContext* context = opened.get();

  int64_t timestamp = State.StartTime;
  // The start time option counts from the beginning of the file, whose own timestamps may not
  // start at 0. A start of 10 s in a file starting at 1.4 s gives 11400000.
  if (context->start_time != AV_NOPTS_VALUE) timestamp += context->start_time;
  const bool seeked = State.StartTime != 0;
  // State.StartTime is reset after the seek so that the next input does not inherit it; the
  // message and the remaining length below still need the value.
  const int64_t requestedStart = State.StartTime;
  bool fromStart = !seeked;
  if (seeked) {
    // Formats without an index (transport and program streams) land anywhere near the time, maybe after
    // the key frame the start needs: they are sought earlier, and what comes before the start is dropped.
    int64_t seekTo = timestamp;
    if (context->iformat->flags & AVFMT_TS_DISCONT) {
      seekTo -= kUnindexedSeekMargin;
      // The margin must not carry the target to before the file's first time: 11400000 becomes
      // 9400000, but with a start of 1 s 2400000 would become 400000 and is raised to 1400000.
      if (context->start_time != AV_NOPTS_VALUE) seekTo = std::max(seekTo, context->start_time);
    }
    // Stream -1 makes the library read the time in AV_TIME_BASE units, and the backward flag asks
    // for a position at or before it.
    if (av::av_seek_frame(context, -1, seekTo, AVSEEK_FLAG_BACKWARD) < 0) {
      if (State.Verbose > 0)
        GetLogger().LogFmt(this, llVerbose, "%s: could not seek to position %0.3f", fileName.c_str(),
                           static_cast<double>(timestamp) / AV_TIME_BASE);
      // A demuxer whose seek failed may have nothing left to read: a file is read again from its start,
      // and what comes before the start time is dropped like after a seek that lands early.
      if (ReadableAgain(context)) {
        GetLogger().LogFmt(this, llInfo,
                           "%s: could not seek to %s; reading it from the start and dropping what comes before",
                           fileName.c_str(), FormatMediaTime(requestedStart).c_str());
        // Frees the old context before the file is opened again. No stream has been prepared yet,
        // so no entry still points into it; context is fetched anew below.
        opened.reset();
        if (!OpenProbedInput(fileName, format, programId, decoders, opened)) return false;
        context = opened.get();
        fromStart = true;
      }
    }
    State.StartTime = 0;
  }

  TInputFileEntry entry;
  entry.Context = std::move(opened);
  entry.FileName = fileName;
  // Adds one entry per stream in the container's order, which is why entry.Streams[i] and
  // preRoll[i] below belong to the same stream.
  for (unsigned i = 0; i < context->nb_streams; ++i) PrepareInputStream(entry, context->streams[i], decoders.Codecs);
  // The pre-roll is counted in packets from the file's start.
  const std::vector<int64_t> preRoll =
      fromStart ? CountPreRollPackets(fileName, context) : std::vector<int64_t>(context->nb_streams, 0);
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    entry.Streams[i].PreRollPackets = preRoll[i];
    if (preRoll[i] > 0)
      GetLogger().LogFmt(this, llInfo, "%s: stream #%u starts with %lld packets before its first time, not converted",
                         fileName.c_str(), i, static_cast<long long>(preRoll[i]));
  }

  // The total is the longest duration among the inputs, not their sum.
  if (context->duration != AV_NOPTS_VALUE && TotalDuration < context->duration) TotalDuration = context->duration;
  // Taken before the push below: until then the file count is this file's index, the same one
  // SetInputTsScale used.
  const int index = InputFileCount();
  // The offset moves the requested start to time 0: with a timestamp of 11400000 and no offset
  // option it is -11400000. With CopyTimestamps the file's own times stay and just the option is
  // added.
  InputTsOffset[index] = State.CopyTimestamps ? State.InputTsOffsetOption : State.InputTsOffsetOption - timestamp;
  // The cut is stored in shifted time, the scale packets have after the offset; in the example
  // above it is 0. Without a start time there is no cut.
  InputStartCut[index] = seeked ? timestamp + InputTsOffset[index] : AV_NOPTS_VALUE;
  // A 60 s file started at 10 s has 50 s left. A start beyond the end gives 0, and an unknown
  // duration stays unknown.
  InputLength[index] = context->duration != AV_NOPTS_VALUE && context->duration > 0
                           ? std::max<int64_t>(0, context->duration - requestedStart)
                           : AV_NOPTS_VALUE;
  InputFiles.push_back(std::move(entry));
  if (State.Verbose >= 0) av::av_dump_format(context, index, fileName.c_str(), 0);
  State.VideoChannel = 0;
  for (TStreamKindOptions& kind : State.PerKind) kind.CodecName.clear();
  return true;
}

// Returns true with an open, probed context in result. When opening or probing fails, or the
// program is missing, it returns false through FailInput and result holds no context opened here.
// OpenInputFile may call it twice for one file, so it leaves ProgramId and StartTime alone.
bool TCustomFFmpeg::OpenProbedInput(const std::string& fileName, const AVInputFormat* format, int programId,
                                    const TInputDecoders& decoders, TFormatInputPtr& result) {
  TLibraryOptionContexts& contexts = LibraryOptionContexts();
  TFormatContextPtr prepared(av::avformat_alloc_context());
  if (!prepared) throw FFmpegException("avformat_alloc_context failed");

  // The old format parameters, for the formats that take them.
  TDictionaryPtr openOptions = contexts.PrivateOptions(kFormatKind, kOptionDecoding);
  // Adding an entry can change the dictionary pointer, so the owner lets go of it here and takes
  // the final pointer back after the last addition.
  AVDictionary* options = openOptions.release();
  const TOptionState& s = State;
  if (s.AudioSampleRate > 0) AddDemuxerOption(format, &options, "sample_rate", std::to_string(s.AudioSampleRate));
  if (s.AudioChannels > 0) AddDemuxerOption(format, &options, "channels", std::to_string(s.AudioChannels));
  if (s.FrameRate.num > 0 && s.FrameRate.den > 0)
    AddDemuxerOption(format, &options, "framerate", FormatText("%d/%d", s.FrameRate.num, s.FrameRate.den));
  if (s.FrameWidth > 0 && s.FrameHeight > 0)
    AddDemuxerOption(format, &options, "video_size", FormatText("%dx%d", s.FrameWidth, s.FrameHeight));
  if (s.FramePixelFormat >= 0)
    if (const char* pixelFormat = av::av_get_pix_fmt_name(static_cast<AVPixelFormat>(s.FramePixelFormat)))
      AddDemuxerOption(format, &options, "pixel_format", pixelFormat);
  if (s.VideoChannel != 0) AddDemuxerOption(format, &options, "channel", std::to_string(s.VideoChannel));
  if (!s.VideoStandard.empty()) AddDemuxerOption(format, &options, "standard", s.VideoStandard);
  if (s.LoopInput) AddDemuxerOption(format, &options, "loop", "1");
  openOptions.reset(options);

  CopyLibraryOptions(contexts, prepared.get(), contexts.Format(), kOptionDecoding);
  // Set after the copied options so that the decoders named for this input win. An id of NONE and
  // a null codec leave the choice to the library.
  prepared->video_codec_id = decoders.Ids[AVMEDIA_TYPE_VIDEO];
  prepared->audio_codec_id = decoders.Ids[AVMEDIA_TYPE_AUDIO];
  prepared->subtitle_codec_id = decoders.Ids[AVMEDIA_TYPE_SUBTITLE];
  prepared->video_codec = decoders.Codecs[AVMEDIA_TYPE_VIDEO];
  prepared->audio_codec = decoders.Codecs[AVMEDIA_TYPE_AUDIO];
  prepared->subtitle_codec = decoders.Codecs[AVMEDIA_TYPE_SUBTITLE];
  prepared->flags |= AVFMT_FLAG_NONBLOCK;
  // Must follow the assignment of the video id above, which it replaces.
  if (s.PgmyuvCompat) prepared->video_codec_id = AV_CODEC_ID_PGMYUV;

  // Both owners let go before the call, since it may change the pointers. The dictionary is taken
  // back whatever the outcome, the context only on success.
  AVFormatContext* opened = prepared.release();
  options = openOptions.release();
  const int openResult = OpenInputFormat(&opened, fileName, format, &options);
  openOptions.reset(options);
  if (openResult < 0) return FailInput(LibraryErrorText(fileName, openResult));
  result.reset(opened);
  AVFormatContext* context = opened;
  // What is left in the dictionary are the options the demuxer did not take.
  contexts.WarnUnused(kFormatKind, openOptions.get(), context->iformat->name);

  if (programId != 0) {
    // All streams are switched off first and those of the wanted program switched on again, so
    // streams that belong to no program stay off too.
    for (unsigned i = 0; i < context->nb_streams; ++i) context->streams[i]->discard = AVDISCARD_ALL;
    bool found = false;
    for (unsigned p = 0; p < context->nb_programs; ++p) {
      AVProgram* program = context->programs[p];
      if (program->id == programId) {
        found = true;
        for (unsigned k = 0; k < program->nb_stream_indexes; ++k)
          context->streams[program->stream_index[k]]->discard = AVDISCARD_DEFAULT;
      } else {
        // The loop runs on after a match so that the remaining programs are discarded as well.
        program->discard = AVDISCARD_ALL;
      }
    }
    if (!found) {
      result.reset();
      return FailInput("Specified program id not found");
    }
  }

  int probeResult;
  {
    // Probing may open decoders inside the library, so it runs under the lock for codec work.
    std::lock_guard<std::recursive_mutex> lock(CodecLock());
    probeResult = av::avformat_find_stream_info(context, nullptr);
  }
  if (probeResult < 0 && State.Verbose >= 0) {
    const std::string message = FormatText("%s: could not find codec parameters", fileName.c_str());
    GetLogger().Log(this, llVerbose, message);
    result.reset();
    return FailInput(message);
  }
  // The progress, the clip's end and the output's limit go by the file's real length.
  if (CorrectImplausibleDuration(*context) && State.Verbose > 0)
    GetLogger().LogFmt(this, llVerbose, "%s: the container's duration is implausible, estimated %s from its end",
                       fileName.c_str(), FormatMediaTime(context->duration).c_str());
  return true;
}

// Makes an unopened decoder context for the stream and copies its properties into the option
// state. With several video or audio streams the last one of each kind determines the state. Other
// kinds, such as data, get an entry without a decoder context.
void TCustomFFmpeg::PrepareInputStream(TInputFileEntry& file, AVStream* stream, const TForcedDecoders& forced) {
  TLibraryOptionContexts& contexts = LibraryOptionContexts();
  TOptionState& s = State;
  const AVCodecParameters* parameters = stream->codecpar;
  TInputStreamEntry entry;
  entry.Stream = stream;
  const AVMediaType kind = parameters->codec_type;
  // Checked before the type is used as an index into the tables of forced decoders and kind
  // options.
  if (kind < AVMEDIA_TYPE_UNKNOWN || kind >= AVMEDIA_TYPE_NB) throw FFmpegException("invalid codec_type");
  if (IsStreamKind(kind)) {
    // The entry records just a forced decoder; one found by codec id serves to allocate the
    // context and is not stored.
    entry.Codec = forced[kind];
    const AVCodec* decoder = entry.Codec != nullptr ? entry.Codec : av::avcodec_find_decoder(parameters->codec_id);
    entry.CodecContext.reset(av::avcodec_alloc_context3(decoder));
    if (!entry.CodecContext || av::avcodec_parameters_to_context(entry.CodecContext.get(), parameters) < 0)
      throw FFmpegException("avcodec_alloc_context failed");
    entry.CodecContext->pkt_timebase = stream->time_base;
    entry.CodecContext->thread_count = s.ThreadCount;
  }
  AVCodecContext* codec = entry.CodecContext.get();

  if (kind == AVMEDIA_TYPE_VIDEO) {
    // Applied after the stream's parameters so that the job's options override them, and before
    // the fields are read, since lowres comes from here.
    CopyLibraryOptions(contexts, codec, contexts.Codec(AVMEDIA_TYPE_VIDEO), kOptionDecoding | kOptionVideo);
    s.FrameHeight = codec->height;
    s.FrameWidth = codec->width;
    double ratio =
        stream->sample_aspect_ratio.num != 0 ? av_q2d(stream->sample_aspect_ratio) : av_q2d(codec->sample_aspect_ratio);
    // Turns the shape of a pixel into the shape of the picture: 720x576 with 16:15 pixels gives
    // 720 * 16/15 / 576 = 1.333. An unknown pixel shape counts as square, and with no size either
    // the result is 4:3.
    if (codec->width != 0 && codec->height != 0)
      ratio = ratio != 0 ? codec->width * ratio / codec->height : static_cast<double>(codec->width) / codec->height;
    else if (ratio == 0)
      ratio = 4.0 / 3.0;
    s.FrameAspectRatio = static_cast<float>(ratio);
    if (codec->pix_fmt == AV_PIX_FMT_NONE) codec->pix_fmt = static_cast<AVPixelFormat>(0);
    s.FramePixelFormat = codec->pix_fmt;
    // Each lowres step halves the decoded picture, so 720x576 with lowres 1 becomes 360x288. The
    // aspect ratio above was taken from the full size.
    if (codec->lowres > 0) {
      s.FrameHeight >>= codec->lowres;
      s.FrameWidth >>= codec->lowres;
    }
    const AVRational real = stream->r_frame_rate;
    const AVRational average = stream->avg_frame_rate;
    // Compared part by part and not by value, so 50/2 and 25/1 would be reported as different.
    // Unknown rates are not compared.
    if (average.num != 0 && average.den != 0 && real.num != 0 && real.den != 0 &&
        (average.num != real.num || average.den != real.den) && s.Verbose >= 0)
      GetLogger().LogFmt(this, llInfo,
                         "Seems stream %d codec frame rate differs from container frame rate: %2.2f (%d/%d) -> "
                         "%2.2f (%d/%d)",
                         stream->index, av_q2d(average), average.num, average.den, av_q2d(real), real.num, real.den);
    s.FrameRate = real;
  } else if (kind == AVMEDIA_TYPE_AUDIO) {
    CopyLibraryOptions(contexts, codec, contexts.Codec(AVMEDIA_TYPE_AUDIO), kOptionDecoding | kOptionAudio);
    // Only a native-order layout carries a channel mask; for others 0 stands for no mask.
    s.ChannelLayout = codec->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? codec->ch_layout.u.mask : 0;
    s.AudioChannels = codec->ch_layout.nb_channels;
    s.AudioSampleRate = codec->sample_rate;
    s.AudioSampleFormat = codec->sample_fmt;
  }
  // A disabled kind takes precedence over the video discard level.
  if (IsStreamKind(kind) && s.PerKind[kind].Disable)
    stream->discard = AVDISCARD_ALL;
  else if (kind == AVMEDIA_TYPE_VIDEO && s.VideoDiscard != 0)
    stream->discard = static_cast<AVDiscard>(s.VideoDiscard);
  // Discarded streams are added too, which keeps the entry index equal to the container's stream
  // index.
  file.Streams.push_back(std::move(entry));
}

// Tells which of video, audio and subtitle occur in the inputs. With join only the first file is
// examined.
TInputKinds TCustomFFmpeg::CheckInputKinds(bool join) const {
  TInputKinds kinds;
  // The minimum also covers an empty list, for which no file is read and no kind is reported.
  const size_t files = join ? std::min<size_t>(1, InputFiles.size()) : InputFiles.size();
  for (size_t f = 0; f < files; ++f) {
    const AVFormatContext* context = InputFiles[f].Context.get();
    for (unsigned i = 0; i < context->nb_streams; ++i) {
      const AVMediaType kind = context->streams[i]->codecpar->codec_type;
      switch (kind) {
        case AVMEDIA_TYPE_VIDEO:
        case AVMEDIA_TYPE_AUDIO:
        case AVMEDIA_TYPE_SUBTITLE:
          kinds[kind] = true;
          break;
        // These types may be present in an input but are not reported as kinds; a type outside
        // both groups throws.
        case AVMEDIA_TYPE_UNKNOWN:
        case AVMEDIA_TYPE_DATA:
        case AVMEDIA_TYPE_ATTACHMENT:
          break;
        default:
          throw FFmpegException("invalid codec_type of input file");
      }
    }
  }
  return kinds;
}

}  // namespace zephrion
