/*
 * Reads a media file back and measures what is in it, so that tests can judge an output by its
 * decoded content. ProbeFile opens the file, sets up a decoder per stream where it can, then feeds
 * every packet through; each decoded frame goes to Account for counts and times and, if content is
 * wanted, to Capture for a sound level or a small grey picture. The result's streams, the decoders
 * and the container's streams share one index, so their order must stay the same. Decoders are
 * flushed after the last packet, because they may still hold frames.
 */
#include "tests/engine/MediaProbe.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "media/FFLoad.h"
#include "media/LibraryHolders.h"
#include "media/UnicodeIO.h"

namespace zephrion::test {
namespace {

// A frame without a timestamp is counted, with its samples, but leaves Start and End alone. The
// length makes End the moment the last frame stops, not when it starts: at 10 pictures a second a
// last picture at 1.9 gives 2.0. Audio takes its length from the samples, so 1152 at 48000 Hz last
// 0.024 seconds.
void Account(TProbedStream& stream, const AVStream* source, const AVFrame* frame) {
  ++stream.Frames;
  const int64_t time = frame->best_effort_timestamp;
  double length = 0;
  if (stream.Kind == AVMEDIA_TYPE_AUDIO) {
    stream.Samples += frame->nb_samples;
    length = frame->sample_rate > 0 ? static_cast<double>(frame->nb_samples) / frame->sample_rate : 0;
  } else if (source->avg_frame_rate.num > 0) {
    length = av_q2d(av_inv_q(source->avg_frame_rate));
  }
  if (time == AV_NOPTS_VALUE) return;
  const double start = time * av_q2d(source->time_base);
  // Frames was raised above, so 1 means the first frame, which replaces the initial Start; later
  // frames can just lower it.
  if (stream.Frames == 1 || start < stream.Start) stream.Start = start;
  stream.End = std::max(stream.End, start + length);
}

// Reads the first channel alone. Planar data has it to itself, while packed data interleaves the
// channels, hence the step by the channel count. Integers are scaled to the float range, so -16384
// in S16 becomes -0.5. A format not listed reads as 0 and therefore as silence.
double SampleAt(const AVFrame* frame, int index) {
  const uint8_t* data = frame->extended_data[0];
  switch (static_cast<AVSampleFormat>(frame->format)) {
    case AV_SAMPLE_FMT_FLTP:
      return reinterpret_cast<const float*>(data)[index];
    case AV_SAMPLE_FMT_FLT:
      return reinterpret_cast<const float*>(data)[index * frame->ch_layout.nb_channels];
    case AV_SAMPLE_FMT_S16P:
      return reinterpret_cast<const int16_t*>(data)[index] / 32768.0;
    case AV_SAMPLE_FMT_S16:
      return reinterpret_cast<const int16_t*>(data)[index * frame->ch_layout.nb_channels] / 32768.0;
    case AV_SAMPLE_FMT_S32P:
      return reinterpret_cast<const int32_t*>(data)[index] / 2147483648.0;
    case AV_SAMPLE_FMT_S32:
      return reinterpret_cast<const int32_t*>(data)[index * frame->ch_layout.nb_channels] / 2147483648.0;
    default:
      return 0;
  }
}

void Capture(TProbedStream& stream, const AVStream* source, const AVFrame* frame, int greyWidth, int greyHeight) {
  // Added before anything can go wrong, so there is one unit per decoded frame. If the scaler
  // can't be made, the unit stays with an empty Grey, which GreyDistance rates as fully different.
  TProbedStream::TUnit& unit = stream.Units.emplace_back();
  const int64_t time = frame->best_effort_timestamp;
  unit.Time = time == AV_NOPTS_VALUE ? 0 : time * av_q2d(source->time_base);
  if (stream.Kind == AVMEDIA_TYPE_AUDIO) {
    double sum = 0;
    for (int i = 0; i < frame->nb_samples; ++i) sum += SampleAt(frame, i) * SampleAt(frame, i);
    // Root mean square: samples alternating between 0.5 and -0.5 give 0.5, where a plain mean
    // would give 0. The check keeps an empty frame from dividing by zero.
    unit.Level = frame->nb_samples > 0 ? std::sqrt(sum / frame->nb_samples) : 0;
    return;
  }
  const TSwsPtr scaler(av::sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                          greyWidth, greyHeight, AV_PIX_FMT_GRAY8, SWS_AREA, nullptr, nullptr,
                                          nullptr));
  if (!scaler) return;
  unit.Grey.resize(static_cast<size_t>(greyWidth) * greyHeight);
  uint8_t* planes[4] = {unit.Grey.data(), nullptr, nullptr, nullptr};
  // The stride equals the width, so the rows lie in Grey without padding and two pictures can be
  // compared byte by byte.
  int strides[4] = {greyWidth, 0, 0, 0};
  av::sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
}

}  // namespace

// Mean absolute difference per pixel: {10, 20} against {13, 19} gives (3 + 1) / 2 = 2. Pictures of
// different size, or two empty ones, get 255, the largest distance possible, so a missing picture
// can't pass as a match.
double GreyDistance(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 255;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
  return sum / static_cast<double>(a.size());
}

