// One input packet on its way to the outputs: the stream clocks, decoding, stream copy, the encoders'
// output at the end of an input, and the single writing point with the output's bitstream filters.
#include <chrono>
#include <thread>

#include "engine/Transcoder.h"
#include "media/FFLog.h"
#include "media/LibraryErrors.h"

namespace zephrion {
namespace {

// Starts at the last byte, which is the most significant: the bytes 1, 2, 0, 0 give 513. A count
// above 8 would shift the high bytes out.
uint64_t ReadLittleEndian(const uint8_t* bytes, int count) {
  uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

}  // namespace

// The duration of one frame in seconds, the inverse of the first known rate: the decoder's, then
// the stream's r_frame_rate, then its average. 0/1 means unknown, and callers test the numerator
// for that.
AVRational FramePeriod(const AVStream* stream, const AVCodecContext* decoder) {
  AVRational rate{0, 1};
  if (decoder != nullptr && decoder->framerate.num > 0 && decoder->framerate.den > 0)
    rate = decoder->framerate;
  else if (stream->r_frame_rate.num > 0 && stream->r_frame_rate.den > 0)
    rate = stream->r_frame_rate;
  else if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0)
    rate = stream->avg_frame_rate;
  return rate.num > 0 ? AVRational{rate.den, rate.num} : AVRational{0, 1};
}

// A repeat count of n shows the picture n half periods longer.
int64_t TTranscoder::FramePeriodUs(const TInputStreamRec& ist, int repeatPict) const {
  const AVRational period = FramePeriod(ist.Stream, ist.Entry->CodecContext.get());
  if (period.num == 0) return 0;
  // At 25 pictures a second this is 40000, and with a repeat count of 1 it is 60000. The factor 2
  // on both sides keeps the half periods in whole numbers.
  return 1000000LL * period.num * (2 + repeatPict) / (2LL * period.den);
}

// A null packet marks the end of the input: the decoder gives up what it still holds, a waiting
// start picture is shown, then the encoders are emptied. Only a decoding failure returns -1;
// library failures in copying, encoding and writing throw.
int TTranscoder::ProcessPacket(TInputStreamRec& ist, int istIndex, AVPacket* packet) {
  if (ist.NextPts == AV_NOPTS_VALUE) ist.NextPts = ist.Pts;
  // A decoding time from the container resets both clocks. Without one, the clock runs on from the
  // end predicted by the previous packet.
  if (packet != nullptr && packet->dts != AV_NOPTS_VALUE)
    ist.Pts = ist.NextPts = av::av_rescale_q(packet->dts, ist.Stream->time_base, AV_TIME_BASE_Q);
  // Taken before decoding, which moves NextPts on, so that the copies below see the time of this
  // packet.
  const int64_t packetPts = ist.NextPts;

  if (ist.DecodingNeeded) {
    if (Decode(ist, istIndex, packet) < 0) return -1;
  } else if (packet != nullptr) {
    ist.Pts = ist.NextPts;
    const AVCodecParameters* parameters = ist.Stream->codecpar;
    // A frame of 1024 samples at 48000 Hz moves the clock on by 21333 microseconds.
    if (parameters->codec_type == AVMEDIA_TYPE_AUDIO && parameters->sample_rate > 0)
      ist.NextPts += 1000000LL * parameters->frame_size / parameters->sample_rate;
    else if (parameters->codec_type == AVMEDIA_TYPE_VIDEO)
      ist.NextPts += FramePeriodUs(ist, 0);
    EmulateRate(ist);
  }

  if (packet == nullptr) {
    // Still waiting here means that no later picture took over. It has to reach the encoder before
    // DrainEncoders, since a drained encoder accepts no more frames.
    if (ist.StartPicture) ShowStartPicture(ist, istIndex);
    DrainEncoders(istIndex);
    return 0;
  }
  // Copies take the packet once, whatever the decoder made of it. A copied video stream keeps the pictures
  // from the key frame before the start: the ones after it cannot be decoded without them. A picture
  // decoded for the ones before the end but shown after it is not copied.
  const int64_t cut = StartCut(ist);
  const bool video = ist.Stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
  if (ist.PreRollPacket) return 0;
  // INT64_MAX means no end, and testing it first keeps the sum from overflowing. av_compare_ts
  // compares across the two time bases without rounding either side.
  if (packet->pts != AV_NOPTS_VALUE && State.RecordingTime != INT64_MAX &&
      av::av_compare_ts(packet->pts, ist.Stream->time_base, State.StartTime + State.RecordingTime, AV_TIME_BASE_Q) >= 0)
    return 0;
  // Video from before the cut is copied only when StartTime is 0, so that the cut comes from the
  // input's own entry. With a StartTime set, earlier video packets are left out like any others.
  if (cut == AV_NOPTS_VALUE || packetPts >= cut || (video && State.StartTime == 0))
    for (TOutputStreamRec& o : OutputStreams)
      if (o.SourceIndex == istIndex && o.IsCopy()) CopyPacket(o, ist, packet, packetPts);
  return 0;
}

// An explicit start time wins over the cut stored for the input file. The callers take
// AV_NOPTS_VALUE as no cut at all.
int64_t TTranscoder::StartCut(const TInputStreamRec& ist) const {
  return State.StartTime != 0 ? State.StartTime : Engine.InputStartCut[ist.FileIndex];
}

// Returns whether the unit goes on. Video is all or nothing, while an audio chunk that spans the
// cut loses its front: with the cut 10 ms into 1024 samples at 48000 Hz, 480 are skipped and 544
// remain.
bool TTranscoder::TrimToStart(TInputStreamRec& ist, AVFrame* frame) {
  const int64_t cut = StartCut(ist);
  if (cut == AV_NOPTS_VALUE) return true;
  if (ist.Stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) return PassesVideoStart(ist, frame, cut);
  if (ist.Pts >= cut) return true;
  // Decode has already moved NextPts to the end of this chunk, so a chunk ending at or before the
  // cut is dropped whole.
  if (ist.Stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO || ist.NextPts <= cut) return false;
  const int64_t skipped = av::av_rescale_q(cut - ist.Pts, AV_TIME_BASE_Q, AVRational{1, frame->sample_rate});
  // Rounding to samples can still use up the whole chunk, and an empty frame must not go on.
  if (skipped >= frame->nb_samples) return false;
  // The rest of the chunk, seen through shifted plane pointers (the frame's buffers stay as they are).
  const auto format = static_cast<AVSampleFormat>(frame->format);
  const int channels = frame->ch_layout.nb_channels;
  const bool planar = av::av_sample_fmt_is_planar(format) != 0;
  // Interleaved samples of all channels share one plane, so the offset covers each channel: 480
  // samples of 16-bit stereo are 1920 bytes, against 960 in each plane when planar.
  const int64_t offset = skipped * av::av_get_bytes_per_sample(format) * (planar ? 1 : channels);
  for (int plane = 0; plane < (planar ? channels : 1); ++plane) {
    frame->extended_data[plane] += offset;
    // The data array mirrors the first entries of extended_data, and both must point to the same
    // place for later readers.
    if (plane < AV_NUM_DATA_POINTERS) frame->data[plane] = frame->extended_data[plane];
  }
  frame->nb_samples -= static_cast<int>(skipped);
  // What is left of the chunk begins exactly at the cut.
  ist.Pts = cut;
  return true;
}

// Before the cut each picture replaces the one held, so the last one before it is what remains on
// screen at the start. Once the cut has been reached nothing more is held, and a picture that
// still falls before it is dropped.
bool TTranscoder::PassesVideoStart(TInputStreamRec& ist, AVFrame* frame, int64_t cut) {
  if (ist.Pts >= cut || ist.ReachedStart) {
    ist.ReachedStart = true;
    return ist.Pts >= cut;
  }
  if (!ist.StartPicture) ist.StartPicture.reset(av::av_frame_alloc());
  if (!ist.StartPicture) throw FFmpegException("av_mallocz fail");
  // av_frame_ref needs a blank destination, so the reference to the previous picture is released
  // first.
  av::av_frame_unref(ist.StartPicture.get());
  if (av::av_frame_ref(ist.StartPicture.get(), frame) < 0) throw FFmpegException("av_mallocz fail");
  return false;
}

void TTranscoder::ShowStartPicture(TInputStreamRec& ist, int istIndex) {
  // Moving the picture out empties the member, so it is shown once.
  const TFramePtr waiting = std::move(ist.StartPicture);
  if (waiting->buf[0] == nullptr) return;
  const int64_t cut = StartCut(ist);
  const int64_t pts = ist.Pts;
  // The steps behind ForwardDecoded take the time from the stream's clock, so the clock is set to
  // the cut for this call and put back for the picture that follows.
  ist.Pts = cut;
  ForwardDecoded(ist, istIndex, waiting.get());
  ist.Pts = pts;
}

// Sends the packet (none: the end of the input) and hands on every unit the decoder gives back.
int TTranscoder::Decode(TInputStreamRec& ist, int istIndex, AVPacket* packet) {
  AVCodecContext* dec = ist.Decoder();
  AVFrame* frame = DecodedFrame.get();
  const AVMediaType kind = ist.Stream->codecpar->codec_type;
  if (kind == AVMEDIA_TYPE_SUBTITLE) return DecodeSubtitle(ist, istIndex, packet);
  if (kind != AVMEDIA_TYPE_AUDIO && kind != AVMEDIA_TYPE_VIDEO) return -1;
  int units = 0;
  // When the decoder answers EAGAIN its output is full: the inner loop empties it and the second
  // attempt sends the same packet again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int sent = av::avcodec_send_packet(dec, packet);
    // AVERROR_EOF means the decoder was already told to finish; what it still holds is collected
    // all the same.
    if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_EOF) return -1;
    for (;;) {
      const int received = av::avcodec_receive_frame(dec, frame);
      if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) break;
      if (received < 0) return -1;
      ++units;
      // At the end of the input several frames are normal, so only a real packet counts. Verbosity
      // 1 reports this once for a stream, higher levels report each extra frame.
      if (packet != nullptr && units > 1 &&
          ((!ist.ShowedMultiPacketWarning && State.Verbose > 0) || State.Verbose > 1)) {
        GetLogger().LogFmt(&Engine, llError, "Multiple frames in a packet from stream %d", packet->stream_index);
        ist.ShowedMultiPacketWarning = true;
      }
      ist.Pts = ist.NextPts;
      if (kind == AVMEDIA_TYPE_AUDIO) {
        const int bytesPerSample = av::av_get_bytes_per_sample(static_cast<AVSampleFormat>(frame->format));
        const int channels = frame->ch_layout.nb_channels;
        const int64_t decodedSize = static_cast<int64_t>(frame->nb_samples) * channels * bytesPerSample;
        // A frame without samples or a rate would make the divisions below divide by zero.
        if (decodedSize <= 0 || frame->sample_rate <= 0) {
          av::av_frame_unref(frame);
          continue;
        }
        // Duration from the byte count: 1024 samples of 16-bit stereo are 4096 bytes, and 500000 *
        // 4096 / 96000 gives 21333 microseconds.
        ist.NextPts += (1000000 / bytesPerSample) * decodedSize / (static_cast<int64_t>(frame->sample_rate) * channels);
      } else {
        // A frame-threaded decoder hands pictures out packets later: the picture's own time is its clock.
        if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
          ist.Pts = av::av_rescale_q(frame->best_effort_timestamp, ist.Stream->time_base, AV_TIME_BASE_Q);
        ist.Quality = frame->quality;
        const int64_t period = FramePeriodUs(ist, frame->repeat_pict);
        // With an unknown frame rate the prediction stays where it was.
        ist.NextPts = period != 0 ? ist.Pts + period : ist.NextPts;
      }
      DeliverDecoded(ist, istIndex, frame);
      av::av_frame_unref(frame);
    }
    // Only a packet the decoder did not take needs the second round.
    if (sent != AVERROR(EAGAIN)) break;
  }
  return 0;
}

