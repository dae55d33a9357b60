/*
 * Keeps an output's sound in step with its input clock by changing one decoded chunk at a time.
 * CorrectAudioDrift returns the frame to use in the chunk's place: the chunk itself, a trimmed or
 * padded one held in DriftFrame, or nullptr when nothing of it is left. With AudioSyncMethod 0 it
 * sets o.SyncOpts from the clock and at most fills gaps; otherwise MeasureAudioDrift, which has no
 * side effects, picks the correction to apply. DriftFrame is reused, so a frame returned from it
 * holds good only until the next correction.
 */
#include "engine/AudioSync.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "engine/Transcoder.h"
#include "media/FFLog.h"

namespace zephrion {

// The decision is made in encoder samples, the amounts to drop or add in decoder samples, as the
// chunk still has the decoder's rate. Example: 2.0 s at 48000 with 90000 encoded and 1000 queued
// gives Delta 5000; that is beyond a threshold of 0.1 s (4800), so a 44100 decoder gets 4593
// samples of silence.
TAudioDrift MeasureAudioDrift(const TAudioDriftInput& input) {
  TAudioDrift drift;
  drift.Delta = input.SyncIpts * input.EncoderRate - static_cast<double>(input.SyncOpts) - input.FifoSamples;
  const double idelta = drift.Delta * input.DecoderRate / input.EncoderRate;
  const int64_t sampleDelta = static_cast<int64_t>(std::trunc(idelta));
  if (std::fabs(drift.Delta) <= 50) return drift;
  if (input.IsStart || std::fabs(drift.Delta) > input.Threshold * input.EncoderRate) {
    if (sampleDelta < 0) {
      drift.Kind = adDrop;
      // A chunk can give up no more than it holds: a surplus of 3000 samples takes all of a
      // 1024-sample chunk and leaves the rest for later chunks.
      drift.Samples = static_cast<int>(std::min<int64_t>(-sampleDelta, input.ChunkSamples));
    } else {
      drift.Kind = adSilence;
      drift.Samples = static_cast<int>(std::min<int64_t>(sampleDelta, INT32_MAX));
    }
  } else if (input.SyncMethod > 1) {
    // The method number is also the limit per request: with 1000, a Delta of 3000 asks for 1000
    // and one of -400 for -400. With method 1, drift within the threshold stays.
    drift.Kind = adCompensate;
    drift.Samples = static_cast<int>(
        std::clamp<int64_t>(static_cast<int64_t>(std::trunc(drift.Delta)), -input.SyncMethod, input.SyncMethod));
  }
  return drift;
}

bool StoresSoundWithoutTimes(const AVOutputFormat* format) {
  return (format->flags & AVFMT_NOTIMESTAMPS) || std::strcmp(format->name, "avi") == 0 ||
         std::strcmp(format->name, "wav") == 0;
}

bool TTranscoder::SoundFillsGaps(const TOutputStreamRec& o) const {
  if (StoresSoundWithoutTimes(o.Format->oformat)) return true;
  const AVStream* const* streams = o.Format->streams;
  const bool pictures = std::any_of(streams, streams + o.Format->nb_streams, [](const AVStream* stream) {
    return stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
  });
  return pictures && PicturesFillGaps(o);
}

// The chunk with Samples of silence before it (in the chunk's own format).
AVFrame* TTranscoder::WithLeadingSilence(AVFrame* decoded, int samples) {
  if (!DriftFrame) DriftFrame.reset(av::av_frame_alloc());
  AVFrame* padded = DriftFrame.get();
  if (padded == nullptr) throw FFmpegException("Out of memory in do_audio_out");
  const auto format = static_cast<AVSampleFormat>(decoded->format);
  const int channels = decoded->ch_layout.nb_channels;
  // The samples of the previous use are released first; format, layout and sample count must then
  // be set before av_frame_get_buffer can size the planes. The chunk's timestamp is not carried
  // over.
  av::av_frame_unref(padded);
  padded->format = format;
  padded->sample_rate = decoded->sample_rate;
  padded->nb_samples = samples + decoded->nb_samples;
  if (av::av_channel_layout_copy(&padded->ch_layout, &decoded->ch_layout) < 0 || av::av_frame_get_buffer(padded, 0) < 0)
    throw FFmpegException("Out of memory in do_audio_out");
  av::av_samples_set_silence(padded->extended_data, 0, samples, channels, format);
  av::av_samples_copy(padded->extended_data, decoded->extended_data, samples, 0, decoded->nb_samples, channels, format);
  return padded;
}

AVFrame* TTranscoder::CorrectAudioDrift(TOutputStreamRec& o, AVFrame* decoded) {
  const AVCodecContext* enc = o.Encoder();
  const double syncIpts = static_cast<double>(o.SyncIst->Pts - State.StartTime) / 1000000;
  const int fifoSamples = av::av_audio_fifo_size(o.SampleFifo.get());
  // A chunk that claims a time past the output's limit has a damaged time: it follows the one before, and
  // no gap is left or filled for it.
  const int64_t limitUs = OutputLimitUs();
  const bool pastLimit = limitUs != INT64_MAX &&
                         syncIpts * enc->sample_rate > static_cast<double>(av::av_rescale_q(
                                                           limitUs, AV_TIME_BASE_Q, AVRational{1, enc->sample_rate}));
  if (pastLimit) NoteTimePastContent(InputStreams[o.SourceIndex]);
  // Without drift correction the output position follows the input clock, and a gap in it stays a gap in
  // the times, unless the output fills gaps: there silence takes the place the input left empty.
  if (State.AudioSyncMethod == 0) {
    if (pastLimit) return decoded;
    const int64_t position = llrint(syncIpts * enc->sample_rate);
    // SyncOpts is the position of the first queued sample, so the queue is taken off: 1.0 s at
    // 48000 with 500 queued gives 47500.
    o.SyncOpts = position - fifoSamples;
    if (!SoundFillsGaps(o)) return decoded;
    // Where the sound given so far ends; a chunk later than that follows a gap (at the start: any gap
    // beyond 50 samples, later one beyond the drift threshold).
    const int64_t given = (o.NextAudioPts != AV_NOPTS_VALUE ? o.NextAudioPts : 0) + fifoSamples;
    const int64_t gap = position - given;
    const double least = o.NextAudioPts == AV_NOPTS_VALUE ? 50 : State.AudioDriftThreshold * enc->sample_rate;
    if (static_cast<double>(gap) <= least) return decoded;
    const int64_t silence = av::av_rescale_q(gap, AVRational{1, enc->sample_rate}, AVRational{1, decoded->sample_rate});
    // The sum becomes an int sample count in WithLeadingSilence, so a gap that would overflow it
    // is left unfilled.
    if (silence <= 0 || silence > INT32_MAX - decoded->nb_samples) return decoded;
    if (State.Verbose > 2)
      GetLogger().LogFmt(&Engine, llVerbose, "adding %d audio samples of silence", static_cast<int>(gap));
    // With silence covering the gap, the output goes on from where the sound so far ends; leaving
    // SyncOpts at the clock would count the gap twice.
    o.SyncOpts = given - fifoSamples;
    return WithLeadingSilence(decoded, static_cast<int>(silence));
  }
  TInputStreamRec& ist = InputStreams[o.SourceIndex];
  TAudioDriftInput input;
  input.SyncIpts = syncIpts;
  input.EncoderRate = enc->sample_rate;
  input.DecoderRate = decoded->sample_rate;
  input.SyncOpts = o.SyncOpts;
  input.FifoSamples = fifoSamples;
  input.ChunkSamples = decoded->nb_samples;
  input.IsStart = ist.IsStart;
  input.SyncMethod = State.AudioSyncMethod;
  input.Threshold = State.AudioDriftThreshold;
  TAudioDrift drift = MeasureAudioDrift(input);
  if (drift.Kind == adSilence && pastLimit) drift.Kind = adNone;
  const auto format = static_cast<AVSampleFormat>(decoded->format);
  const int channels = decoded->ch_layout.nb_channels;
  if (!DriftFrame) DriftFrame.reset(av::av_frame_alloc());
  AVFrame* corrected = DriftFrame.get();
  if (corrected == nullptr && (drift.Kind == adDrop || drift.Kind == adSilence))
    throw FFmpegException("Out of memory in do_audio_out");
  switch (drift.Kind) {
    case adDrop: {
      if (State.Verbose > 2)
        GetLogger().LogFmt(&Engine, llVerbose, "discarding %d audio samples", static_cast<int>(-drift.Delta));
      // A chunk dropped whole leaves IsStart set, so the next one is still judged by the stricter
      // start rule.
      if (drift.Samples >= decoded->nb_samples) return nullptr;
      ist.IsStart = false;
      // The rest of the chunk, seen through shifted plane pointers.
      av::av_frame_unref(corrected);
      if (av::av_frame_ref(corrected, decoded) < 0) throw FFmpegException("Out of memory in do_audio_out");
      const bool planar = av::av_sample_fmt_is_planar(format) != 0;
      // Interleaved sound has all channels in one plane: 100 samples of 16-bit stereo are 400
      // bytes there, but 200 in each plane of planar sound.
      const int offset = drift.Samples * av::av_get_bytes_per_sample(format) * (planar ? 1 : channels);
      for (int plane = 0; plane < (planar ? channels : 1); ++plane) {
        corrected->extended_data[plane] += offset;
        if (plane < AV_NUM_DATA_POINTERS) corrected->data[plane] = corrected->extended_data[plane];
      }
      corrected->nb_samples -= drift.Samples;
      return corrected;
    }
    case adSilence: {
      ist.IsStart = false;
      if (State.Verbose > 2)
        GetLogger().LogFmt(&Engine, llVerbose, "adding %d audio samples of silence", static_cast<int>(drift.Delta));
      return WithLeadingSilence(decoded, drift.Samples);
    }
    case adCompensate:
      if (!o.AudioResample || !o.Resampler)
        throw FFmpegException("Internal error: audio drift compensation without a resampler");
      if (State.Verbose > 2)
        GetLogger().LogFmt(&Engine, llVerbose, "compensating audio timestamp drift:%f compensation:%d in:%d",
                           drift.Delta, drift.Samples, enc->sample_rate);
      // The change is spread over one second of output: 480 at 48000 stretches it by 1 percent.
      av::swr_set_compensation(o.Resampler.get(), drift.Samples, enc->sample_rate);
      return decoded;
    case adNone:
      break;
  }
  return decoded;
}

}  // namespace zephrion
