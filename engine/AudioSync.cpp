#include "engine/AudioSync.h"

#include <algorithm>
#include <cmath>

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

}  // namespace zephrion
