#include "tests/support/ClipWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "media/FFLoad.h"
#include "media/LibraryHolders.h"
#include "media/UnicodeIO.h"
#include "tests/support/PictureMarks.h"

namespace zephrion::test {

std::string ErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  if (av::av_strerror(error, text, sizeof(text)) < 0) return "Error number " + std::to_string(error);
  return text;
}

namespace {

[[noreturn]] void Fail(const std::string& message) { throw std::runtime_error(message); }

// Per-frame calls name what failed with a literal, so that nothing is built unless it fails.
int Check(int result, const char* what) {
  if (result < 0) Fail(std::string(what) + ": " + ErrorText(result));
  return result;
}
int Check(int result, const std::string& what) { return Check(result, what.c_str()); }

template <typename T>
T* CheckAllocated(T* object, const char* what) {
  if (!object) Fail(std::string("Out of memory for ") + what);
  return object;
}

// Codec contexts are opened and closed under the process-wide codec lock.
struct TLockedCodecDeleter {
  void operator()(AVCodecContext* context) const {
    std::lock_guard lock(CodecLock());
    av::avcodec_free_context(&context);
  }
};
using TLockedCodecPtr = std::unique_ptr<AVCodecContext, TLockedCodecDeleter>;

// The header every text subtitle stream starts with: one default style, events in the usual field order.
constexpr char kSubtitleHeader[] =
    "[Script Info]\r\n"
    "ScriptType: v4.00+\r\n"
    "PlayResX: 384\r\n"
    "PlayResY: 288\r\n"
    "\r\n"
    "[V4+ Styles]\r\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, "
    "Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, "
    "MarginR, MarginV, Encoding\r\n"
    "Style: Default,Arial,16,&Hffffff,&Hffffff,&H0,&H0,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,0\r\n"
    "\r\n"
    "[Events]\r\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n";

// A subtitle event's fields before its text, in the order the text decoders hand them out, after its
// ReadOrder (the event's number: a subtitle renderer takes events of one number as one event): Layer,
// Style, Name, MarginL, MarginR, MarginV, Effect.
constexpr char kSubtitleEventFields[] = ",0,Default,,0,0,0,,";

struct TVideoTrack {
  int SourceIndex = -1;
  TLockedCodecPtr Decoder;
  TLockedCodecPtr Encoder;
  AVStream* Stream = nullptr;
  TSwsPtr Scaler;
  TFramePtr Scaled;  // the scaler's output, in the encoder's size and format
  int64_t FramesWanted = 0;
  int64_t FramesSent = 0;
  int Part = -1;  // the clip part the encoder is for, -1: the clip's own settings
};

struct TAudioTrack {
  int SourceIndex = -1;
  TLockedCodecPtr Decoder;
  TLockedCodecPtr Encoder;
  AVStream* Stream = nullptr;
  TSwrPtr Resampler;
  TAudioFifoPtr Fifo;
  TFramePtr Converted;  // the resampler's output, grown when a source frame needs more room
  TFramePtr Chunk;      // one whole encoder frame
  int FrameSize = 0;
  int64_t SamplesWanted = 0;  // of the encoder's part
  int64_t SamplesQueued = 0;
  int64_t SamplesSent = 0;
  int64_t PtsShift = 0;     // a later part's encoder starts its own priming samples where the part starts
  int64_t SourceTaken = 0;  // source samples given to the encoders
  int Part = -1;            // as for video
};

struct TSubtitleTrack {
  bool Pictures = false;  // a picture subtitle encoder: the events are boxes
  TLockedCodecPtr Encoder;
  AVStream* Stream = nullptr;
  std::vector<TClipSubtitleEvent> Events;
  size_t NextEvent = 0;
  std::vector<uint8_t> Buffer;
};

class TClipWriter {
 public:
  TClipWriter(const TClipSpec& spec, const AVOutputFormat* format, const std::string& path)
      : Spec(spec), Format(format), Path(path), Still(std::string_view(format->name) == "image2") {}

