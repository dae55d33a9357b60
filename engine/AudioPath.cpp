// Decoded audio on its way to an encoder: the volume step, one resampler for channels, rate and sample
// format, the FIFO that cuts whole encoder frames, sample-per-frame codecs, and the last frame at the end.
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "engine/Transcoder.h"
#include "media/AudioFrameFormat.h"
#include "media/FFLog.h"

namespace zephrion {
namespace {

// Volume counts in 1/256, so 256 keeps a sample as it is. Adding 128 before the shift rounds to
// the nearest value, halves upwards: at volume 128 a 3 becomes (384 + 128) >> 8 = 2 and a -3
// becomes -1. Wide must hold the product before clamping: a 16-bit 20000 at volume 512 gives
// 40000, which is cut to 32767.
template <typename T, typename Wide>
void ScaleIntegers(uint8_t* data, size_t count, int volume) {
  T* samples = reinterpret_cast<T*>(data);
  const Wide low = std::numeric_limits<T>::min();
  const Wide high = std::numeric_limits<T>::max();
  for (size_t i = 0; i < count; ++i)
    samples[i] = static_cast<T>(std::clamp<Wide>((static_cast<Wide>(samples[i]) * volume + 128) >> 8, low, high));
}

// Unsigned samples have their silence at 128, so they are scaled as distances from it and moved
// back: 200 at volume 128 is 72 above silence, becomes 36 and is stored as 164. At volume 512 the
// 144 is cut to 127 and stored as 255.
void ScaleUnsigned8(uint8_t* samples, size_t count, int volume) {
  for (size_t i = 0; i < count; ++i)
    samples[i] = static_cast<uint8_t>(std::clamp(((samples[i] - 128) * volume + 128) >> 8, -128, 127) + 128);
}

// Samples a damaged stream decodes to may be out of range or not numbers at all, which some encoders do
// not survive: they become silence or full scale.
template <typename T>
void LimitFloats(uint8_t* data, size_t count) {
  T* samples = reinterpret_cast<T*>(data);
  // The range test is negated so that NaN, which fails every comparison, is caught too. 1.7
  // becomes 1, minus infinity -1 and NaN 0; samples in range are not written.
  for (size_t i = 0; i < count; ++i)
    if (!(samples[i] >= -1 && samples[i] <= 1))
      samples[i] = std::isnan(samples[i]) ? 0 : std::clamp<T>(samples[i], -1, 1);
}

template <typename T>
void ScaleFloats(uint8_t* data, size_t count, int volume) {
  T* samples = reinterpret_cast<T*>(data);
  // The same 1/256 scale as for integers: volume 384 is a factor of 1.5, so 0.75 becomes 1.125 and
  // is cut to 1.
  const T factor = static_cast<T>(volume) / 256;
  for (size_t i = 0; i < count; ++i) samples[i] = std::clamp<T>(samples[i] * factor, -1, 1);
}

// Makes an initialised converter from the decoded frame's layout, format and rate to the
// encoder's, or returns null on failure, which the caller reports. Resample adds the filter
// settings; without it the converter serves for a change of sample format alone.
TSwrPtr MakeConverter(const AVCodecContext* enc, const AVFrame* decoded, bool resample) {
  AVChannelLayout input = ResamplerChannelLayout(decoded->ch_layout);
  AVChannelLayout output = ResamplerChannelLayout(enc->ch_layout);
  SwrContext* made = nullptr;
  const int result =
      av::swr_alloc_set_opts2(&made, &output, enc->sample_fmt, enc->sample_rate, &input,
                              static_cast<AVSampleFormat>(decoded->format), decoded->sample_rate, 0, nullptr);
  // The context keeps its own copies of the layouts, so these go before the result is looked at
  // and no return path has to release them.
  av::av_channel_layout_uninit(&input);
  av::av_channel_layout_uninit(&output);
  TSwrPtr converter(made);
  if (result < 0 || !converter) return nullptr;
  // Set before swr_init, which builds the filter from these options. phase_shift is an exponent:
  // 10 gives 1024 filter phases.
  if (resample) {
    av::av_opt_set_int(made, "filter_size", 16, 0);
    av::av_opt_set_int(made, "phase_shift", 10, 0);
    av::av_opt_set_int(made, "linear_interp", 0, 0);
    av::av_opt_set_double(made, "cutoff", 0.8, 0);
  }
  if (av::swr_init(made) < 0) return nullptr;
  return converter;
}

}  // namespace

void LimitFloatSamples(AVFrame* frame) {
  const auto format = static_cast<AVSampleFormat>(frame->format);
  const AVSampleFormat packed = av::av_get_packed_sample_fmt(format);
  if (packed != AV_SAMPLE_FMT_FLT && packed != AV_SAMPLE_FMT_DBL) return;
  // The decoder or another reference may share the sample buffer, so it is copied if need be
  // before it is changed in place. If that fails, the frame stays as it was.
  if (av::av_frame_make_writable(frame) < 0) return;
  const int channels = frame->ch_layout.nb_channels;
  const bool planar = av::av_sample_fmt_is_planar(format) != 0;
  // Planar audio has one plane per channel, packed audio has all channels interleaved in a single
  // plane: 1024 stereo samples are two planes of 1024 values or one of 2048.
  const size_t count = static_cast<size_t>(frame->nb_samples) * (planar ? 1 : channels);
  for (int p = 0; p < (planar ? channels : 1); ++p) {
    if (packed == AV_SAMPLE_FMT_FLT)
      LimitFloats<float>(frame->extended_data[p], count);
    else
      LimitFloats<double>(frame->extended_data[p], count);
  }
}

void ApplyVolume(AVFrame* frame, int volume) {
  // 256 is unchanged volume; leaving here also spares the copy that making a shared frame writable
  // would cost.
  if (volume == 256 || av::av_frame_make_writable(frame) < 0) return;
  const auto format = static_cast<AVSampleFormat>(frame->format);
  const int channels = frame->ch_layout.nb_channels;
  const bool planar = av::av_sample_fmt_is_planar(format) != 0;
  const int planes = planar ? channels : 1;
  const size_t count = static_cast<size_t>(frame->nb_samples) * (planar ? 1 : channels);
  for (int p = 0; p < planes; ++p) {
    uint8_t* data = frame->extended_data[p];
    switch (av::av_get_packed_sample_fmt(format)) {
      case AV_SAMPLE_FMT_U8:
        ScaleUnsigned8(data, count, volume);
        break;
      case AV_SAMPLE_FMT_S16:
        ScaleIntegers<int16_t, int32_t>(data, count, volume);
        break;
      case AV_SAMPLE_FMT_S32:
        ScaleIntegers<int32_t, int64_t>(data, count, volume);
        break;
      case AV_SAMPLE_FMT_S64:
        ScaleIntegers<int64_t, __int128>(data, count, volume);
        break;
      case AV_SAMPLE_FMT_FLT:
        ScaleFloats<float>(data, count, volume);
        break;
      case AV_SAMPLE_FMT_DBL:
        ScaleFloats<double>(data, count, volume);
        break;
      default:
        return;
    }
  }
}

// The converted-samples buffer of the output, grown (never shrunk) to hold Samples.
AVFrame* TTranscoder::AudioBuffer(TOutputStreamRec& o, int samples) {
  const AVCodecContext* enc = o.Encoder();
  const int64_t bytes =
      static_cast<int64_t>(samples) * enc->ch_layout.nb_channels * av::av_get_bytes_per_sample(enc->sample_fmt);
  // A negative count is an error code from swr_get_out_samples, so callers pass its result on
  // unchecked. The size is computed in 64 bits, as the product could overflow an int before the
  // comparison.
  if (samples < 0 || bytes > INT_MAX) throw FFmpegException("Buffer sizes too large in do_audio_out");
  AVFrame* buffer = o.AudioBuf.get();
  if (buffer != nullptr && o.AudioBufCapacity >= samples) {
    // The full capacity is restored first because a shared buffer is replaced by one sized from
    // nb_samples. With a shortened count left in place, the new buffer would be smaller than
    // AudioBufCapacity claims.
    buffer->nb_samples = o.AudioBufCapacity;
    if (av::av_frame_make_writable(buffer) < 0) throw FFmpegException("Out of memory in do_audio_out");
    return buffer;
  }
  if (buffer == nullptr) {
    o.AudioBuf.reset(av::av_frame_alloc());
    buffer = o.AudioBuf.get();
    if (buffer == nullptr) throw FFmpegException("Out of memory in do_audio_out");
  }
  av::av_frame_unref(buffer);
  // At least one encoder frame is reserved, so that small first chunks do not cause a new
  // allocation each time the count grows a little.
  o.AudioBufCapacity = std::max(samples, enc->frame_size);
  buffer->format = enc->sample_fmt;
  buffer->sample_rate = enc->sample_rate;
  buffer->nb_samples = o.AudioBufCapacity;
  if (av::av_channel_layout_copy(&buffer->ch_layout, &enc->ch_layout) < 0 || av::av_frame_get_buffer(buffer, 0) < 0)
    throw FFmpegException("Out of memory in do_audio_out");
  return buffer;
}

// A stream whose rate, channels or sample format change (damaged or edited files) gets converters made for
// its new frames; the resampler's rest of the old ones goes to the FIFO first.
void TTranscoder::FollowAudioChange(TOutputStreamRec& o, const AVFrame* decoded) {
  const TAudioFrameFormat input = AudioFrameFormat(*decoded);
  if (input == o.AudioInput) return;
  // The first frame finds no format recorded yet: there is nothing to flush, and its format is
  // just noted.
  if (o.AudioInput.Format != AV_SAMPLE_FMT_NONE) {
    const TInputStreamRec& ist = InputStreams[o.SourceIndex];
    GetLogger().LogFmt(&Engine, llInfo, "Input Stream #%d.%d audio changed to %s", ist.FileIndex, ist.Index,
                       AudioFrameFormatText(input).c_str());
    // Only encoders with a fixed frame size draw on the FIFO. The flush must come before the
    // reset, which discards what the resampler holds; EncodeAudio then makes converters for the
    // new format.
    if (o.Encoder()->frame_size > 1) FlushResampler(o);
    o.Resampler.reset();
    o.ReformatCtx.reset();
  }
  o.AudioInput = input;
}

void TTranscoder::EncodeAudio(TOutputStreamRec& o, AVFrame* decoded) {
  AVCodecContext* enc = o.Encoder();
  const auto format = static_cast<AVSampleFormat>(decoded->format);
  // Comes before the converter checks below, because it drops converters made for an earlier input
  // format and they have to be made again for this frame.
  FollowAudioChange(o, decoded);
  // Not cleared here when a later frame matches the encoder again: the stream then keeps going
  // through a resampler, which also does any sample format change.
  if (decoded->ch_layout.nb_channels != enc->ch_layout.nb_channels || decoded->sample_rate != enc->sample_rate)
    o.AudioResample = true;
  if (o.AudioResample && !o.Resampler) {
    o.Resampler = MakeConverter(enc, decoded, true);
    if (!o.Resampler)
      RaiseFmt("Can not resample %d channels @ %d Hz to %d channels @ %d Hz", decoded->ch_layout.nb_channels,
               decoded->sample_rate, enc->ch_layout.nb_channels, enc->sample_rate);
  }
  const bool reformat = !o.AudioResample && format != enc->sample_fmt;
  if (reformat && !o.ReformatCtx) {
    o.ReformatCtx = MakeConverter(enc, decoded, false);
    if (!o.ReformatCtx)
      RaiseFmt("Cannot convert %s sample format to %s sample format", av::av_get_sample_fmt_name(format),
               av::av_get_sample_fmt_name(enc->sample_fmt));
  }

  // The frame returned takes the place of the decoded one from here on; null means there is
  // nothing to encode this time.
  decoded = CorrectAudioDrift(o, decoded);
  if (decoded == nullptr) return;

  uint8_t** samples = decoded->extended_data;
  int count = decoded->nb_samples;
  AVFrame* converted = nullptr;
  if (o.AudioResample || reformat) {
    SwrContext* converter = o.AudioResample ? o.Resampler.get() : o.ReformatCtx.get();
    // The estimate is an upper bound that includes samples the converter still holds from earlier
    // calls, so the count actually produced is taken from swr_convert.
    converted = AudioBuffer(o, av::swr_get_out_samples(converter, count));
    count = av::swr_convert(converter, converted->extended_data, o.AudioBufCapacity,
                            const_cast<const uint8_t**>(decoded->extended_data), decoded->nb_samples);
    // Unless ExitOnError is set, a failed conversion costs only this chunk: it is logged and the
    // stream goes on with the next one.
    if (count < 0) {
      if (State.ExitOnError) throw FFmpegException("av_audio_convert() failed");
      GetLogger().Log(&Engine, llError, "av_audio_convert() failed");
      return;
    }
    samples = converted->extended_data;
  }

  // Chunks seldom match the encoder's frame size, so the FIFO carries the remainder over. With
  // 1152-sample chunks and 1024-sample frames, the first call encodes one frame and leaves 128;
  // the second has 1280, encodes one and leaves 256.
  if (enc->frame_size > 1) {
    if (av::av_audio_fifo_write(o.SampleFifo.get(), reinterpret_cast<void**>(samples), count) < count)
      throw FFmpegException("av_fifo_realloc2() failed");
    while (av::av_audio_fifo_size(o.SampleFifo.get()) >= enc->frame_size) {
      AVFrame* frame = WritableEncoderFrame(o);
      av::av_audio_fifo_read(o.SampleFifo.get(), reinterpret_cast<void**>(frame->extended_data), enc->frame_size);
      EncodeAudioFrame(o, frame);
      o.SyncOpts += enc->frame_size;
    }
    return;
  }
  // Sample-per-frame codecs take the chunk as it is.
  AVFrame* frame = converted != nullptr ? converted : decoded;
  frame->nb_samples = count;
  // SyncOpts counts samples handed to the encoder. It moves on by the chunk's length, while this
  // frame starts at the old value.
  const int64_t start = o.SyncOpts;
  o.SyncOpts += count;
  EncodeAudioFrame(o, frame, start);
  // The buffer is reused, so its length describes the whole allocation again and not just this
  // chunk.
  if (converted != nullptr) converted->nb_samples = o.AudioBufCapacity;
}

// The frame whole encoder frames are read into from the FIFO, writable.
AVFrame* TTranscoder::WritableEncoderFrame(TOutputStreamRec& o) {
  const AVCodecContext* enc = o.Encoder();
  AVFrame* frame = o.EncoderFrame.get();
  // A frame of another length is made anew, which is why FlushAudio puts the length back after a
  // short last frame.
  if (frame == nullptr || frame->nb_samples != enc->frame_size) {
    o.EncoderFrame.reset(av::av_frame_alloc());
    frame = o.EncoderFrame.get();
    if (frame == nullptr) throw FFmpegException("Out of memory in do_audio_out");
    frame->format = enc->sample_fmt;
    frame->sample_rate = enc->sample_rate;
    frame->nb_samples = enc->frame_size;
    if (av::av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout) < 0 || av::av_frame_get_buffer(frame, 0) < 0)
      throw FFmpegException("Out of memory in do_audio_out");
  }
  // The encoder may still hold a reference to the samples sent last time; writing into them would
  // alter audio it has yet to encode, so a shared buffer is replaced first.
  if (av::av_frame_make_writable(frame) < 0) throw FFmpegException("Out of memory in do_audio_out");
  return frame;
}