// Takes a decoded unit through changes, pacing and clipping before it is forwarded. The order
// counts: units PreRoll.Keep rejects leave before any hook sees them, and the wait happens before
// the clipping, so units that are cut away are paced too.
void TTranscoder::DeliverDecoded(TInputStreamRec& ist, int istIndex, AVFrame* frame) {
  const AVMediaType kind = ist.Stream->codecpar->codec_type;
  if (!ist.PreRoll.Keep(frame)) return;
  if (kind == AVMEDIA_TYPE_VIDEO) {
    PreprocessVideoFrame(ist, frame);
  } else {
    // The owner's audio hook sees the samples first, in the decoder's format, and may change them.
    if (Engine.AudioHookHandler && av::av_frame_make_writable(frame) >= 0) {
      const auto format = static_cast<AVSampleFormat>(frame->format);
      const int channels = frame->ch_layout.nb_channels;
      // The size in bytes over all channels together, also when each channel has its own plane.
      const int size = frame->nb_samples * channels * av::av_get_bytes_per_sample(format);
      Engine.AudioHookHandler(&Engine, frame->extended_data, ist.Pts, size, frame->sample_rate, channels, format);
    }
    LimitFloatSamples(frame);
    // A volume of 256 is unchanged loudness, so the samples are left alone.
    if (State.AudioVolume != 256) ApplyVolume(frame, State.AudioVolume);
  }
  EmulateRate(ist);
  // A unit decoded for the ones before the end of the clip but shown after it stays out.
  if (State.RecordingTime != INT64_MAX && ist.Pts >= State.StartTime + State.RecordingTime) return;
  if (!TrimToStart(ist, frame)) return;
  // The picture on screen at the start goes first, unless this one follows it by less than half a frame
  // (the output's frames could not tell them apart).
  if (ist.StartPicture) {
    // At 25 pictures a second the limit is 20 ms: a picture 15 ms after the cut replaces the held
    // one, and from 20 ms on the held one is shown first. With an unknown period the limit is 0
    // and the held picture is shown.
    if (ist.Pts - StartCut(ist) >= FramePeriodUs(ist, 0) / 2)
      ShowStartPicture(ist, istIndex);
    else
      ist.StartPicture.reset();
  }
  ForwardDecoded(ist, istIndex, frame);
}