  void Write() {
    SourcePacket.reset(CheckAllocated(av::av_packet_alloc(), "a packet"));
    Encoded.reset(CheckAllocated(av::av_packet_alloc(), "a packet"));
    Decoded.reset(CheckAllocated(av::av_frame_alloc(), "a frame"));
    OpenSource();
    CreateMuxer();
    if (!Spec.VideoCodec.empty()) AddVideo();
    if (!Spec.AudioCodec.empty()) AddAudio();
    if (!Spec.SubtitleCodec.empty()) AddSubtitles({Spec.SubtitleCodec, Spec.SubtitleLanguage});
    for (const TClipSubtitleTrack& track : Spec.MoreSubtitleTracks) AddSubtitles(track);
    if (Muxer->nb_streams == 0) Fail("A test clip needs at least one stream");
    if (!Spec.Parts.empty() && (Format->flags & AVFMT_GLOBALHEADER))
      Fail("Clip parts need a container that carries the codec headers in the stream");
    AddPrograms();
    WriteHeader();
    Pump();
    Finish();
  }

 private:
  // Seconds in the graph's own notation, whatever the process's locale says a decimal point is.
  std::string SecondsText() const {
    const long long microseconds = std::llround(Spec.Seconds * 1e6);
    std::string fraction = std::to_string(microseconds % 1000000);
    return std::to_string(microseconds / 1000000) + "." + std::string(6 - fraction.size(), '0') + fraction;
  }

  // One lavfi graph with an output per source; the device wants them labelled out0, out1 ... in order.
  std::string SourceGraph() const {
    std::vector<std::string> sources;
    if (!Spec.VideoCodec.empty()) {
      const char separator = Spec.VideoPattern.find('=') == std::string::npos ? '=' : ':';
      sources.push_back(Spec.VideoPattern + separator + "size=" + std::to_string(Spec.Width) + "x" +
                        std::to_string(Spec.Height) + ":rate=" + std::to_string(Spec.FrameRateNum) + "/" +
                        std::to_string(Spec.FrameRateDen) + ":duration=" + SecondsText() +
                        (Spec.VideoFilter.empty() ? "" : "," + Spec.VideoFilter));
    }
    if (!Spec.AudioCodec.empty())
      sources.push_back(Spec.AudioPattern + (Spec.AudioPattern.find('=') == std::string::npos ? '=' : ':') +
                        "sample_rate=" + std::to_string(Spec.SampleRate) + ":duration=" + SecondsText());
    std::string graph;
    for (size_t index = 0; index < sources.size(); ++index)
      graph += (index ? ";" : "") + sources[index] + "[out" + std::to_string(index) + "]";
    return graph;
  }

  void OpenSource() {
    const std::string graph = SourceGraph();
    if (graph.empty()) return;  // subtitles only
    const AVInputFormat* lavfi = av::av_find_input_format("lavfi");
    if (!lavfi) Fail("The lavfi input device is not available");
    AVFormatContext* source = nullptr;
    Check(OpenInputFormat(&source, graph, lavfi, nullptr), "Could not open the source " + graph);
    Source.reset(source);
    for (unsigned index = 0; index < source->nb_streams; ++index) {
      const AVMediaType type = source->streams[index]->codecpar->codec_type;
      if (type == AVMEDIA_TYPE_VIDEO && Video.SourceIndex < 0) {
        Video.SourceIndex = static_cast<int>(index);
        Video.Decoder = OpenDecoder(source->streams[index]);
      } else if (type == AVMEDIA_TYPE_AUDIO && Audio.SourceIndex < 0) {
        Audio.SourceIndex = static_cast<int>(index);
        Audio.Decoder = OpenDecoder(source->streams[index]);
      }
    }
  }

  static TLockedCodecPtr OpenDecoder(const AVStream* stream) {
    const AVCodec* codec = av::avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) Fail("No decoder for the source stream " + std::to_string(stream->index));
    TLockedCodecPtr decoder(CheckAllocated(av::avcodec_alloc_context3(codec), "a decoder"));
    Check(av::avcodec_parameters_to_context(decoder.get(), stream->codecpar), "Could not set up the source decoder");
    decoder->pkt_timebase = stream->time_base;
    Open(decoder.get(), codec, "the source decoder");
    return decoder;
  }

  static void Open(AVCodecContext* context, const AVCodec* codec, const std::string& what) {
    std::lock_guard lock(CodecLock());
    Check(av::avcodec_open2(context, codec, nullptr), "Could not open " + what);
  }

  static const AVCodec* FindEncoder(const std::string& name, AVMediaType type) {
    const AVCodec* codec = av::avcodec_find_encoder_by_name(name.c_str());
    if (!codec || codec->type != type) Fail("Unknown encoder " + name);
    return codec;
  }

  void CreateMuxer() {
    AVFormatContext* muxer = nullptr;
    Check(av::avformat_alloc_output_context2(&muxer, Format, nullptr, Path.c_str()), "Could not create the muxer");
    Muxer.reset(muxer);
  }

