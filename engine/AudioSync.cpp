#include "engine/AudioSync.h"

#include <algorithm>
#include <cmath>

#include "engine/Transcoder.h"
#include "media/FFLog.h"

namespace zephrion {

TAudioDrift MeasureAudioDrift(const TAudioDriftInput& input) {
  TAudioDrift drift;
  drift.Delta = input.SyncIpts * input.EncoderRate - static_cast<double>(input.SyncOpts) - input.FifoSamples;
  const double idelta = drift.Delta * input.DecoderRate / input.EncoderRate;
  const int64_t sampleDelta = static_cast<int64_t>(std::trunc(idelta));
  if (std::fabs(drift.Delta) <= 50) return drift;
  if (input.IsStart || std::fabs(drift.Delta) > input.Threshold * input.EncoderRate) {
    if (sampleDelta < 0) {
      drift.Kind = adDrop;
      drift.Samples = static_cast<int>(std::min<int64_t>(-sampleDelta, input.ChunkSamples));
    } else {
      drift.Kind = adSilence;
      drift.Samples = static_cast<int>(std::min<int64_t>(sampleDelta, INT32_MAX));
    }
  } else if (input.SyncMethod > 1) {
    drift.Kind = adCompensate;
    drift.Samples = static_cast<int>(
        std::clamp<int64_t>(static_cast<int64_t>(std::trunc(drift.Delta)), -input.SyncMethod, input.SyncMethod));
  }
  return drift;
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
  // Without drift correction the output position follows the input clock.
  if (State.AudioSyncMethod == 0) {
    if (!pastLimit) o.SyncOpts = llrint(syncIpts * enc->sample_rate) - fifoSamples;
    return decoded;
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
      if (drift.Samples >= decoded->nb_samples) return nullptr;
      ist.IsStart = false;
      // The rest of the chunk, seen through shifted plane pointers.
      av::av_frame_unref(corrected);
      if (av::av_frame_ref(corrected, decoded) < 0) throw FFmpegException("Out of memory in do_audio_out");
      const bool planar = av::av_sample_fmt_is_planar(format) != 0;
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
      av::av_frame_unref(corrected);
      corrected->format = format;
      corrected->sample_rate = decoded->sample_rate;
      corrected->nb_samples = drift.Samples + decoded->nb_samples;
      if (av::av_channel_layout_copy(&corrected->ch_layout, &decoded->ch_layout) < 0 ||
          av::av_frame_get_buffer(corrected, 0) < 0)
        throw FFmpegException("Out of memory in do_audio_out");
      av::av_samples_set_silence(corrected->extended_data, 0, drift.Samples, channels, format);
      av::av_samples_copy(corrected->extended_data, decoded->extended_data, drift.Samples, 0, decoded->nb_samples,
                          channels, format);
      if (State.Verbose > 2)
        GetLogger().LogFmt(&Engine, llVerbose, "adding %d audio samples of silence", static_cast<int>(drift.Delta));
      return corrected;
    }
    case adCompensate:
      if (!o.AudioResample || !o.Resampler)
        throw FFmpegException("Internal error: audio drift compensation without a resampler");
      if (State.Verbose > 2)
        GetLogger().LogFmt(&Engine, llVerbose, "compensating audio timestamp drift:%f compensation:%d in:%d",
                           drift.Delta, drift.Samples, enc->sample_rate);
      av::swr_set_compensation(o.Resampler.get(), drift.Samples, enc->sample_rate);
      return decoded;
    case adNone:
      break;
  }
  return decoded;
}

}  // namespace zephrion