// Subtitles are burnt in before the filters run, so the filters work on the picture with its text.
// Only the video of FilteredInput goes through them; everything else goes straight to the
// encoders.
void TTranscoder::ForwardDecoded(TInputStreamRec& ist, int istIndex, AVFrame* frame) {
  if (BurntSubtitleInput >= 0 && ist.Stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
    frame = WithBurntSubtitle(ist, istIndex, frame);
  if (ist.Stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && State.UseFilters && istIndex == FilteredInput)
    DeliverFiltered(ist, istIndex, frame);
  else
    EncodeDecoded(ist, istIndex, frame);
}

// One decoded unit serves every encoded output that has this input stream as its source, so a
// source can feed several encoders.
void TTranscoder::EncodeDecoded(TInputStreamRec& ist, int istIndex, AVFrame* frame) {
  for (TOutputStreamRec& o : OutputStreams) {
    if (o.SourceIndex != istIndex || !o.EncodingNeeded) continue;
    if (o.Kind() == AVMEDIA_TYPE_AUDIO) {
      EncodeAudio(o, frame);
    } else if (o.Kind() == AVMEDIA_TYPE_VIDEO) {
      // A filtered picture brings its pixel aspect to the encoder.
      if (State.UseFilters && frame->sample_aspect_ratio.num != 0)
        o.Encoder()->sample_aspect_ratio = frame->sample_aspect_ratio;
      const int size = EncodeVideo(o, ist, frame);
      if (size != 0 && !State.VStatsFileName.empty()) WriteVideoStats(o, size);
    } else {
      // Subtitles do not come this way, as Decode hands them to DecodeSubtitle.
      throw FFmpegException("invalid codec_type");
    }
  }
}

void TTranscoder::EmulateRate(const TInputStreamRec& ist) const {
  if (!State.RateEmulation) return;
  // How far the stream's clock runs ahead of the time passed since reading began. At 2500
  // microseconds the thread sleeps 2 ms; up to 1 ms it does not wait.
  const int64_t ahead = ist.Pts - (WallClockUs() - ist.ReadStart);
  if (ahead > 1000) std::this_thread::sleep_for(std::chrono::milliseconds(ahead / 1000));
}

// Moves the packet's times to the output's time base and takes off StartTime, so that a clip
// begins near zero.
void TTranscoder::CopyPacket(TOutputStreamRec& o, const TInputStreamRec& ist, const AVPacket* packet,
                             int64_t packetPts) {
  const AVRational input = ist.Stream->time_base;
  const AVRational output = o.Stream->time_base;
  const int64_t start = av::av_rescale_q(State.StartTime, AV_TIME_BASE_Q, output);
  // Nothing is written until the first key frame, unless the option allows other frames at the
  // start. FrameNumber stays 0 until then, so the test repeats for each packet.
  if (o.FrameNumber == 0 && !(packet->flags & AV_PKT_FLAG_KEY) && State.CopyInitialNonKeyframes == 0) return;
  if (o.Kind() == AVMEDIA_TYPE_AUDIO) {
    Counters.AudioSize += packet->size;
  } else if (o.Kind() == AVMEDIA_TYPE_VIDEO) {
    Counters.VideoSize += packet->size;
    ++o.SyncOpts;
  }
  AVPacket* copy = OutPacket.get();
  // The copy shares the payload by reference. OutPacket is used again for each packet, and writing
  // hands its reference on.
  if (av::av_packet_ref(copy, packet) < 0) throw FFmpegException("av_mallocz fail");
  copy->stream_index = o.Index;
  copy->pts = packet->pts != AV_NOPTS_VALUE ? av::av_rescale_q(packet->pts, input, output) - start : AV_NOPTS_VALUE;
  // A packet without a decoding time gets the stream clock's value, while a missing presentation
  // time stays missing.
  copy->dts = (packet->dts == AV_NOPTS_VALUE ? av::av_rescale_q(packetPts, AV_TIME_BASE_Q, output)
                                             : av::av_rescale_q(packet->dts, input, output)) -
              start;
  copy->duration = av::av_rescale_q(packet->duration, input, output);
  WriteFrame(o, copy);
  ++o.FrameNumber;
}

void TTranscoder::DrainEncoders(int istIndex) {
  for (TOutputStreamRec& o : OutputStreams) {
    if (o.SourceIndex != istIndex || !o.EncodingNeeded) continue;
    AVCodecContext* enc = o.Encoder();
    if (o.Kind() == AVMEDIA_TYPE_AUDIO) {
      if (enc->frame_size <= 1) continue;
      FlushAudio(o);
    } else if (o.Kind() == AVMEDIA_TYPE_VIDEO) {
      // A null frame tells the encoder that no more will come. AVERROR_EOF means it had been told
      // before, and collecting what is left is still right.
      const int sent = av::avcodec_send_frame(enc, nullptr);
      if (sent < 0 && sent != AVERROR_EOF) throw FFmpegException("Video encoding failed");
      ReceivePackets(o, "Video encoding failed");
    }
  }
}

// Writes every packet the encoder has ready; the size of the last one (0: none).
int TTranscoder::ReceivePackets(TOutputStreamRec& o, const char* failure) {
  AVCodecContext* enc = o.Encoder();
  AVPacket* packet = OutPacket.get();
  int last = 0;
  for (;;) {
    const int received = av::avcodec_receive_packet(enc, packet);
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) break;
    if (received < 0) throw FFmpegException(failure);
    size_t statsSize = 0;
    const uint8_t* stats = av::av_packet_get_side_data(packet, AV_PKT_DATA_QUALITY_STATS, &statsSize);
    // The first 8 bytes hold the quality, the picture type and the number of error values; the
    // values follow with 8 bytes each.
    if (stats != nullptr && statsSize >= 8) {
      o.CodedQuality = static_cast<int>(ReadLittleEndian(stats, 4));
      o.CodedPictType = stats[4];
      const size_t errors = std::min<size_t>(stats[5], o.CodedError.size());
      // Checks each value against the real size of the data: two values need 24 bytes.
      for (size_t i = 0; i < errors && 8 + 8 * (i + 1) <= statsSize; ++i)
        o.CodedError[i] = ReadLittleEndian(stats + 8 + 8 * i, 8);
    }
    if (o.LogFile && enc->stats_out != nullptr) crt::fputs(enc->stats_out, o.LogFile.get());
    if (o.Kind() == AVMEDIA_TYPE_AUDIO) {
      Counters.AudioSize += packet->size;
      // Audio packets from the encoder can each be a starting point, so they are marked as key.
      packet->flags |= AV_PKT_FLAG_KEY;
    } else {
      Counters.VideoSize += packet->size;
    }
    // Has to be read before WriteFrame, because writing hands the contents on and leaves the
    // packet blank.
    last = packet->size;
    packet->stream_index = o.Index;
    // Tick 3 of an encoder at 1/25 becomes 10800 in a stream at 1/90000.
    av::av_packet_rescale_ts(packet, enc->time_base, o.Stream->time_base);
    WriteFrame(o, packet);
    ReportProgressWhenDue(InputStreams[o.SourceIndex].FileIndex);
  }
  return last;
}