  AVStream* AddStream(const AVCodecContext* encoder) {
    AVStream* stream = CheckAllocated(av::avformat_new_stream(Muxer.get(), nullptr), "a stream");
    stream->time_base = encoder->time_base;
    Check(av::avcodec_parameters_from_context(stream->codecpar, encoder), "Could not describe a stream");
    return stream;
  }

  void SetGlobalHeader(AVCodecContext* encoder) const {
    if (Format->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }

  // The clip part that covers Seconds, -1: none (the clip's own settings).
  int PartAt(double seconds) const {
    int part = -1;
    for (size_t index = 0; index < Spec.Parts.size(); ++index)
      if (seconds + 1e-9 >= Spec.Parts[index].From) part = static_cast<int>(index);
    return part;
  }
  int PartValue(int part, int TClipPart::*value, int own) const {
    return part < 0 || Spec.Parts[part].*value == 0 ? own : Spec.Parts[part].*value;
  }

  void AddVideo() {
    if (Video.SourceIndex < 0) Fail("The source has no video");
    OpenVideoEncoder(Spec.Width, Spec.Height);
    const AVCodecContext* encoder = Video.Encoder.get();
    Video.Stream = AddStream(encoder);
    Video.Stream->avg_frame_rate = encoder->framerate;
    Video.Stream->sample_aspect_ratio = encoder->sample_aspect_ratio;  // containers that state it (MP4, Matroska)
    const AVRational stored = Spec.Timeline.VideoTimeBase;
    if (stored.num > 0 && stored.den > 0) {
      Video.Stream->time_base = stored;
      Video.Stream->avg_frame_rate = AVRational{stored.den, stored.num};
    }
    Video.FramesWanted =
        Still ? 1 : std::max<int64_t>(1, std::llround(Spec.Seconds * Spec.FrameRateNum / Spec.FrameRateDen));
    if (!Spec.Timeline.PictureTicks.empty())
      Video.FramesWanted = static_cast<int64_t>(Spec.Timeline.PictureTicks.size());
  }

  // The video encoder for pictures of Width x Height, with the scaler from the source's pictures to them.
  void OpenVideoEncoder(int width, int height) {
    const AVCodec* codec = FindEncoder(Spec.VideoCodec, AVMEDIA_TYPE_VIDEO);
    Video.Encoder.reset(CheckAllocated(av::avcodec_alloc_context3(codec), "an encoder"));
    AVCodecContext* encoder = Video.Encoder.get();
    encoder->width = width;
    encoder->height = height;
    encoder->pix_fmt = codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
    encoder->time_base = AVRational{Spec.FrameRateDen, Spec.FrameRateNum};
    encoder->framerate = AVRational{Spec.FrameRateNum, Spec.FrameRateDen};
    encoder->sample_aspect_ratio = AVRational{Spec.SampleAspectNum, Spec.SampleAspectDen};
    // An MPEG-2 decoder holds each picture back until the next one, and loses it where the next part's
    // sequence begins; in low delay it holds none.
    if (!Spec.Parts.empty() && codec->id == AV_CODEC_ID_MPEG2VIDEO) encoder->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (Spec.VideoBitRate > 0) encoder->bit_rate = Spec.VideoBitRate;
    if (Spec.MaxBFrames >= 0) encoder->max_b_frames = Spec.MaxBFrames;
    if (Spec.KeyFrameInterval > 0) {
      encoder->gop_size = Spec.KeyFrameInterval;
      encoder->keyint_min = Spec.KeyFrameInterval;
      // libx264 would add key pictures where the picture changes much.
      if (encoder->priv_data != nullptr)
        av::av_opt_set(encoder->priv_data, "sc_threshold", "0", AV_OPT_SEARCH_CHILDREN);
    }
    SetGlobalHeader(encoder);
    Open(encoder, codec, "the video encoder " + Spec.VideoCodec);

    const AVCodecContext* decoder = Video.Decoder.get();
    Video.Scaler.reset();
    if (decoder->width != encoder->width || decoder->height != encoder->height ||
        decoder->pix_fmt != encoder->pix_fmt) {
      Video.Scaler.reset(av::sws_getContext(decoder->width, decoder->height, decoder->pix_fmt, encoder->width,
                                            encoder->height, encoder->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr));
      if (!Video.Scaler) Fail("Could not convert the source pictures for " + Spec.VideoCodec);
      Video.Scaled.reset(CheckAllocated(av::av_frame_alloc(), "a frame"));
      Video.Scaled->format = encoder->pix_fmt;
      Video.Scaled->width = encoder->width;
      Video.Scaled->height = encoder->height;
      Check(av::av_frame_get_buffer(Video.Scaled.get(), 0), "Could not allocate a picture");
    }
  }

  static int ChooseSampleRate(const AVCodec* codec, int wanted) {
    if (!codec->supported_samplerates) return wanted;
    for (const int* rate = codec->supported_samplerates; *rate; ++rate)
      if (*rate == wanted) return wanted;
    return codec->supported_samplerates[0];
  }

  static void AllocateAudioFrame(AVFrame* frame, const AVCodecContext* encoder, int samples) {
    frame->format = encoder->sample_fmt;
    frame->sample_rate = encoder->sample_rate;
    frame->nb_samples = samples;
    Check(av::av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout), "Could not set a channel layout");
    Check(av::av_frame_get_buffer(frame, 0), "Could not allocate audio samples");
  }