// Encodes one frame that starts at Start (samples). Frames never overlap the one before, so the muxer
// always sees rising timestamps.
void TTranscoder::EncodeAudioFrame(TOutputStreamRec& o, AVFrame* frame, int64_t start) {
  // After a frame of 1024 samples at 0 the next may start at 1024 or later: a start of 1000 is
  // moved to 1024, while 2000 is kept and leaves a gap.
  if (o.NextAudioPts != AV_NOPTS_VALUE && start < o.NextAudioPts) start = o.NextAudioPts;
  frame->pts = start;
  o.NextAudioPts = start + frame->nb_samples;
  // Packets are collected after each frame, since an encoder whose output is not read refuses
  // further input, and that would end in this exception.
  if (av::avcodec_send_frame(o.Encoder(), frame) < 0) throw FFmpegException("Audio encoding failed");
  ReceivePackets(o, "Audio encoding failed");
}

void TTranscoder::EncodeAudioFrame(TOutputStreamRec& o, AVFrame* frame) { EncodeAudioFrame(o, frame, o.SyncOpts); }

// What the resampler still holds goes to the FIFO.
void TTranscoder::FlushResampler(TOutputStreamRec& o) {
  if (!o.Resampler) return;
  // With no new input, the estimate covers just what the resampler holds, and converting from null
  // input drains it. Only Resampler needs this: a converter that leaves the rate alone has no
  // filter delay to drain.
  AVFrame* converted = AudioBuffer(o, av::swr_get_out_samples(o.Resampler.get(), 0));
  const int count = av::swr_convert(o.Resampler.get(), converted->extended_data, o.AudioBufCapacity, nullptr, 0);
  if (count > 0 &&
      av::av_audio_fifo_write(o.SampleFifo.get(), reinterpret_cast<void**>(converted->extended_data), count) < count)
    throw FFmpegException("av_fifo_realloc2() failed");
}