void TTranscoder::WriteFrame(TOutputStreamRec& o, AVPacket* packet) { FilterAndWrite(o, packet, 0); }

// Calls itself with the next index for each packet a filter gives back, and writes when the chain
// is used up. One packet in can therefore become none or several at the muxer, and an empty chain
// writes at once.
void TTranscoder::FilterAndWrite(TOutputStreamRec& o, AVPacket* packet, size_t filterIndex) {
  TBsfChain& chain = o.Entry->BsfChain;
  if (filterIndex == chain.size()) {
    MuxPacket(o, packet);
    return;
  }
  AVBSFContext* filter = chain[filterIndex].get();
  const auto failed = [&](int code) {
    const AVCodecContext* enc = o.Encoder();
    const std::string text =
        LibraryErrorText(FormatText("%s failed for stream %d, codec %s", filter->filter->name, o.Index,
                                    o.IsCopy() || enc == nullptr || enc->codec == nullptr ? "copy" : enc->codec->name),
                         code);
    // With ExitOnError a filter failure ends the run; otherwise it is logged and the packets go
    // on.
    if (State.ExitOnError) throw FFmpegException(text);
    GetLogger().Log(&Engine, llError, text);
  };
  // A packet the filter refuses goes on as it was.
  const int sent = av::av_bsf_send_packet(filter, packet);
  // A refused packet has not been taken over by the filter, so it still has its contents for the
  // next step.
  if (sent < 0) {
    failed(sent);
    FilterAndWrite(o, packet, filterIndex + 1);
    return;
  }
  // Each depth of the chain needs its own packet, because the deeper calls run while this level's
  // loop is still using its one.
  while (BsfPackets.size() <= filterIndex) {
    BsfPackets.emplace_back(av::av_packet_alloc());
    if (!BsfPackets.back()) throw FFmpegException("av_mallocz fail");
  }
  AVPacket* filtered = BsfPackets[filterIndex].get();
  for (;;) {
    const int received = av::av_bsf_receive_packet(filter, filtered);
    // EAGAIN means the filter wants more input, so the rest of its output comes with a later
    // packet.
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) break;
    if (received < 0) {
      failed(received);
      break;
    }
    FilterAndWrite(o, filtered, filterIndex + 1);
  }
}

void TTranscoder::MuxPacket(TOutputStreamRec& o, AVPacket* packet) {
  const int64_t time = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
  // Computed before writing, which blanks the packet. It is the time at which the packet ends:
  // 90000 ticks plus a duration of 3600 at 1/90000 gives 1.04 seconds.
  if (time != AV_NOPTS_VALUE) o.Position->Seconds = (time + packet->duration) * av_q2d(o.Stream->time_base);
  ++o.PacketCount;
  // The library takes over the packet's reference and may hold it back to put the streams in
  // order.
  const int result = av::av_interleaved_write_frame(o.Format, packet);
  if (result < 0) throw FFmpegException(LibraryErrorText("av_interleaved_write_frame()", result));
}

}  // namespace zephrion