  void AddAudio() {
    if (Audio.SourceIndex < 0) Fail("The source has no audio");
    OpenAudioEncoder(Spec.SampleRate, Spec.Channels);
    Audio.Stream = AddStream(Audio.Encoder.get());
    for (size_t track = 0; track < Spec.AudioTracks.size(); ++track) {
      AVStream* stream = track == 0 ? Audio.Stream : AddStream(Audio.Encoder.get());
      if (track > 0) AudioCopies.push_back(stream);
      const TClipAudioTrack& tags = Spec.AudioTracks[track];
      if (!tags.Language.empty()) av::av_dict_set(&stream->metadata, "language", tags.Language.c_str(), 0);
      if (!tags.Title.empty()) av::av_dict_set(&stream->metadata, "title", tags.Title.c_str(), 0);
    }
    Audio.SamplesWanted = Spec.Parts.empty() ? std::llround(Spec.Seconds * Audio.Encoder->sample_rate) : INT64_MAX;
  }

  // The audio encoder for SampleRate and Channels, with its resampler from the source, FIFO and frames.
  void OpenAudioEncoder(int sampleRate, int channels) {
    const AVCodec* codec = FindEncoder(Spec.AudioCodec, AVMEDIA_TYPE_AUDIO);
    Audio.Encoder.reset(CheckAllocated(av::avcodec_alloc_context3(codec), "an encoder"));
    AVCodecContext* encoder = Audio.Encoder.get();
    encoder->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    encoder->sample_rate = ChooseSampleRate(codec, sampleRate);
    av::av_channel_layout_default(&encoder->ch_layout, channels);
    encoder->time_base = AVRational{1, encoder->sample_rate};
    if (Spec.AudioBitRate > 0) encoder->bit_rate = Spec.AudioBitRate;
    SetGlobalHeader(encoder);
    Open(encoder, codec, "the audio encoder " + Spec.AudioCodec);
    const bool anySize = (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || encoder->frame_size <= 0;
    Audio.FrameSize = anySize ? 1024 : encoder->frame_size;

    // The sources give mono; the resampler makes the encoder's layout, format and rate of it.
    const AVCodecContext* decoder = Audio.Decoder.get();
    AVChannelLayout sourceLayout{};
    if (decoder->ch_layout.order == AV_CHANNEL_ORDER_NATIVE)
      sourceLayout = decoder->ch_layout;
    else
      av::av_channel_layout_default(&sourceLayout, decoder->ch_layout.nb_channels);
    SwrContext* resampler = nullptr;
    Check(av::swr_alloc_set_opts2(&resampler, &encoder->ch_layout, encoder->sample_fmt, encoder->sample_rate,
                                  &sourceLayout, decoder->sample_fmt, decoder->sample_rate, 0, nullptr),
          "Could not set up the resampler");
    Audio.Resampler.reset(resampler);
    Check(av::swr_init(resampler), "Could not set up the resampler");

    Audio.Fifo.reset(CheckAllocated(
        av::av_audio_fifo_alloc(encoder->sample_fmt, encoder->ch_layout.nb_channels, Audio.FrameSize), "a FIFO"));
    Audio.Chunk.reset(CheckAllocated(av::av_frame_alloc(), "a frame"));
    AllocateAudioFrame(Audio.Chunk.get(), encoder, Audio.FrameSize);
    Audio.Converted.reset(CheckAllocated(av::av_frame_alloc(), "a frame"));
  }

  void AddSubtitles(const TClipSubtitleTrack& track) {
    const AVCodec* codec = FindEncoder(track.Codec, AVMEDIA_TYPE_SUBTITLE);
    TSubtitleTrack& subtitles = SubtitleTracks.emplace_back();
    subtitles.Encoder.reset(CheckAllocated(av::avcodec_alloc_context3(codec), "an encoder"));
    AVCodecContext* encoder = subtitles.Encoder.get();
    encoder->time_base = AVRational{1, 1000};
    subtitles.Pictures =
        codec->id == AV_CODEC_ID_DVD_SUBTITLE || codec->id == AV_CODEC_ID_DVB_SUBTITLE || codec->id == AV_CODEC_ID_XSUB;
    if (subtitles.Pictures) {
      encoder->width = Spec.Width;
      encoder->height = Spec.Height;
    } else {
      encoder->subtitle_header = reinterpret_cast<uint8_t*>(CheckAllocated(av::av_strdup(kSubtitleHeader), "a header"));
      encoder->subtitle_header_size = static_cast<int>(std::strlen(kSubtitleHeader));
    }
    SetGlobalHeader(encoder);
    Open(encoder, codec, "the subtitle encoder " + track.Codec);
    subtitles.Stream = AddStream(encoder);
    if (!track.Language.empty()) av::av_dict_set(&subtitles.Stream->metadata, "language", track.Language.c_str(), 0);
    subtitles.Events = ClipSubtitleEvents(Spec.Seconds);
    subtitles.Buffer.resize(64 * 1024);
  }

  void AddPrograms() {
    if (Spec.Programs <= 1) return;
    if (std::string_view(Format->name) != "mpegts") Fail("Only MPEG-TS clips spread their streams over programs");
    for (int program = 1; program <= Spec.Programs; ++program)
      CheckAllocated(av::av_new_program(Muxer.get(), program), "a program");
    for (unsigned index = 0; index < Muxer->nb_streams; ++index)
      av::av_program_add_stream_index(Muxer.get(), static_cast<int>(index) % Spec.Programs + 1, index);
  }

  void WriteHeader() {
    Check(OpenOutputIO(Muxer.get(), Path), "Could not create " + Path);
    // Audio encoders start before zero (their priming samples). Most muxers then shift every stream to
    // start at zero, but AVI stores no times, so its shift becomes an extra empty video frame, and ASF
    // keeps such times as they are under its preroll: those two take the times unshifted.
    // A timeline that starts before zero keeps its negative times wherever the container stores them.
    const std::string_view muxer = Format->name;
    if (muxer == "avi" || muxer == "asf" || Spec.Timeline.StartUs < 0)
      Muxer->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
    AVDictionary* options = nullptr;
    // A still picture is one file written once, not a numbered sequence.
    if (Still) Check(av::av_dict_set(&options, "update", "1", 0), "Could not set a muxer option");
    const int result = av::avformat_write_header(Muxer.get(), &options);
    TDictionaryPtr unused(options);
    Check(result, "Could not write the header");
  }

  bool VideoDone() const { return !Video.Encoder || Video.FramesSent >= Video.FramesWanted; }
  bool AudioDone() const { return !Audio.Encoder || Audio.SamplesQueued >= Audio.SamplesWanted; }

  void Pump() {
    if (!Source) return;
    while (!VideoDone() || !AudioDone()) {
      const int result = av::av_read_frame(Source.get(), SourcePacket.get());
      if (result == AVERROR_EOF) {
        if (Video.Encoder) Decode(Video.Decoder.get(), nullptr);
        if (Audio.Encoder) Decode(Audio.Decoder.get(), nullptr);
        return;
      }
      Check(result, "Could not read the source");
      if (SourcePacket->stream_index == Video.SourceIndex && Video.Encoder && !VideoDone())
        Decode(Video.Decoder.get(), SourcePacket.get());
      else if (SourcePacket->stream_index == Audio.SourceIndex && Audio.Encoder && !AudioDone())
        Decode(Audio.Decoder.get(), SourcePacket.get());
      av::av_packet_unref(SourcePacket.get());
    }
  }

  void Decode(AVCodecContext* decoder, const AVPacket* packet) {
    Check(av::avcodec_send_packet(decoder, packet), "Could not decode the source");
    for (;;) {
      const int result = av::avcodec_receive_frame(decoder, Decoded.get());
      if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
      Check(result, "Could not decode the source");
      if (decoder == Video.Decoder.get())
        PutPicture(Decoded.get());
      else
        PutSamples(const_cast<const uint8_t**>(Decoded->extended_data), Decoded->nb_samples);
      av::av_frame_unref(Decoded.get());
    }
  }

  void PutPicture(AVFrame* source) {
    if (VideoDone()) return;
    const int part = PartAt(static_cast<double>(Video.FramesSent) * Spec.FrameRateDen / Spec.FrameRateNum);
    if (part != Video.Part) {
      Encode(Video.Encoder.get(), Video.Stream, nullptr);
      OpenVideoEncoder(PartValue(part, &TClipPart::Width, Spec.Width),
                       PartValue(part, &TClipPart::Height, Spec.Height));
      Video.Part = part;
    }
    AVFrame* picture = source;
    if (Video.Scaler) {
      picture = Video.Scaled.get();
      Check(av::av_frame_make_writable(picture), "Could not allocate a picture");
      av::sws_scale(Video.Scaler.get(), source->data, source->linesize, 0, source->height, picture->data,
                    picture->linesize);
    }
    if (Spec.MarkPictures) {
      Check(av::av_frame_make_writable(picture), "Could not allocate a picture");
      DrawPictureMark(picture, static_cast<int>(Video.FramesSent));
    }
    const int64_t perSecond = std::max(1, Spec.FrameRateNum / std::max(1, Spec.FrameRateDen));
    if (Spec.FlashEachSecond && Video.FramesSent % perSecond == 0) {
      Check(av::av_frame_make_writable(picture), "Could not allocate a picture");
      for (int y = 0; y < picture->height; ++y)
        std::memset(picture->data[0] + y * picture->linesize[0], 235, picture->width);
    }
    // Our own clock: frame n at n / rate (or at its tick of the timeline), whatever the source said; the
    // encoder picks the picture types.
    const std::vector<int64_t>& ticks = Spec.Timeline.PictureTicks;
    picture->pts = ticks.empty() ? Video.FramesSent : ticks[Video.FramesSent];
    ++Video.FramesSent;
    picture->pict_type = AV_PICTURE_TYPE_NONE;
    WriteSubtitlesUntil(av::av_rescale_q(picture->pts, Video.Encoder->time_base, AVRational{1, 1000}));
    Encode(Video.Encoder.get(), Video.Stream, picture);
  }

  // Source samples go to the encoder of the part they belong to.
  void PutSamples(const uint8_t** samples, int count) {
    const AVCodecContext* decoder = Audio.Decoder.get();
    const auto format = decoder->sample_fmt;
    const bool planar = av::av_sample_fmt_is_planar(format) != 0;
    const int channels = decoder->ch_layout.nb_channels;
    std::vector<const uint8_t*> rest(samples, samples + (planar ? channels : 1));
    const int step = av::av_get_bytes_per_sample(format) * (planar ? 1 : channels);
    while (count > 0 && !AudioDone()) {
      const size_t next = static_cast<size_t>(Audio.Part + 1);
      const int64_t boundary =
          next < Spec.Parts.size() ? std::llround(Spec.Parts[next].From * decoder->sample_rate) : INT64_MAX;
      if (Audio.SourceTaken >= boundary) {
        StartAudioPart(static_cast<int>(next));
        continue;
      }
      const int taken = static_cast<int>(std::min<int64_t>(count, boundary - Audio.SourceTaken));
      ConvertSamples(rest.data(), taken);
      Audio.SourceTaken += taken;
      count -= taken;
      for (const uint8_t*& plane : rest) plane += static_cast<ptrdiff_t>(taken) * step;
    }
  }

  // The encoder of the part before ends with all it was given, and the part's own begins at its start.
  void StartAudioPart(int part) {
    FinishAudioEncoder();
    OpenAudioEncoder(PartValue(part, &TClipPart::SampleRate, Spec.SampleRate),
                     PartValue(part, &TClipPart::Channels, Spec.Channels));
    const int rate = Audio.Encoder->sample_rate;
    Audio.Part = part;
    Audio.SamplesSent = std::llround(Spec.Parts[part].From * rate);
    Audio.PtsShift = Audio.Encoder->initial_padding;
    Audio.SamplesQueued = 0;
    Audio.SamplesWanted = static_cast<size_t>(part) + 1 < Spec.Parts.size()
                              ? INT64_MAX
                              : std::llround((Spec.Seconds - Spec.Parts[part].From) * rate);
  }

  // What the resampler still holds, the rest of the FIFO as a last short frame, and the delayed packets.
  void FinishAudioEncoder() {
    ConvertSamples(nullptr, 0);
    if (const int rest = av::av_audio_fifo_size(Audio.Fifo.get()); rest > 0) EncodeSamples(rest);
    Encode(Audio.Encoder.get(), Audio.Stream, nullptr);
  }

  // Samples in the source's format (none: what the resampler holds) into the FIFO of whole encoder frames.
  void ConvertSamples(const uint8_t** samples, int count) {
    if (AudioDone()) return;
    AVCodecContext* encoder = Audio.Encoder.get();
    const int room = Check(av::swr_get_out_samples(Audio.Resampler.get(), count), "Could not resample");
    if (room == 0) return;
    AVFrame* converted = Audio.Converted.get();
    if (room > converted->nb_samples) {
      av::av_frame_unref(converted);
      AllocateAudioFrame(converted, encoder, room);
    }
    const int made = Check(av::swr_convert(Audio.Resampler.get(), converted->extended_data, room, samples, count),
                           "Could not resample");
    const int taken = static_cast<int>(std::min<int64_t>(made, Audio.SamplesWanted - Audio.SamplesQueued));
    if (taken > 0) {
      Check(av::av_audio_fifo_write(Audio.Fifo.get(), reinterpret_cast<void**>(converted->extended_data), taken),
            "Could not queue audio samples");
      Audio.SamplesQueued += taken;
    }
    while (av::av_audio_fifo_size(Audio.Fifo.get()) >= Audio.FrameSize) EncodeSamples(Audio.FrameSize);
  }

  void EncodeSamples(int count) {
    AVFrame* chunk = Audio.Chunk.get();
    Check(av::av_frame_make_writable(chunk), "Could not allocate audio samples");
    chunk->nb_samples = count;
    Check(av::av_audio_fifo_read(Audio.Fifo.get(), reinterpret_cast<void**>(chunk->extended_data), count),
          "Could not take audio samples");
    chunk->pts = Audio.SamplesSent + Audio.PtsShift;
    Audio.SamplesSent += count;
    Encode(Audio.Encoder.get(), Audio.Stream, chunk);
  }

  void WriteSubtitlesUntil(int64_t milliseconds) {
    for (TSubtitleTrack& subtitles : SubtitleTracks)
      while (subtitles.NextEvent < subtitles.Events.size() &&
             subtitles.Events[subtitles.NextEvent].StartMs <= milliseconds)
        WriteSubtitle(subtitles, subtitles.NextEvent++);
  }

  void WriteSubtitle(TSubtitleTrack& subtitles, size_t index) {
    const TClipSubtitleEvent& event = subtitles.Events[index];
    std::string text = std::to_string(index) + kSubtitleEventFields + event.Text;
    AVSubtitleRect rect{};
    rect.type = SUBTITLE_ASS;
    rect.ass = text.data();
    // A box: colour 1 (opaque white) everywhere on a bitmap whose colour 0 is transparent.
    const TClipSubtitleBox box = ClipSubtitleBox(Spec.Width, Spec.Height);
    std::vector<uint8_t> bitmap;
    uint32_t palette[4] = {0x00000000, 0xFFFFFFFF, 0xFF000000, 0xFF808080};
    if (subtitles.Pictures) {
      bitmap.assign(static_cast<size_t>(box.Width) * box.Height, 1);
      rect = AVSubtitleRect{};
      rect.type = SUBTITLE_BITMAP;
      rect.x = box.X;
      rect.y = box.Y;
      rect.w = box.Width;
      rect.h = box.Height;
      rect.nb_colors = 4;
      rect.data[0] = bitmap.data();
      rect.linesize[0] = box.Width;
      rect.data[1] = reinterpret_cast<uint8_t*>(palette);
      rect.linesize[1] = sizeof palette;
    }
    AVSubtitleRect* rects[] = {&rect};
    AVSubtitle subtitle{};
    subtitle.format = subtitles.Pictures ? 0 : 1;  // pictures or text
    subtitle.end_display_time = static_cast<uint32_t>(event.EndMs - event.StartMs);
    subtitle.num_rects = 1;
    subtitle.rects = rects;
    subtitle.pts = event.StartMs * 1000;
    const int size = Check(av::avcodec_encode_subtitle(subtitles.Encoder.get(), subtitles.Buffer.data(),
                                                       static_cast<int>(subtitles.Buffer.size()), &subtitle),
                           "Could not encode a subtitle");
    Check(av::av_new_packet(Encoded.get(), size), "Could not allocate a packet");
    std::memcpy(Encoded->data, subtitles.Buffer.data(), size);
    Encoded->pts = Encoded->dts = event.StartMs;
    Encoded->duration = event.EndMs - event.StartMs;
    WritePacket(subtitles.Encoder->time_base, subtitles.Stream);
  }

  // Sends one frame (null: the end) and writes every packet the encoder has ready.
  void Encode(AVCodecContext* encoder, AVStream* stream, const AVFrame* frame) {
    Check(av::avcodec_send_frame(encoder, frame), "Could not encode");
    for (;;) {
      const int result = av::avcodec_receive_packet(encoder, Encoded.get());
      if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
      Check(result, "Could not encode");
      // One tick of the video time base is one frame; the muxers need it for the last frame's end.
      if (encoder->codec_type == AVMEDIA_TYPE_VIDEO && Encoded->duration == 0) Encoded->duration = 1;
      WritePacket(encoder->time_base, stream);
    }
  }

  void WritePacket(AVRational timeBase, AVStream* stream) {
    av::av_packet_rescale_ts(Encoded.get(), timeBase, stream->time_base);
    RetimePacket(Spec.Timeline, *Encoded, stream->time_base);
    Encoded->stream_index = stream->index;
    if (!Spec.Parts.empty()) KeepPartsApart(stream);
    if (stream == Audio.Stream) WriteAudioCopies();
    Check(av::av_interleaved_write_frame(Muxer.get(), Encoded.get()), "Could not write a packet");
  }

  // The further audio tracks get the packet about to be written to the first.
  void WriteAudioCopies() {
    for (AVStream* copy : AudioCopies) {
      TPacketPtr packet(CheckAllocated(av::av_packet_alloc(), "a packet"));
      Check(av::av_packet_ref(packet.get(), Encoded.get()), "Could not copy a packet");
      av::av_packet_rescale_ts(packet.get(), Audio.Stream->time_base, copy->time_base);
      packet->stream_index = copy->index;
      Check(av::av_interleaved_write_frame(Muxer.get(), packet.get()), "Could not write a packet");
    }
  }

  // A part's first packet can round to the tick of the last packet before it in a coarse time base (AVI
  // counts audio packets): it takes the next tick.
  void KeepPartsApart(const AVStream* stream) {
    LastDts.resize(Muxer->nb_streams, AV_NOPTS_VALUE);
    int64_t& last = LastDts[stream->index];
    if (last != AV_NOPTS_VALUE && Encoded->dts != AV_NOPTS_VALUE && Encoded->dts <= last) {
      const int64_t shift = last + 1 - Encoded->dts;
      Encoded->dts += shift;
      if (Encoded->pts != AV_NOPTS_VALUE) Encoded->pts += shift;
    }
    if (Encoded->dts != AV_NOPTS_VALUE) last = Encoded->dts;
  }

  void Finish() {
    if (Video.Encoder) Encode(Video.Encoder.get(), Video.Stream, nullptr);
    if (Audio.Encoder) FinishAudioEncoder();
    WriteSubtitlesUntil(INT64_MAX);
    Check(av::av_write_trailer(Muxer.get()), "Could not write the trailer");
    Check(CloseOutputIO(Muxer.get()), "Could not close " + Path);
    StateHeaderDuration(Spec.Timeline, Path);
  }

  const TClipSpec& Spec;
  const AVOutputFormat* Format;
  const std::string& Path;
  const bool Still;
  TFormatInputPtr Source;
  TFormatOutputPtr Muxer;
  TPacketPtr SourcePacket;
  TPacketPtr Encoded;                  // what the encoders give, on its way to the muxer
  std::vector<int64_t> LastDts;        // of the last packet written to each muxer stream, with parts
  std::vector<AVStream*> AudioCopies;  // the further audio tracks
  TFramePtr Decoded;
  TVideoTrack Video;
  TAudioTrack Audio;
  std::vector<TSubtitleTrack> SubtitleTracks;  // in stream order
};

}  // namespace

void WriteClip(const TClipSpec& spec, const AVOutputFormat* format, const std::string& path) {
  try {
    TClipWriter(spec, format, path).Write();
  } catch (const std::runtime_error& error) {
    throw std::runtime_error(spec.FileName + ": " + error.what());
  }
}

}  // namespace zephrion::test
