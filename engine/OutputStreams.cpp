// Creating the streams of an output file from the option state: encoder choice, the settings each kind of
// encoder takes, and the fields each new stream consumes.
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/FFmpeg.h"
#include "media/FFLog.h"

namespace zephrion {
namespace {

// The encoder named by the option, or the format's guess for that kind (by format and file name).
const AVCodec* ChooseEncoder(TCustomFFmpeg& engine, const std::string& name, AVMediaType kind, int strictness,
                             const AVFormatContext* file, AVCodecID& id) {
  const AVCodec* codec = nullptr;
  if (!name.empty()) {
    // The lookup fills both id and codec. When it fails, its message is already the engine's last
    // error and is thrown on.
    if (!engine.FindCodecByName(name, kind, strictness, true, id, codec)) throw FFmpegException(engine.GetLastError());
    return codec;
  }
  // The id is set even when no encoder exists for it, so the caller can get a null codec together
  // with a real id.
  id = av::av_guess_codec(file->oformat, nullptr, file->url, nullptr, kind);
  return id == AV_CODEC_ID_NONE ? nullptr : av::avcodec_find_encoder(id);
}

// Rate-control overrides "start,end,q/start,end,q/...": q > 0 is a quantizer, q <= 0 a quality factor -q/100.
bool ParseRcOverride(const std::string& text, AVCodecContext* context) {
  // Entries are gathered here first, so a malformed text returns false with the context's own
  // table untouched. As an example, "0,99,5/100,199,-50" gives frames 0 to 99 the quantizer 5 and
  // frames 100 to 199 the quality factor 0.5.
  std::vector<RcOverride> entries;
  const char* cursor = text.c_str();
  while (cursor != nullptr) {
    RcOverride entry{};
    char* end = nullptr;
    long values[3];
    for (int i = 0; i < 3; ++i) {
      values[i] = std::strtol(cursor, &end, 10);
      // strtol leaves end at the start when it finds no number, so an empty field or a slash at
      // the very end makes the parse fail.
      if (end == cursor) return false;
      cursor = end;
      if (i < 2) {
        if (*cursor != ',') return false;
        ++cursor;
      }
    }
    entry.start_frame = static_cast<int>(values[0]);
    entry.end_frame = static_cast<int>(values[1]);
    if (values[2] > 0) {
      entry.qscale = static_cast<int>(values[2]);
      entry.quality_factor = 1.0f;
    } else {
      entry.qscale = 0;
      entry.quality_factor = -static_cast<float>(values[2]) / 100.0f;
    }
    entries.push_back(entry);
    cursor = std::strchr(cursor, '/');
    if (cursor != nullptr) ++cursor;
  }
  // The codec context releases this table with the library's own free function, so the memory must
  // come from the library's allocator and not from the vector.
  auto* table = static_cast<RcOverride*>(av::av_malloc_array(entries.size(), sizeof(RcOverride)));
  if (table == nullptr) throw std::bad_alloc();
  std::memcpy(table, entries.data(), entries.size() * sizeof(RcOverride));
  // Releases a table the context may already hold before the new one takes its place.
  av::av_freep(&context->rc_override);
  context->rc_override = table;
  context->rc_override_count = static_cast<int>(entries.size());
  return true;
}

// The result passes to the codec context, which frees it with the library's allocator; each
// context needs a copy of its own.
uint16_t* CopyMatrix(const TQuantMatrix& matrix) {
  auto* copy = static_cast<uint16_t*>(av::av_malloc(sizeof(TQuantMatrix)));
  if (copy == nullptr) throw std::bad_alloc();
  std::memcpy(copy, matrix.data(), sizeof(TQuantMatrix));
  return copy;
}

// The most ticks per second a codec's bitstream can state for its time base, 0: no limit of its own.
// The MPEG-4 video bitstream gives its time increment resolution 16 bits.
int MaxTimeBaseDenominator(AVCodecID id) { return id == AV_CODEC_ID_MPEG4 ? 65535 : 0; }

void SetChannels(AVCodecContext* context, uint64_t layout, int channels) {
  av::av_channel_layout_uninit(&context->ch_layout);
  // The mask is used only when it has as many bits as there are channels. 0x3F has six bits, so it
  // is taken for 6 channels, while for 2 channels the library's default layout for that count is
  // used.
  if (layout != 0 && std::popcount(layout) == channels)
    av::av_channel_layout_from_mask(&context->ch_layout, layout);
  else
    av::av_channel_layout_default(&context->ch_layout, channels);
}

// Clears the option after use, so a language applies to one stream and not to those made later.
void SetLanguage(AVStream* stream, std::string& language) {
  if (language.empty()) return;
  av::av_dict_set(&stream->metadata, "language", language.c_str(), 0);
  language.clear();
}

}  // namespace

// A rate stored as, say, 1000000/66667 is 15 pictures a second for a codec that cannot state a time base that
// fine: it gets the nearest rate it can state.
AVRational TCustomFFmpeg::StorableFrameRate(const AVCodec* codec, AVRational rate) {
  const int limit = MaxTimeBaseDenominator(codec->id);
  // The time base is the inverted rate, so the rate's numerator is the number of ticks per second.
  // 30000/1001 is within 65535 and passes unchanged.
  if (limit == 0 || rate.num <= limit) return rate;
  AVRational storable;
  // Finds the closest fraction with both parts at or below the limit.
  av::av_reduce(&storable.num, &storable.den, rate.num, rate.den, limit);
  GetLogger().LogFmt(this, llInfo, "%s cannot store the frame rate %d/%d; using the nearest rate it can, %d/%d",
                     codec->name, rate.num, rate.den, storable.num, storable.den);
  return storable;
}

TOutputStreamEntry& TCustomFFmpeg::AddOutputStream(TOutputFileEntry& file, AVMediaType kind, const AVCodec* codec) {
  const int index = static_cast<int>(file.Streams.size());
  // Too many streams and a failed stream allocation both leave stream null, which leaves context
  // null too, so one check below covers every failure.
  AVStream* stream = index < MaxStreams ? av::avformat_new_stream(file.Context.get(), nullptr) : nullptr;
  TCodecContextPtr context(stream != nullptr ? av::avcodec_alloc_context3(codec) : nullptr);
  if (!context) throw FFmpegException("Could not alloc stream");
  stream->id = State.StreamIdMap[index];
  stream->codecpar->codec_type = kind;
  context->codec_type = kind;
  context->thread_count = State.ThreadCount;
  // The entry joins the list only after both allocations have succeeded, so the list never holds
  // one without a stream or a codec context.
  TOutputStreamEntry& entry = file.Streams.emplace_back();
  entry.Stream = stream;
  entry.Codec = codec;
  entry.CodecContext = std::move(context);
  return entry;
}

// Turns the shape of the whole picture into the shape of one pixel: 16:9 at 720x576 gives 1.7778 *
// 576 / 720 = 64/45. Without a size a 4:3 pixel grid is assumed, so 16:9 gives 4/3. A ratio of 0
// stays 0, which the library reads as unknown.
void TCustomFFmpeg::SetSampleAspectRatio(AVStream* stream, AVCodecContext* context) const {
  const bool sized = State.FrameWidth != 0 && State.FrameHeight != 0;
  const double ratio = sized ? static_cast<double>(State.FrameAspectRatio) * State.FrameHeight / State.FrameWidth
                             : static_cast<double>(State.FrameAspectRatio) * 3 / 4;
  // Keeps numerator and denominator at or below 255.
  const AVRational sampleAspect = av::av_d2q(ratio, 255);
  stream->sample_aspect_ratio = sampleAspect;
  context->sample_aspect_ratio = sampleAspect;
}

// Makes one stream from the options of its kind and uses them up, so that the next stream starts
// from fresh ones. The order is encoder choice, stream, set-up, language, reset. An encoder that
// cannot be found throws before anything is reset.
void TCustomFFmpeg::NewOutputStream(TOutputFileEntry& file, AVMediaType kind) {
  TStreamKindOptions& options = State.PerKind[kind];
  AVCodecID id = AV_CODEC_ID_NONE;
  const AVCodec* codec = nullptr;
  // A copied stream needs no encoder: codec stays null and id stays AV_CODEC_ID_NONE.
  if (!options.StreamCopy)
    codec = ChooseEncoder(*this, options.CodecName, kind, Strictness(kind), file.Context.get(), id);
  TOutputStreamEntry* added;
  try {
    added = &AddOutputStream(file, kind, codec);
  } catch (const FFmpegException&) {
    // The normal reset at the end is not reached after a throw, so the options meant for this
    // stream are dropped here.
    options.CodecName.clear();
    options.SourceStream = -1;
    // A video stream that could not be added keeps its language for the next one.
    if (kind != AVMEDIA_TYPE_VIDEO) options.Language.clear();
    throw;
  }
  TOutputStreamEntry& entry = *added;
  entry.SourceStream = options.SourceStream;
  options.SourceStream = -1;
  entry.BsfChain = std::move(options.BsfChain);
  // A moved-from container may hold anything, so it is emptied explicitly for the next stream.
  options.BsfChain.clear();
  if (options.CodecTag != 0) entry.CodecContext->codec_tag = options.CodecTag;
  entry.StreamCopy = options.StreamCopy;
  if (kind == AVMEDIA_TYPE_VIDEO)
    SetUpVideoStream(file, entry, id);
  else if (kind == AVMEDIA_TYPE_AUDIO)
    SetUpAudioStream(file, entry, id);
  else
    SetUpSubtitleStream(entry, id);
  // The language and the resets below come after the set-up, so a set-up that throws leaves these
  // options as they were, apart from what it clears itself.
  SetLanguage(entry.Stream, options.Language);
  options.Disable = false;
  options.CodecName.clear();
  options.StreamCopy = false;
}

void TCustomFFmpeg::SetUpVideoStream(TOutputFileEntry& file, TOutputStreamEntry& entry, AVCodecID id) {
  TOptionState& s = State;
  TLibraryOptionContexts& contexts = LibraryOptionContexts();
  const AVCodec* codec = entry.Codec;
  AVStream* stream = entry.Stream;
  AVCodecContext* context = entry.CodecContext.get();
  AVCodecContext* videoOptions = contexts.Codec(AVMEDIA_TYPE_VIDEO);
  // Bit 1 asks for global headers and bit 2 for local ones, and 3 sets both. Only 0 leaves the
  // choice to the format: with 2 the global flag stays off even when the format wants global
  // headers.
  if ((s.VideoGlobalHeader & 1) || (s.VideoGlobalHeader == 0 && (file.Context->oformat->flags & AVFMT_GLOBALHEADER))) {
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // The flag also goes into the shared option context, because that context is the source of the
    // copy into this one further down.
    videoOptions->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }
  if (s.VideoGlobalHeader & 2) {
    context->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
    videoOptions->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
  }

  if (entry.StreamCopy) {
    // A copy has no encoder to configure, so the pixel aspect is the only setting made here.
    SetSampleAspectRatio(stream, context);
  } else {
    AVRational frameRate = s.FrameRate.num != 0 && s.FrameRate.den != 0 ? s.FrameRate : AVRational{25, 1};
    context->codec_id = id;
    stream->codecpar->codec_id = id;
    // The copy comes before the assignments below, so the size, rate, aspect and pixel format from
    // the option state have the last word.
    CopyLibraryOptions(contexts, context, videoOptions, kOptionEncoding | kOptionVideo);
    // ForceFps keeps the requested rate as it is. Otherwise an encoder with a list of rates gets
    // the nearest one from it, and an encoder without a list gets a rate its bitstream can state.
    if (codec != nullptr && codec->supported_framerates != nullptr && !s.ForceFps)
      frameRate = codec->supported_framerates[av::av_find_nearest_q_idx(frameRate, codec->supported_framerates)];
    else if (codec != nullptr && !s.ForceFps)
      frameRate = StorableFrameRate(codec, frameRate);
    // One tick is one frame: 30000/1001 frames a second gives a time base of 1001/30000.
    context->time_base = AVRational{frameRate.den, frameRate.num};
    context->framerate = frameRate;
    context->width = s.FrameWidth;
    context->height = s.FrameHeight;
    SetSampleAspectRatio(stream, context);
    context->pix_fmt = static_cast<AVPixelFormat>(s.FramePixelFormat);
    if (codec != nullptr && codec->pix_fmts != nullptr) {
      bool listed = false;
      for (const AVPixelFormat* format = codec->pix_fmts; *format != AV_PIX_FMT_NONE; ++format)
        listed = listed || *format == context->pix_fmt;
      // Motion JPEG with a strictness below normal keeps these two formats even though the encoder
      // does not list them.
      const bool motionJpegKeeps = codec->id == AV_CODEC_ID_MJPEG && context->strict_std_compliance < 0 &&
                                   (context->pix_fmt == AV_PIX_FMT_YUV420P || context->pix_fmt == AV_PIX_FMT_YUV422P);
      // This also settles an unset format: -1 is AV_PIX_FMT_NONE, which is in no list, so the
      // encoder's first format is taken.
      if (!listed && !motionJpegKeeps) context->pix_fmt = codec->pix_fmts[0];
    }
    if (s.IntraOnly) context->gop_size = 0;
    if (s.VideoQScale != 0 || s.SameQuality) {
      context->flags |= AV_CODEC_FLAG_QSCALE;
      // The library expects the scale in lambda units, 118 to one quantizer step, so a scale of 5
      // becomes 590. With SameQuality alone the value is 0 here.
      context->global_quality = static_cast<int>(s.VideoQScale * FF_QP2LAMBDA);
    }
    if (s.IntraMatrix) context->intra_matrix = CopyMatrix(*s.IntraMatrix);
    if (s.InterMatrix) context->inter_matrix = CopyMatrix(*s.InterMatrix);
    if (!s.VideoRcOverride.empty() && !ParseRcOverride(s.VideoRcOverride, context)) {
      // The throw skips the reset at the end of NewOutputStream, so the encoder name is cleared
      // here to keep it from the next stream.
      s.PerKind[AVMEDIA_TYPE_VIDEO].CodecName.clear();
      throw FFmpegException("error parsing rc_override");
    }
    // An occupancy nobody set starts at three quarters of the buffer: 1835008 bits give 1376256.
    if (context->rc_initial_buffer_occupancy == 0)
      context->rc_initial_buffer_occupancy = context->rc_buffer_size * 3 / 4;
    // The option counts bits from 8 upwards while the context stores the excess over 8, so 10
    // becomes 2.
    context->intra_dc_precision = s.IntraDcPrecision - 8;
    if (s.DoPsnr) context->flags |= AV_CODEC_FLAG_PSNR;
    if (s.PassNumber == 1) context->flags |= AV_CODEC_FLAG_PASS1;
    if (s.PassNumber == 2) context->flags |= AV_CODEC_FLAG_PASS2;
  }
  // Used up by copied streams as well, so a pixel format never carries over to the next video
  // stream.
  s.FramePixelFormat = -1;
}

void TCustomFFmpeg::SetUpAudioStream(TOutputFileEntry& file, TOutputStreamEntry& entry, AVCodecID id) {
  TOptionState& s = State;
  TLibraryOptionContexts& contexts = LibraryOptionContexts();
  const AVCodec* codec = entry.Codec;
  AVCodecContext* context = entry.CodecContext.get();
  AVCodecContext* audioOptions = contexts.Codec(AVMEDIA_TYPE_AUDIO);
  if (file.Context->oformat->flags & AVFMT_GLOBALHEADER) {
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    audioOptions->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }

  if (entry.StreamCopy) {
    // A layout of 0 asks for the default layout of the channel count; the ChannelLayout option is
    // not used for copies.
    SetChannels(context, 0, s.AudioChannels);
    context->sample_rate = s.AudioSampleRate;
  } else {
    context->codec_id = id;
    entry.Stream->codecpar->codec_id = id;
    CopyLibraryOptions(contexts, context, audioOptions, kOptionEncoding | kOptionAudio);
    // Values at or below -99999 mean that no scale was given. Zero and ordinary negative numbers
    // are left usable as scales.
    if (s.AudioQScale > -99999) {
      context->flags |= AV_CODEC_FLAG_QSCALE;
      context->global_quality = static_cast<int>(s.AudioQScale * FF_QP2LAMBDA);
    }
    SetChannels(context, s.ChannelLayout, s.AudioChannels);
    context->sample_fmt = static_cast<AVSampleFormat>(s.AudioSampleFormat);
    context->sample_rate = s.AudioSampleRate;
    if (codec != nullptr && codec->sample_fmts != nullptr) {
      bool listed = false;
      for (const AVSampleFormat* format = codec->sample_fmts; *format != AV_SAMPLE_FMT_NONE; ++format)
        listed = listed || *format == context->sample_fmt;
      // An unlisted sample format is replaced by the encoder's first one.
      if (!listed) context->sample_fmt = codec->sample_fmts[0];
    }
    if (codec != nullptr && codec->supported_samplerates != nullptr) {
      int best = 0;
      int bestDistance = std::numeric_limits<int>::max();
      // The list ends with a zero. The strict comparison keeps the earlier of two equally near
      // rates; a request for 22050 against 48000, 44100 and 32000 picks 32000.
      for (const int* rate = codec->supported_samplerates; *rate != 0; ++rate) {
        const int distance = std::abs(*rate - s.AudioSampleRate);
        if (distance < bestDistance) {
          best = *rate;
          bestDistance = distance;
        }
      }
      if (best != s.AudioSampleRate)
        GetLogger().LogFmt(this, llWarning, "Requested sampling rate unsupported using closest supported (%d)", best);
      context->sample_rate = best;
    }
  }
  // The time base follows the rate the encoder really gets.
  context->time_base = AVRational{1, context->sample_rate > 0 ? context->sample_rate : s.AudioSampleRate};
}

void TCustomFFmpeg::SetUpSubtitleStream(TOutputStreamEntry& entry, AVCodecID id) {
  if (entry.StreamCopy) return;
  TLibraryOptionContexts& contexts = LibraryOptionContexts();
  AVCodecContext* context = entry.CodecContext.get();
  CopyLibraryOptions(contexts, context, contexts.Codec(AVMEDIA_TYPE_SUBTITLE), kOptionEncoding | kOptionSubtitle);
  // Set after the copy, so the id of the chosen encoder is the one that stays.
  context->codec_id = id;
  entry.Stream->codecpar->codec_id = id;
}

}  // namespace zephrion