// Gives the first stream of the kind, or null. The pointer leads into Streams, so the TProbedFile
// must be kept in a variable for as long as it is used.
const TProbedStream* TProbedFile::Find(AVMediaType kind) const& {
  for (const TProbedStream& stream : Streams)
    if (stream.Kind == kind) return &stream;
  return nullptr;
}

TProbedFile ProbeFile(const std::string& fileName, bool content, int greyWidth, int greyHeight) {
  TProbedFile result;
  AVFormatContext* opened = nullptr;
  if (OpenInputFormat(&opened, fileName, nullptr, nullptr) < 0) return result;
  // From here on the holder owns the context and closes it on every return; the plain pointer is
  // just for access.
  TFormatInputPtr context(opened);
  {
    // Finding the stream info may open decoders by itself, so it runs under the same lock as the
    // opening and closing of decoders below.
    std::lock_guard<std::recursive_mutex> lock(CodecLock());
    if (av::avformat_find_stream_info(opened, nullptr) < 0) return result;
  }
  result.Opened = true;
  result.Format = opened->iformat->name;
  const AVDictionaryEntry* tag = nullptr;
  // The empty key with the ignore-suffix flag matches every entry, and passing the previous one
  // moves the search on to the next.
  while ((tag = av::av_dict_get(opened->metadata, "", tag, AV_DICT_IGNORE_SUFFIX)) != nullptr)
    result.Metadata[tag->key] = tag->value;
  std::vector<TCodecContextPtr> decoders;
  for (unsigned i = 0; i < opened->nb_streams; ++i) {
    const AVCodecParameters* parameters = opened->streams[i]->codecpar;
    TProbedStream& stream = result.Streams.emplace_back();
    stream.Kind = parameters->codec_type;
    stream.Codec = av::avcodec_get_name(parameters->codec_id);
    stream.Width = parameters->width;
    stream.Height = parameters->height;
    stream.SampleRate = parameters->sample_rate;
    stream.Channels = parameters->ch_layout.nb_channels;
    const AVCodec* codec = av::avcodec_find_decoder(parameters->codec_id);
    // An entry is added even when no decoder exists, so that decoders[i] stays the partner of
    // Streams[i]. Such a stream keeps its parameters and packets but gets no frames.
    TCodecContextPtr& decoder = decoders.emplace_back(codec != nullptr ? av::avcodec_alloc_context3(codec) : nullptr);
    if (!decoder) continue;
    av::avcodec_parameters_to_context(decoder.get(), parameters);
    decoder->pkt_timebase = opened->streams[i]->time_base;
    std::lock_guard<std::recursive_mutex> lock(CodecLock());
    if (av::avcodec_open2(decoder.get(), codec, nullptr) < 0) decoder.reset();
  }
  TPacketPtr packet(av::av_packet_alloc());
  TFramePtr frame(av::av_frame_alloc());
  // Takes out all the frames that are ready. EAGAIN means the decoder wants another packet and EOF
  // that it is fully flushed; neither is an error. Any other failure is counted once and ends this
  // round.
  const auto drain = [&](unsigned index) {
    AVCodecContext* decoder = decoders[index].get();
    for (;;) {
      const int received = av::avcodec_receive_frame(decoder, frame.get());
      if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) break;
      if (received < 0) {
        ++result.Streams[index].DecodeErrors;
        break;
      }
      Account(result.Streams[index], opened->streams[index], frame.get());
      if (content) Capture(result.Streams[index], opened->streams[index], frame.get(), greyWidth, greyHeight);
      av::av_frame_unref(frame.get());
    }
  };
  while (av::av_read_frame(opened, packet.get()) >= 0) {
    const unsigned index = static_cast<unsigned>(packet->stream_index);
    // Some demuxers add streams while reading. Those have no entry here and no decoder, so their
    // packets are skipped.
    if (index < result.Streams.size()) {
      result.Streams[index].Packets.emplace_back(reinterpret_cast<const char*>(packet->data), packet->size);
      if (decoders[index]) {
        if (av::avcodec_send_packet(decoders[index].get(), packet.get()) < 0) ++result.Streams[index].DecodeErrors;
        drain(index);
      }
    }
    av::av_packet_unref(packet.get());
  }
  for (unsigned i = 0; i < decoders.size(); ++i) {
    if (!decoders[i]) continue;
    // A null packet announces the end of the stream and makes the decoder give up the frames it
    // held back for reordering; without it the last ones would be missing from the counts.
    av::avcodec_send_packet(decoders[i].get(), nullptr);
    drain(i);
    std::lock_guard<std::recursive_mutex> lock(CodecLock());
    decoders[i].reset();
  }
  return result;
}

TProbedStream ProbeStream(const std::string& fileName, AVMediaType kind) {
  const TProbedFile file = ProbeFile(fileName);
  const TProbedStream* stream = file.Find(kind);
  // Returns a copy because the probed file ends with this call. A file that can't be opened, or
  // has no such stream, yields a default TProbedStream.
  return stream != nullptr ? *stream : TProbedStream{};
}

}  // namespace zephrion::test