// Join mode: the samples of one input that do not fill an encoder frame yet wait for the next input's.
void TTranscoder::CarryAudio(TOutputStreamRec& from, TOutputStreamRec& to) {
  // The resampler's samples are later than those in the FIFO, so they are appended before the rest
  // is measured and moved.
  FlushResampler(from);
  const int rest = av::av_audio_fifo_size(from.SampleFifo.get());
  if (rest <= 0) return;
  // The conversion buffer serves as scratch space, as its samples are already in the FIFO. They
  // are copied unconverted, so both outputs must use the same sample format and channel layout.
  AVFrame* buffer = AudioBuffer(from, rest);
  av::av_audio_fifo_read(from.SampleFifo.get(), reinterpret_cast<void**>(buffer->extended_data), rest);
  if (av::av_audio_fifo_write(to.SampleFifo.get(), reinterpret_cast<void**>(buffer->extended_data), rest) < rest)
    throw FFmpegException("av_fifo_realloc2() failed");
}

// End of the input: what the resampler still holds, then the rest of the FIFO as one last frame (short
// when the encoder takes that, else padded with silence), then the encoder's delayed packets.
void TTranscoder::FlushAudio(TOutputStreamRec& o) {
  AVCodecContext* enc = o.Encoder();
  // Must come before the FIFO is emptied, or the end of the audio would stay in the resampler. The
  // loop below needs a frame_size above 0, because even an empty FIFO satisfies its condition
  // otherwise.
  FlushResampler(o);
  // Whole frames first (the resampler's rest can complete one).
  while (av::av_audio_fifo_size(o.SampleFifo.get()) >= enc->frame_size) {
    AVFrame* frame = WritableEncoderFrame(o);
    av::av_audio_fifo_read(o.SampleFifo.get(), reinterpret_cast<void**>(frame->extended_data), enc->frame_size);
    EncodeAudioFrame(o, frame);
    o.SyncOpts += enc->frame_size;
  }
  const int rest = av::av_audio_fifo_size(o.SampleFifo.get());
  if (rest > 0) {
    AVFrame* frame = WritableEncoderFrame(o);
    av::av_audio_fifo_read(o.SampleFifo.get(), reinterpret_cast<void**>(frame->extended_data), rest);
    // With 300 samples left and frames of 1024, an encoder that accepts a short last frame gets
    // 300; for others the remaining 724 are filled with silence, as the reused frame still has old
    // samples there.
    if (enc->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME)
      frame->nb_samples = rest;
    else
      av::av_samples_set_silence(frame->extended_data, rest, enc->frame_size - rest, enc->ch_layout.nb_channels,
                                 enc->sample_fmt);
    EncodeAudioFrame(o, frame);
    frame->nb_samples = enc->frame_size;
  }
  // A null frame tells the encoder that no more input follows, so it gives out what it has
  // delayed. AVERROR_EOF means it was told before and is not treated as a failure.
  const int sent = av::avcodec_send_frame(enc, nullptr);
  if (sent < 0 && sent != AVERROR_EOF) throw FFmpegException("Audio encoding failed");
  ReceivePackets(o, "Audio encoding failed");
}

}  // namespace zephrion
